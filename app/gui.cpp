#include "app/gui.h"

#include <QApplication>

#include <cstdio>
#include <memory>

#include "app/alert.h"
#include "app/dialogue.h"
#include "app/display.h"

namespace vostrel {

namespace {

const char* const kNoDisplay =
    "vostrel-installer: 没有可用的图形显示，无法打开安装器窗口 (no display: DISPLAY or WAYLAND_DISPLAY is unset or "
    "cannot be reached; use --self-test for the unattended mode)\n";

}  // namespace

int gui(int argc, char** argv) {
  // A test drives the dialogue inside its own application object.
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    if (!displayAvailable(argc, argv)) {
      std::fputs(kNoDisplay, stderr);
      return 1;
    }
    application = std::make_unique<QApplication>(argc, argv);
  }
  setUpApplication();

  dialogue(systemSetting());
  return 0;
}

}  // namespace vostrel
