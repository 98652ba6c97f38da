// Test support: process runner with captured streams, and temporary directories.
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef SUITE_BIN_DIR
#error "SUITE_BIN_DIR must name the directory of the built deliverables"
#endif

std::string Bin(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

void ExpectFailure(const std::string& program, const std::vector<std::string>& args,
                   const std::string& err, const std::string& out) {
  // The program's path goes first because RunProgram takes argv[0] as the path to execute.
  std::vector<std::string> argv = {Bin(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = RunProgram(argv);
  // These checks don't stop the test, so one run reports every mismatch; the expected message is
  // printed with the status to tell table cases apart.
  EXPECT_EQ(r.status, 1) << err;
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, out);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
              const std::string& input, const std::vector<std::string>& env) {
  // In each pair, [0] is the read end and [1] the write end.
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // A copy of inPipe[1] left open here would keep the child from ever seeing the end of its own
    // input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) {
      // Only the first '=' splits, so "A=b=c" sets A to "b=c".
      std::size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // execv needs a null-terminated pointer array; the pointers borrow the strings of `argv`,
    // which outlive the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end of the output pipes, read would never report their end and
  // the loop below would not finish.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A blocking write of a large input could stall while the child itself waits for its output to
  // be drained.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  RunResult result;
  std::size_t written = 0;
  if (input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  bool outOpen = true, errOpen = true;
  char buf[65536];
  // The loop waits for the end of both output streams, not for the child's exit, so output still
  // buffered in the pipes is collected.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
    if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Hang-ups count as events too, so a closed stream still reaches read, which then returns 0.
      if (!fds[i].revents) continue;
      if (fds[i].fd == inPipe[1]) {
        // A write may take only part of the input; `written` marks where the next one resumes.
        ssize_t k = write(inPipe[1], input.data() + written, input.size() - written);
        if (k > 0) written += static_cast<std::size_t>(k);
        if (k < 0 || written == input.size()) {
          close(inPipe[1]);
          inPipe[1] = -1;
        }
        continue;
      }
      ssize_t k = read(fds[i].fd, buf, sizeof buf);
      if (k <= 0) {
        if (fds[i].fd == outPipe[0]) outOpen = false;
        else errOpen = false;
        continue;
      }
      (fds[i].fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(k));
    }
  }
  // Still open if the child closed both outputs before taking all its input.
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // For example, exit code 3 gives 3, and death by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/suite-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  WriteFile(*this / name, bytes);
}

void TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  // Building from the iterator range keeps zero bytes.
  WriteFile(*this / name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(*this / name); }

void TempDir::MakeDir(const std::string& name) const {
  // Missing parents are created as well, and an existing directory is accepted.
  std::filesystem::create_directories(*this / name);
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(*this / name);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets the fail state of `s` only, and the result is an empty string.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}
