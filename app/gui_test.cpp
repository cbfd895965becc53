#include "app/gui.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#endif

#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/application.h"
#include "app/dialogue.h"
#include "app/icon.h"
#include "testsupport/boxdriver.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"
#include "testsupport/xserver.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::BoxDriver;
using testing::TempDir;
using testing::texts::kShown;

TEST(NoDisplay, OneLineOnStandardErrorAndAFailureStatus) {
  struct Row {
    const char* what;
    std::map<std::string, std::optional<std::string>> environment;
  };
  const std::map<std::string, std::optional<std::string>> none{
      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
  auto with = [&](const std::string& name, const std::string& value) {
    auto environment = none;
    environment[name] = value;
    return environment;
  };
  // A display number no X server answers for while the test runs.
  const testing::UnservedDisplay nowhere;
  const Row rows[] = {
      {"nothing set", none},
      {"DISPLAY names no server", with("DISPLAY", nowhere.name())},
      {"WAYLAND_DISPLAY names no compositor", with("WAYLAND_DISPLAY", "vostrel-test-nowhere")},
      {"xcb asked for, no server", [&] {
         auto environment = with("QT_QPA_PLATFORM", "xcb");
         environment["DISPLAY"] = nowhere.name();
         return environment;
       }()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir home;
    auto environment = row.environment;
    environment["HOME"] = home.path().string();
    const auto outcome = testing::execute({VOSTREL_PROGRAM}, environment);
    EXPECT_EQ(outcome.signal, 0) << "the toolkit must not abort the program";
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.status, -1);
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.back(), '\n');
    EXPECT_NE(outcome.err.find("no display"), std::string::npos) << outcome.err;
    EXPECT_TRUE(testing::snapshot(home.path()).size() == 1u) << "nothing is written to the home folder";
  }
}

#ifdef __linux__
// A way to that X server which lets the first client through and refuses
// every later one: the display probe, which connects first, finds a server
// that answers; Qt, a moment later, finds none. That is what a server that
// stops answering under load, or that goes away, does to the installer.
// Reached over TCP on 127.0.0.1 at a port the system picked, as display
// port - 6000.
class FirstClientOnly {
public:
  explicit FirstClientOnly(std::string number) : number_(std::move(number)) {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening_, 8) != 0 || ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    relay_ = std::thread([this] { serve(); });
  }
  ~FirstClientOnly() {
    if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
    if (relay_.joinable()) relay_.join();
    if (listening_ >= 0) ::close(listening_);
  }
  FirstClientOnly(const FirstClientOnly&) = delete;
  FirstClientOnly& operator=(const FirstClientOnly&) = delete;

  // DISPLAY for it; empty when the port cannot name a display.
  std::string display() const {
    if (port_ <= 6000) return "";
    return "127.0.0.1:" + std::to_string(port_ - 6000);
  }
  int clients() const { return clients_; }

private:
  void serve() {
    for (;;) {
      const int client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      if (++clients_ == 1) relay(client);
      ::close(client);
    }
  }
  // Passes bytes both ways between the client and the X server until one
  // of them closes.
  void relay(int client) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number_;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (server >= 0) ::close(server);
      return;
    }
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    for (bool open = true; open;) {
      if (::poll(ends, 2, -1) < 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          open = false;
          break;
        }
        for (ssize_t done = 0; done < got;) {
          const ssize_t put = ::write(ends[1 - i].fd, buffer + done, static_cast<std::size_t>(got - done));
          if (put <= 0) {
            open = false;
            break;
          }
          done += put;
        }
      }
    }
    ::close(server);
  }

  std::string number_;
  int listening_ = -1;
  int port_ = 0;
  std::atomic<int> clients_ = 0;
  std::thread relay_;
};

