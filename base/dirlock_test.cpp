// Locks on directories held open: taken without waiting, refused while
// another process holds one, released by a process's end, SIGKILL included.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/dirlock.h"
#include "base/fs.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

TEST(DirectoryLock, HeldByOneProcessAtATimeAndFreedByItsDeath) {
  testing::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const fm::Directory held = fm::openDirectory(dir.path());
    const bool locked = fm::tryLock(held) == fm::LockState::held;
    (void)!::write(ready[1], locked ? "h" : "n", 1);
    ::pause();  // until killed
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  const fm::Directory mine = fm::openDirectory(dir.path());
  EXPECT_EQ(fm::tryLock(mine), fm::LockState::busy);
  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_EQ(fm::tryLock(mine), fm::LockState::held);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace vostrel
