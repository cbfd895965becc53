// X displays for tests: a server of the test's own (XServer, Linux), and a
// number no server answers for (UnservedDisplay).
//
// UnservedDisplay: an X display number that no X server answers for, held
// for as long as the object lives: for tests of what happens when DISPLAY
// names no server.
//
// A number that merely looks free (no socket in /tmp/.X11-unix) can be taken
// by a server another test starts a moment later. This one is held the way
// X servers hold theirs, so none starts on it:
//  - the lock file /tmp/.X<n>-lock, holding this process's id as X servers
//    write theirs. A server finds a live process there and passes the number
//    by. The file is made complete under another name and then linked into
//    place, which fails when the lock exists: an empty lock file, as
//    open(O_EXCL) would leave for a moment, counts as stale to a server,
//    which removes it and takes the number.
//  - on Linux, the abstract socket @/tmp/.X11-unix/X<n> clients try first,
//    bound and never listened on, so no server can bind it and a client's
//    connection is refused at once.
// A number some server already answers on (one started without a lock) is
// passed by too: its socket accepts a connection.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef __linux__
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace vostrel::testing {

class UnservedDisplay {
public:
  UnservedDisplay() {
    // Far above the numbers X servers pick for themselves (they count up
    // from 0 or from 99), spread by process so that tests at once rarely meet.
    const int first = 2000 + static_cast<int>(::getpid() % 20000);
    for (int n = first; n < first + 2000; ++n)
      if (hold(n)) return;
    throw std::runtime_error("no X display number from " + std::to_string(first) + " could be held");
  }
  ~UnservedDisplay() { release(); }
  UnservedDisplay(const UnservedDisplay&) = delete;
  UnservedDisplay& operator=(const UnservedDisplay&) = delete;

  // ":<n>", for DISPLAY.
  const std::string& name() const { return name_; }

private:
  static std::string lockPath(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
  static std::string socketPath(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

  bool hold(int n) {
    char draft[] = "/tmp/.vostrel-Xlock-XXXXXX";
    const int fd = ::mkstemp(draft);
    if (fd < 0) throw std::runtime_error(std::string("cannot write in /tmp: ") + std::strerror(errno));
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
    const bool written = ::write(fd, pid, 11) == 11 && ::fchmod(fd, 0444) == 0;
    struct stat drafted {};
    ::fstat(fd, &drafted);
    ::close(fd);
    const std::string lock = lockPath(n);
    const bool linked = written && ::link(draft, lock.c_str()) == 0;
    ::unlink(draft);
    if (!linked) return false;
    lock_ = lock;
    lockInode_ = drafted.st_ino;
    lockDevice_ = drafted.st_dev;
    if (!bindAbstract(n) || answers(n)) {
      release();
      return false;
    }
    name_ = ":" + std::to_string(n);
    return true;
  }

  // Binds the abstract socket a client tries first; false when something
  // else has it. Systems without abstract sockets have nothing to hold.
  bool bindAbstract([[maybe_unused]] int n) {
#ifdef __linux__
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    const std::string path = socketPath(n);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());  // sun_path[0] == 0: abstract
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    return ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
#else
    return true;
#endif
  }

  // Whether a server takes connections at the number's socket file.
  static bool answers(int n) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const std::string path = socketPath(n);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  void release() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    // Only the lock file this object linked: a server may have replaced a
    // lock it found stale.
    struct stat now {};
    if (!lock_.empty() && ::lstat(lock_.c_str(), &now) == 0 && now.st_ino == lockInode_ && now.st_dev == lockDevice_)
      ::unlink(lock_.c_str());
    lock_.clear();
  }

  std::string name_;
  std::string lock_;
  ino_t lockInode_ = 0;
  dev_t lockDevice_ = 0;
  int socket_ = -1;
};

#ifdef __linux__
// An X server of the test's own: Xvfb on a display number it picks and
// locks itself (-displayfd), so that tests at once, and the servers of other
// programs, never meet on one number. Stopped, and waited for, when the
// object goes; a test process that dies takes the server along (it gets
// SIGKILL when its parent ends). That signal comes when the thread that made
// the object ends (PR_SET_PDEATHSIG follows the parent thread), so make it
// on one that outlives it: the test's own.
class XServer {
public:
  // `screen` is Xvfb's WxHxD. No server when Xvfb is missing, or names no
  // display within 30 seconds: display() is then empty, for the test to skip.
  explicit XServer(const std::string& screen = "1280x1024x24") {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const std::string fd = std::to_string(ends[1]);
    // -noreset: a server that resets when its last client leaves refuses the
    // clients that connect during the reset (a probe's second connection, a
    // program started right after).
    const char* const argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                "-nolisten", "tcp", "-noreset", nullptr};
    const pid_t parent = ::getpid();
    server_ = ::fork();
    if (server_ == 0) {
      // Only async-signal-safe calls here: the test may run threads.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet < 0 || ::dup2(quiet, STDOUT_FILENO) < 0 || ::dup2(quiet, STDERR_FILENO) < 0 ||
          ::fcntl(ends[1], F_SETFD, 0) != 0)
        ::_exit(127);
      ::execvp("Xvfb", const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(ends[1]);
    if (server_ < 0) {
      ::close(ends[0]);
      return;
    }
    // One line, once the server takes clients; end of file when it ends
    // before that.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd wait{ends[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      char c = 0;
      if (::read(ends[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(ends[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      display_ = ":" + number;
    else
      stop();
  }
  ~XServer() { stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":<n>", for DISPLAY; empty when no server started.
  const std::string& display() const { return display_; }
  // "<n>", the number alone; empty when no server started.
  std::string number() const { return display_.empty() ? std::string() : display_.substr(1); }
  // The server's process; -1 when none runs.
  pid_t process() const { return server_; }

private:
  // SIGTERM lets the server remove its socket file. It notes the signal and
  // acts on it in its main loop, and one that arrives just before it goes
  // idle is noted but not acted on: so it is sent again each second, and
  // after five seconds SIGKILL.
  void stop() {
    if (server_ <= 0) return;
    for (int tenths = 0; tenths < 50; ++tenths) {
      if (tenths % 10 == 0) ::kill(server_, SIGTERM);
      if (::waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(server_, SIGKILL);
    while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
    server_ = -1;
  }

  pid_t server_ = -1;
  std::string display_;
};
#endif

}  // namespace vostrel::testing