// The probe says a window can be shown, and then Qt cannot connect after
// all: Qt's fatal "could not load the Qt platform plugin" must not abort
// the program (status 134 and a core), but end it with the one no-display
// line and status 1, as when the probe itself says no.
TEST(NoDisplay, AnXServerThatRefusesQtAfterTheProbeIsTheSameOneLine) {
  const testing::XServer server("640x480x24");
  if (server.number().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/setup.sh --tests installs xvfb)";
  const FirstClientOnly way(server.number());
  if (way.display().empty()) GTEST_SKIP() << "the port the system gave cannot name a display";
  TempDir home;
  const auto outcome = testing::execute({VOSTREL_PROGRAM}, {{"HOME", home.path().string()},
                                                            {"DISPLAY", way.display()},
                                                            {"QT_QPA_PLATFORM", "xcb"},
                                                            {"WAYLAND_DISPLAY", std::nullopt},
                                                            {"WAYLAND_SOCKET", std::nullopt},
                                                            {"XAUTHORITY", std::nullopt},
                                                            {"QT_PLUGIN_PATH", std::nullopt},
                                                            {"QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt}});
  EXPECT_GE(way.clients(), 2) << "Qt did not try after the probe: this proves nothing";
  EXPECT_EQ(outcome.signal, 0) << "the toolkit aborted the program";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, testing::texts::kNoDisplayLine);
  EXPECT_TRUE(testing::snapshot(home.path()).size() == 1u) << "nothing is written to the home folder";
}
#endif

class Gui : public ::testing::Test {
protected:
  void SetUp() override { testing::ensureApplication(); }
};

TEST_F(Gui, RunsTheDialogueForThisProcessUser) {
  TempDir home;
  fs::create_directories(home / "Library/Application Support/Blender/5.2");
  const testing::ScopedEnvironment fakeHome("HOME", home.path().c_str());

  char name[] = "vostrel-installer";
  char* argv[] = {name, nullptr};
  {
    const testing::ScopedEnvironment scripts("BLENDER_USER_SCRIPTS", nullptr);
    BoxDriver driver({Answer::press(1)});
    EXPECT_EQ(gui(1, argv, Layout::macos), 0);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].items, std::vector<std::string>{kShown.targetLabel("5.2", testing::texts::kUser)});
  }
  {
    const testing::ScopedEnvironment scripts("BLENDER_USER_SCRIPTS", " ");
    BoxDriver driver({Answer::press(0)});
    EXPECT_EQ(gui(1, argv, Layout::macos), 0);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].title, kShown.errorTitle());
  }
  EXPECT_FALSE(applicationIcon().isNull()) << "the program's icon is built in";
}

// The dialogue over this system's own layout (Linux): Blender's own folder and
// the Flatpak's for the same version both offered, each installed into its
// own place; only versions below the minimum get the sentence that says so.
TEST_F(Gui, TheLinuxLayoutOffersEachUserFolder) {
  if (std::string(systemLayoutName()) != "linux") GTEST_SKIP() << "Blender's Linux folders are this system's layout only on Linux";
  TempDir dir;
  const fs::path home = dir / "home";
  const fs::path own = home / ".config/blender/5.2";
  const fs::path flatpak = home / ".var/app/org.blender.Blender/config/blender/5.2";
  fs::create_directories(own);
  fs::create_directories(flatpak);
  fs::create_directories(dir / "root");
  DialogueInputs inputs;
  inputs.layout = Layout::system;
  inputs.home = [home] { return home; };
  inputs.surroundings = [&] { return Surroundings{std::nullopt, std::nullopt, {}, dir / "root"}; };
  inputs.environment = [](const std::string&) { return std::nullopt; };
  inputs.runningApplications = [] { return std::vector<RunningApplication>{}; };
  inputs.payload = [] { return std::optional<fs::path>(VOSTREL_BUILD_PAYLOAD); };
  {
    BoxDriver driver({Answer::press(0).picking(1), Answer::press(0), Answer::press(0)});
    dialogue(inputs);
    ASSERT_EQ(driver.seen().size(), 3u);
    EXPECT_EQ(driver.seen()[0].items,
              (std::vector<std::string>{kShown.targetLabel("5.2", testing::texts::kUser),
                                        kShown.targetLabel("5.2", kShown.foundFlatpakConfiguration())}));
    EXPECT_NE(driver.seen()[1].text.find((flatpak / "scripts/addons/vostrel").string()), std::string::npos);
    EXPECT_EQ(driver.seen()[2].title, kShown.doneTitle());
  }
  EXPECT_TRUE(fs::exists(flatpak / "scripts/addons/vostrel/__init__.py"));
  EXPECT_FALSE(fs::exists(own / "scripts"));

  fs::remove_all(home);
  fs::create_directories(home / ".config/blender/4.3");
  BoxDriver driver({Answer::press(0)});
  dialogue(inputs);
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, kShown.errorTitle());
  EXPECT_EQ(driver.seen()[0].text, testing::texts::allBelowMinimum("4.3"));
}

