// Test support: run a program with arguments, standard input and environment; capture everything.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number when the program was killed
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Full path of a deliverable in the build's bin directory.
std::string Bin(const std::string& name);

// Runs argv[0] (a path) with the arguments in `cwd` (empty: the current directory), feeding
// `input` on standard input. `env` entries "NAME=value" are added; "NAME" alone unsets NAME.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
              const std::string& input = "", const std::vector<std::string>& env = {});

// Runs the deliverable `program` with `args` and expects it to fail: exit status 1, `err` on
// standard error and `out` on standard output.
void ExpectFailure(const std::string& program, const std::vector<std::string>& args,
                   const std::string& err, const std::string& out = "");

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  void Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  std::string Read(const std::string& name) const;
  void MakeDir(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
