#include "testsupport/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace vostrel::testing {

static void check(bool ok, const char* what) {
  if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

// A pipe whose ends do not pass into programs this process starts. macOS has
// no pipe2, so the flag is set right after; the tests start their children
// from one thread, so no other child can be spawned in between.
static void closeOnExecPipe(int ends[2]) {
  check(::pipe(ends) == 0, "pipe");
  for (int i = 0; i < 2; ++i) check(::fcntl(ends[i], F_SETFD, FD_CLOEXEC) == 0, "fcntl");
}

Outcome execute(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& environment,
                const std::optional<std::string>& directory) {
  int out[2];
  int err[2];
  closeOnExecPipe(out);
  closeOnExecPipe(err);
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
    for (const auto& [name, value] : environment) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    if (directory && chdir(directory->c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);

  Outcome result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int remaining = 2;
  while (remaining > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --remaining;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) check(errno == EINTR, "waitpid");
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

namespace {

// In a forked child: runs `action` and writes what it returns (or the
// exception it threw) to `out` for the parent to read, then ends the child
// without running the parent's atexit handlers.
[[noreturn]] void answerAndExit(int out, const std::function<std::string()>& action) {
  std::string text;
  try {
    text = action();
  } catch (const std::exception& error) {
    text = std::string("unexpected: ") + error.what();
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = ::write(out, text.data() + done, text.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  ::_exit(0);
}

}  // namespace

bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

std::string inChild(const std::function<std::string()>& action, const std::function<bool()>& become) {
  int ends[2];
  check(::pipe(ends) == 0, "pipe");
  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    ::close(ends[0]);
    if (become && !become()) answerAndExit(ends[1], [] { return std::string("cannot become the other user"); });
    answerAndExit(ends[1], action);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return "the child did not end normally: " + text;
  return text;
}

std::optional<std::string> inChildWithin(const std::function<std::string()>& action, int seconds,
                                         const std::function<void()>& whenLate) {
  int ends[2];
  check(::pipe(ends) == 0, "pipe");
  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    ::close(ends[0]);
    answerAndExit(ends[1], action);
  }
  ::close(ends[1]);
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{ends[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    else ended = true;
  }
  ::close(ends[0]);
  if (!ended) {
    ::kill(child, SIGKILL);
    if (whenLate) whenLate();
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return std::nullopt;
  return text;
}

}  // namespace vostrel::testing
