// Refusal of an output that would overwrite one of the run's input files (same device and inode).
//
// Used by every program that writes files: all but the four seq* listers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

struct VLR;

// The regular files a run reads, known by device and inode, so that an output reaching one of
// them by any name (another spelling of the path, a symbolic or a hard link) is refused with
// "<output> : output file is an input file." before the output is opened. Only regular files
// are compared: devices such as /dev/null may be read and written by the same run.
class InputFiles {
 public:
  // A file the run reads; a path that names no regular file is not recorded.
  InputFiles& Add(const char* path);
  // The file "directory/name".
  InputFiles& Add(const char* directory, const char* name);
  // A file operand that stands for standard input when it begins with "-".
  InputFiles& AddOperand(const char* operand);
  // The listed images of a stack, its name file (unless the operand lists the names inline or
  // asks for the directory listing) and its view range list (unless null; standard input when
  // the operand begins with "-").
  InputFiles& AddStack(char* const* paths, int count, const char* nameFile,
                       const char* vlrFile = nullptr);

  // Ends the run when `path` names one of the input files.
  void CheckOutput(const char* path) const;
  // The output named by `operand` unless it begins with "-" (standard output).
  void CheckStreamOutput(const char* operand) const;
  // Every name that `format` (checked by CheckNameFormat) gives for the numbers first to last;
  // a name too long to be an output name is left to the program to refuse in its turn.
  void CheckOutputs(const char* format, int first, int last) const;
  // "outDir/name" for each listed path, its name taken from nameOffset on: of every path, or
  // of the selected views only when their records are given.
  void CheckListedOutputs(const char* outDir, char* const* paths, int count,
                          std::size_t nameOffset, const VLR* views = nullptr) const;

 private:
  void AddStandardInput();
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;  // (device, inode)
};
