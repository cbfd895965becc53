// The hold on termination signals, in forked children: a signal sent inside
// the hold must act only after it, with the disposition the caller had.
#include "base/signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// The hold on its own, in a forked child that reports through a pipe how far
// it got: "h" once the signal was sent inside the hold, "a" after the hold.
TEST(TerminationHold, HoldsBackUntilItEndsThenTheSignalActsWithItsDisposition) {
  enum class Before { standard, handler, ignored };
  const struct {
    const char* name;
    Before before;
    bool otherThread;  // a thread that does not block the signal, as a toolkit's
    bool nested;
    const char* reached;
    int endedBy;  // 0: it exited normally
  } cases[] = {
      {"default disposition", Before::standard, false, false, "h", SIGTERM},
      {"default disposition, another thread running", Before::standard, true, false, "h", SIGTERM},
      {"nested holds: the outer one decides", Before::standard, false, true, "h", SIGTERM},
      {"a handler of the caller's runs afterwards", Before::handler, true, false, "hca", 0},
      {"an ignored signal stays ignored", Before::ignored, false, false, "ha", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ends[0]);
      static int report = -1;
      report = ends[1];
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      if (c.before == Before::handler) action.sa_handler = [](int) { (void)!::write(report, "c", 1); };
      if (c.before == Before::ignored) action.sa_handler = SIG_IGN;
      if (c.before != Before::standard) ::sigaction(SIGTERM, &action, nullptr);
      std::optional<std::thread> other;
      int stop[2];
      if (::pipe(stop) != 0) ::_exit(2);
      if (c.otherThread) other.emplace([&] {
        char byte;
        (void)!::read(stop[0], &byte, 1);
      });
      {
        const TerminationHold hold;
        {
          std::optional<TerminationHold> inner;
          if (c.nested) inner.emplace();
          ::kill(::getpid(), SIGTERM);  // to the process: any thread may take it
          ::usleep(100000);
        }
        (void)!::write(report, "h", 1);
      }
      (void)!::write(report, "a", 1);
      (void)!::write(stop[1], "x", 1);
      if (other) other->join();
      ::_exit(0);
    }
    ::close(ends[1]);
    std::string reached;
    char byte;
    while (::read(ends[0], &byte, 1) == 1) reached += byte;
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(reached, c.reached);
    if (c.endedBy != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

}  // namespace
}  // namespace vostrel
