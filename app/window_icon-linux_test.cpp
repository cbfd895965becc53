// On Linux the installer's icon is every window's: the title bars and the
// task list show it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

#include "app/application.h"
#include "app/icon.h"
#include "testsupport/boxdriver.h"

namespace vostrel {
namespace {

TEST(WindowIcon, TheApplicationsIconOnEveryWindow) {
  testing::ensureApplication();
  QApplication::setWindowIcon(QIcon());
  setUpApplication();
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QIcon expected = applicationIcon();
  for (const int size : {32, 64, 128}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(icon.pixmap(size, size).toImage(), expected.pixmap(size, size).toImage());
  }
}

}  // namespace
}  // namespace vostrel
