#include "app/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include "app/alert.h"
#include "app/icon.h"
#include "app/window_icon.h"
#include "base/version.h"

namespace vostrel {

void setUpApplication() {
  nameAccessoryLists();
  QApplication::setApplicationName("vostrel-installer");
  QApplication::setApplicationDisplayName(kDisplayName);
  QApplication::setApplicationVersion(kProductVersion);
  QGuiApplication::setDesktopFileName("vostrel-installer");
  useAsWindowIcon(applicationIcon());
}

}  // namespace vostrel
