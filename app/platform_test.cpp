#include "app/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A real process running a copy of `sleep` at `executable`, started through
// `command` (the same file or a link to it), so its executable path and
// process name are ours to choose. Killed and reaped on the way out.
class Sleeper {
public:
  Sleeper(const fs::path& executable, const fs::path& command) {
    fs::create_directories(executable.parent_path());
    fs::copy_file("/bin/sleep", executable);
    pid_ = fork();
    if (pid_ == 0) {
      execl(command.c_str(), command.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Sleeper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

private:
  pid_t pid_ = -1;
};

bool listed(const std::vector<RunningApplication>& list, const std::string& identifier, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const RunningApplication& a) {
    return a.identifier == identifier && a.name == name;
  });
}

TEST(RunningApplications, ListsProcessesByResolvedExecutableAndProcessName) {
  TempDir dir;
  const fs::path executable = dir / "Blender Foundation/blender";
  // The program is started through a link: the list names the real file.
  fs::create_directories(dir / "links");
  fs::create_symlink(executable, dir / "links/started-as");
  Sleeper sleeper(executable, dir / "links/started-as");

  // The process name is the name it was started by; the identifier is the
  // file that runs.
  std::vector<RunningApplication> list;
  for (int attempt = 0; attempt < 500; ++attempt) {
    list = runningApplications();
    if (listed(list, executable.string(), "started-as")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(listed(list, executable.string(), "started-as"));

  // This test itself is listed too, under its resolved path and its name.
  const std::string self = fs::canonical("/proc/self/exe").string();
  EXPECT_TRUE(listed(list, self, "platform_test"));
}

TEST(RunningApplications, TheBlenderRule) {
  struct Row {
    std::optional<std::string> identifier;
    std::optional<std::string> name;
    bool blender;
  };
  const Row rows[] = {
      {"/opt/blender-5.2/blender", "blender", true},
      {"/home/u/Apps/BLENDER-6.0/run", "run", true},     // any letter case in the identifier
      {"/usr/bin/org.BlenderFoundation.x", std::nullopt, true},
      {std::nullopt, "Blender", true},                   // no identifier: the name decides
      {std::nullopt, "BLENDER", true},
      {"/usr/bin/python3", "blender", true},             // identifier lacks it, name matches
      {std::nullopt, "Blender Launcher", false},         // a name that only begins with Blender
      {"/usr/bin/python3", "Blender Launcher", false},
      {"/usr/bin/python3", "blender2", false},
      {std::nullopt, std::nullopt, false},
      {"/usr/bin/python3", std::nullopt, false},
      {std::nullopt, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier.value_or("(no identifier)") + " / " + row.name.value_or("(no name)"));
    EXPECT_EQ(isBlender({row.identifier, row.name}), row.blender);
  }
}

TEST(Payload, FoundBesideTheProgramOnly) {
  TempDir dir;
  const fs::path program = dir / "usr/bin/vostrel-installer";
  testing::put(program, "program");
  EXPECT_EQ(payloadBeside(program), std::nullopt) << "no payload yet";

  // A folder where the archive should be is not the archive.
  fs::create_directories(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");
  EXPECT_EQ(payloadBeside(program), std::nullopt);
  fs::remove(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");

  // Other names, or the right name in the working directory, do not count.
  testing::put(dir / "usr/share/vostrel-installer/Vostrel-0.2.0.zip", "old");
  testing::put(dir / "usr/bin/Vostrel-0.3.0.zip", "beside, not in share");
  EXPECT_EQ(payloadBeside(program), std::nullopt);

  testing::put(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip", "zip");
  EXPECT_EQ(payloadBeside(program), dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");
}

TEST(Payload, TheBuildTreeHasTheInstalledLayout) {
  const fs::path program = fs::canonical(VOSTREL_PROGRAM);
  EXPECT_EQ(program.parent_path().filename(), "bin");
  const auto payload = payloadBeside(program);
  ASSERT_TRUE(payload.has_value()) << "no payload beside " << program;
  EXPECT_EQ(*payload, fs::path(VOSTREL_BUILD_PAYLOAD));
  EXPECT_EQ(testing::slurp(*payload), testing::slurp(VOSTREL_PAYLOAD_ZIP)) << "the copy is not the built archive";
}

TEST(Payload, ProgramPathIsResolved) {
  const auto program = programPath();
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(program->is_absolute());
  EXPECT_EQ(*program, fs::canonical(*program));
  EXPECT_EQ(program->filename(), "platform_test");
}

}  // namespace
}  // namespace vostrel
