// On macOS no window icon is set: the Dock keeps the bundle's own icon,
// which Qt would replace with a smaller picture while the program runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

#include "app/application.h"
#include "app/icon.h"
#include "testsupport/boxdriver.h"

namespace vostrel {
namespace {

TEST(WindowIcon, NoneSoTheDockKeepsTheBundlesIcon) {
  testing::ensureApplication();
  QApplication::setWindowIcon(QIcon());
  setUpApplication();
  EXPECT_TRUE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(applicationIcon().isNull()) << "the boxes still show the installer's icon";
}

}  // namespace
}  // namespace vostrel
