#include "archive/runner.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/utf8.h"

extern char** environ;

namespace vostrel {

namespace {

constexpr const char* kFailurePrefix = "系统解压失败：";
constexpr const char* kUnknownError = "未知错误";

// Closes a descriptor once, on every way out.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

[[noreturn]] void launchFailed(const std::string& path, int code) {
  throw LaunchError("无法启动程序“" + path + "”：" + std::strerror(code));
}

class FileActions {
public:
  explicit FileActions(const std::string& path) {
    if (int code = posix_spawn_file_actions_init(&actions_); code != 0) launchFailed(path, code);
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

void run(const std::string& path, const std::vector<std::string>& arguments) {
  // Both ends close on exec: the child gets the write end only as its
  // standard error (dup2 clears the flag on the copy), so the read below sees
  // end of file once the program and whatever it started have let go of it.
  int ends[2];
  if (int code = closeOnExecPipe(ends); code != 0) launchFailed(path, code);
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);

  FileActions actions(path);
  if (int code = posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO); code != 0)
    launchFailed(path, code);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // posix_spawn (glibc's, and macOS's in the kernel) reports a failed exec
  // (ENOENT, EACCES, ENOEXEC) as its own result, so "could not start" never
  // looks like "ran and failed".
  pid_t child = -1;
  if (int code = posix_spawn(&child, path.c_str(), actions.get(), nullptr, argv.data(), environ); code != 0)
    launchFailed(path, code);
  writeEnd.reset();

  // Read to the end before waiting: a program that writes more than the pipe
  // holds would otherwise block forever on a full pipe.
  std::string output;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.reset();

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw SystemError("等待程序结束", path, errno);
  }

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  fail(kFailurePrefix + (validUTF8(output) ? output : std::string(kUnknownError)));
}

}  // namespace vostrel
