// An installer started with a termination signal ignored, as nohup starts it
// (SIGHUP) or a shell starts a background job (SIGINT, SIGQUIT), shrugs that
// signal off; so must its extractor, which the signal to the process group
// reaches too. The signal is sent the moment the extractor opens the payload.
#include <signal.h>
#include <sys/inotify.h>

#include <string>

#include <gtest/gtest.h>

#include "testsupport/installer.h"
#include "testsupport/install_fixture.h"
#include "testsupport/support.h"
#include "testsupport/watch.h"

namespace vostrel {
namespace {

namespace support = vostrel::testing;
using support::Installer;


TEST(InheritedSignals, ASignalTheInstallerInheritedAsIgnoredLeavesItsExtractorRunning) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {
      {"started by nohup: SIGHUP", SIGHUP},
      {"a background job: SIGINT", SIGINT},
      {"a background job: SIGQUIT", SIGQUIT},
  };
  support::InstallSandbox box;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 3 && !::testing::Test::HasFailure(); ++round) {
      std::filesystem::remove_all(box.home);
      std::filesystem::create_directory(box.home);
      box.makeOldAddon();
      support::Watch watch;
      // The close between the two opens keeps inotify from folding them into
      // one event.
      watch.add(box.payload, IN_OPEN | IN_CLOSE_NOWRITE);
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      struct sigaction previous {};
      ::sigaction(c.signal, &ignore, &previous);
      Installer installer(box);  // forks with the signal ignored
      ::sigaction(c.signal, &previous, nullptr);
      // The installer reads the payload first, the extractor opens it next.
      int opens = 0;
      ASSERT_TRUE(watch.waitFor([&](std::uint32_t mask, const std::string&) { return (mask & IN_OPEN) && ++opens == 2; }))
          << "the extractor never opened the payload";
      ::kill(-installer.pid(), c.signal);
      const Installer::Ending ending = installer.wait();
      EXPECT_EQ(ending.signal, 0);
      EXPECT_EQ(ending.status, 0) << ending.err;
      EXPECT_EQ(support::snapshot(box.addon()), support::installedTree());
    }
  }
}

}  // namespace
}  // namespace vostrel
