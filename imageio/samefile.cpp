// Refusal of an output that would overwrite one of the run's input files (same device and inode).
#include "imageio/samefile.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "imageio/error.h"
#include "imageio/outname.h"
#include "imageio/vlr.h"

namespace {

using FileId = std::pair<std::uint64_t, std::uint64_t>;

FileId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The output name `format` gives for `number`, or false when it does not fit: such a name is
// refused by the program itself, with its own message, when it comes to that output.
bool NameFor(char* buffer, const char* format, int number) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, kNameSize, format, number);
#pragma GCC diagnostic pop
  return n >= 0 && n < kNameSize;
}

}  // namespace

InputFiles& InputFiles::Add(const char* path) {
  struct stat info;
  if (::stat(path, &info) == 0 && S_ISREG(info.st_mode)) files_.insert(IdOf(info));
  return *this;
}

InputFiles& InputFiles::Add(const char* directory, const char* name) {
  return Add((std::string(directory) + "/" + name).c_str());
}

void InputFiles::AddStandardInput() {
  struct stat info;
  if (::fstat(fileno(stdin), &info) == 0 && S_ISREG(info.st_mode)) files_.insert(IdOf(info));
}

InputFiles& InputFiles::AddOperand(const char* operand) {
  if (operand[0] == '-')
    AddStandardInput();
  else
    Add(operand);
  return *this;
}

InputFiles& InputFiles::AddStack(char* const* paths, int count, const char* nameFile,
                                 const char* vlrFile) {
  for (int i = 0; i < count; ++i) Add(paths[i]);
  if (nameFile[0] != '-') Add(nameFile);
  if (vlrFile) AddOperand(vlrFile);
  return *this;
}

void InputFiles::CheckOutput(const char* path) const {
  struct stat info;
  if (files_.empty() || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (files_.count(IdOf(info))) ErrorAbout(path, "output file is an input file.");
}

void InputFiles::CheckStreamOutput(const char* operand) const {
  if (operand[0] != '-') CheckOutput(operand);
}

void InputFiles::CheckOutputs(const char* format, int first, int last) const {
  if (first > last) return;
  char name[kNameSize];
  for (int k = first;; ++k) {
    if (NameFor(name, format, k)) CheckOutput(name);
    if (k == last) break;  // stops before k could pass INT_MAX
  }
}

void InputFiles::CheckListedOutputs(const char* outDir, char* const* paths, int count,
                                    std::size_t nameOffset, const VLR* views) const {
  for (int i = 0; i < count; ++i) {
    if (views && !views[i].selected) continue;
    const std::string name = std::string(outDir) + "/" + (paths[i] + nameOffset);
    if (name.size() < kNameSize) CheckOutput(name.c_str());
  }
}
