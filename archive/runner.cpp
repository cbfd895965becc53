#include "archive/runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "archive/runner_system.h"
#include "base/descriptor.h"
#include "base/error.h"
#include "base/signals.h"
#include "base/texts.h"
#include "base/utf8.h"

extern char** environ;

namespace vostrel {

namespace {

// "SIGXFSZ", or the number where the system has no name for it (a
// real-time signal).
std::string signalName(int signal) {
  if (std::optional<std::string> name = runner::system::signalName(signal)) return *name;
  return std::to_string(signal);
}

// What ended the program by a signal, in the installer's own words (a
// file-size limit, a crash): nothing the program could write says it.
std::string endedBySignal(int signal) { return texts::kShown.extractorEndedBySignal(signalName(signal)); }

[[noreturn]] void launchFailed(const std::string& path, int code) {
  throw SystemError(texts::kShown.cannotStartProgram, path, code);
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

// The program starts with the signal dispositions this installer was handed
// when it started, none blocked: a signal the caller left ignored (nohup's
// SIGHUP, a background job's SIGINT and SIGQUIT) stays ignored, so that the
// signal the installer shrugs off does not end its extractor, and everything
// else is at its default. What the installer set itself goes: the handlers
// and the mask of its termination hold (the extractor must still end when the
// session does), and anything it ignored on its own.
class Attributes {
public:
  explicit Attributes(const std::string& path) {
    if (int code = posix_spawnattr_init(&attributes_); code != 0) launchFailed(path, code);
    const sigset_t inherited = ignoredAtStart();
    sigset_t reset;
    sigemptyset(&reset);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal == SIGKILL || signal == SIGSTOP) continue;
      struct sigaction now {};
      if (sigaction(signal, nullptr, &now) != 0) continue;  // not a signal the system knows
      if (now.sa_handler == SIG_IGN && sigismember(&inherited, signal) == 1) continue;
      sigaddset(&reset, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    int code = posix_spawnattr_setsigdefault(&attributes_, &reset);
    if (code == 0) code = posix_spawnattr_setsigmask(&attributes_, &none);
    if (code == 0) code = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (code != 0) {
      posix_spawnattr_destroy(&attributes_);
      launchFailed(path, code);
    }
  }
  ~Attributes() { posix_spawnattr_destroy(&attributes_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }
  posix_spawnattr_t* get() { return &attributes_; }

private:
  posix_spawnattr_t attributes_;
};

// A SIGCHLD that whoever started the installer left ignored (or marked "no
// zombies") makes the kernel reap the program by itself, and the wait then
// finds no child at all. For the program's life SIGCHLD is at its default;
// the caller's own setting comes back afterwards. A handler is left as it
// is: it does not take the program's status away.
class ChildSignalDefault {
public:
  ChildSignalDefault() {
    sigaction(SIGCHLD, nullptr, &previous_);
    if (previous_.sa_handler != SIG_IGN && (previous_.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    changed_ = sigaction(SIGCHLD, &standard, nullptr) == 0;
  }
  ~ChildSignalDefault() {
    if (changed_) sigaction(SIGCHLD, &previous_, nullptr);
  }
  ChildSignalDefault(const ChildSignalDefault&) = delete;
  ChildSignalDefault& operator=(const ChildSignalDefault&) = delete;

private:
  struct sigaction previous_ {};
  bool changed_ = false;
};

}  // namespace

void run(const std::string& path, const std::vector<std::string>& arguments, int workingDirectory) {
  // Both ends close on exec: the child gets the write end only as its
  // standard error (dup2 clears the flag on the copy), so the read below sees
  // end of file once the program and whatever it started have let go of it.
  int ends[2];
  if (int code = runner::system::closeOnExecPipe(ends); code != 0) launchFailed(path, code);
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);

  FileActions actions(path);
  if (int code = posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO); code != 0)
    launchFailed(path, code);
  // The folder is handed over as a descriptor, not a name: whoever may
  // rename entries beside it cannot make the program start somewhere else.
  if (workingDirectory >= 0) {
    if (int code = posix_spawn_file_actions_addfchdir_np(actions.get(), workingDirectory); code != 0)
      launchFailed(path, code);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  Attributes attributes(path);
  if (int code = runner::system::handOverOnly(*attributes.get(), *actions.get()); code != 0) launchFailed(path, code);
  const ChildSignalDefault childSignal;

  // posix_spawn (glibc's, and macOS's in the kernel) reports a failed exec
  // (ENOENT, EACCES, ENOEXEC) as its own result, so "could not start" never
  // looks like "ran and failed".
  pid_t child = -1;
  if (int code = posix_spawn(&child, path.c_str(), actions.get(), attributes.get(), argv.data(), environ); code != 0)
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
    if (errno != EINTR) throw SystemError(texts::kShown.cannotAwaitProgram, path, errno);
  }

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const std::string written = validUTF8(output) ? output : std::string(texts::kShown.extractorOutputUnreadable());
  if (WIFSIGNALED(status))
    fail(texts::kShown.extractionFailed(endedBySignal(WTERMSIG(status)) + (output.empty() ? "" : "\n" + written)));
  fail(texts::kShown.extractionFailed(written));
}

}  // namespace vostrel