// Every Chinese character of the boxes must map to a real glyph of some
// installed font, not to the empty box of a missing one.
TEST_F(Gui, ChineseTextHasGlyphs) {
  std::string said = kShown.doneTitle() + kShown.confirmButton() + kShown.cancelButton() + kShown.nextButton() +
                     kShown.okButton() + kShown.errorTitle() + testing::texts::doneTextOf("/x");
  std::erase(said, '\n');  // one line: a line break has no glyph
  const QString text = QString::fromStdString(said);
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    QFont font = QApplication::font();
    font.setBold(bold);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (const quint32 glyph : run.glyphIndexes()) {
        EXPECT_NE(glyph, 0u) << "a missing glyph in font " << run.rawFont().familyName().toStdString();
        ++glyphs;
      }
    }
    EXPECT_EQ(glyphs, text.size());
  }
}

// One picture of each kind of box, from the real dialogue. They land in the
// build tree, one folder per Qt platform (offscreen, and xcb under Xvfb).
TEST_F(Gui, Screenshots) {
  setUpApplication();
  const fs::path folder = fs::path(VOSTREL_SCREENSHOTS) / QGuiApplication::platformName().toStdString();
  fs::remove_all(folder);
  TempDir dir;
  const fs::path home = dir / "home/lin";
  const fs::path base = home / "Library/Application Support/Blender";
  for (const char* version : {"4.3", "5.2", "6.0"}) fs::create_directories(base / version);

  DialogueInputs inputs;
  inputs.home = [home] { return home; };
  inputs.app = dir / "Applications/Blender.app";
  inputs.environment = [](const std::string&) { return std::nullopt; };
  inputs.runningApplications = [] { return std::vector<RunningApplication>{}; };
  inputs.payload = [] { return std::optional<fs::path>(VOSTREL_BUILD_PAYLOAD); };
  {
    BoxDriver driver({Answer::press(0).savingTo(folder / "version-choice.png"),
                      Answer::press(0).savingTo(folder / "confirmation.png"),
                      Answer::press(0).savingTo(folder / "success.png")});
    dialogue(inputs);
    ASSERT_EQ(driver.seen().size(), 3u);
  }
  {
    // A second run replaces the first copy: the success box names the backup.
    inputs.runningApplications = [] { return std::vector<RunningApplication>{{"/usr/bin/blender", "blender"}}; };
    BoxDriver driver({Answer::press(0), Answer::press(0).savingTo(folder / "confirmation-backup.png"),
                      Answer::press(0).savingTo(folder / "success-backup.png")});
    dialogue(inputs);
    ASSERT_EQ(driver.seen().size(), 3u);
  }
  {
    BoxDriver driver({Answer::press(0).picking(2), Answer::press(0).savingTo(folder / "error.png")});
    dialogue(inputs);
    ASSERT_EQ(driver.seen().size(), 2u);
  }
  for (const char* name : {"version-choice", "confirmation", "success", "confirmation-backup", "success-backup", "error"}) {
    SCOPED_TRACE(name);
    const QImage image(QString::fromStdString((folder / (std::string(name) + ".png")).string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 520);
    EXPECT_GE(image.height(), 100);
  }
}

}  // namespace
}  // namespace vostrel
