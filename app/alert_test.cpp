#include "app/alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "testsupport/boxdriver.h"

namespace vostrel {
namespace {

using testing::Answer;
using testing::BoxDriver;

class Alert : public ::testing::Test {
protected:
  void SetUp() override { testing::ensureApplication(); }
};

TEST_F(Alert, ShowsTitleTextAndButtonsInOrderWithTheFirstAsDefault) {
  BoxDriver driver({Answer::press(0)});
  alert("确认安装 Vostrel 0.3.0", "第一行\n第二行 <b>不是标记</b> & 路径", {"确认安装", "取消"});

  ASSERT_EQ(driver.seen().size(), 1u);
  const auto& box = driver.seen()[0];
  EXPECT_EQ(box.title, "确认安装 Vostrel 0.3.0");
  EXPECT_EQ(box.text, "第一行\n第二行 <b>不是标记</b> & 路径");
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"确认安装", "取消"}));
  EXPECT_EQ(box.defaultButton, "确认安装");
  EXPECT_FALSE(box.windowTitle.empty());
  EXPECT_TRUE(box.items.empty());
}

TEST_F(Alert, OneOkButtonByDefault) {
  BoxDriver driver({Answer::press(0)});
  EXPECT_EQ(alert("未完成安装", "原因"), kFirstButton);
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].buttons, std::vector<std::string>{"好"});
  EXPECT_EQ(driver.seen()[0].defaultButton, "好");
}

TEST_F(Alert, Responses) {
  struct Row {
    const char* how;
    Answer answer;
    int response;
  };
  const Row rows[] = {
      {"first button", Answer::press(0), 1000},
      {"second button", Answer::press(1), 1001},
      {"third button", Answer::press(2), 1002},
      {"Enter", Answer::enter(), 1000},
      {"Escape", Answer::escape(), kDismissed},
      {"window closed", Answer::close(), kDismissed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    BoxDriver driver({row.answer});
    EXPECT_EQ(alert("t", "x", {"一", "二", "三"}), row.response);
    EXPECT_EQ(driver.seen().size(), 1u);
  }
  EXPECT_NE(kDismissed, kFirstButton);
}

// Runs `show`, which puts up a box; looks at the box while it is up, with its
// layout done, then presses its first button. Returns what `show` returned.
int lookingAt(const std::function<void(QWidget&)>& look, const std::function<int()>& show) {
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible()) return;
    timer.stop();
    look(*box);
    if (auto* button = box->findChild<QPushButton*>("button0")) button->click();
  });
  timer.start(5);
  return show();
}

struct Placed {
  int left;
  int right;
  int top;
};

std::vector<Placed> buttonPlaces(QWidget& box) {
  std::vector<Placed> places;
  for (int i = 0;; ++i) {
    auto* button = box.findChild<QPushButton*>(QString("button%1").arg(i));
    if (button == nullptr) break;
    const QRect area(button->mapTo(&box, QPoint(0, 0)), button->size());
    places.push_back({area.left(), area.right(), area.top()});
  }
  return places;
}

TEST_F(Alert, TheFirstButtonStandsAtTheRightEndAndTheOthersFollowItLeftwards) {
  const std::vector<std::vector<std::string>> rows = {{"好"}, {"下一步", "取消"}, {"一", "二", "三"}};
  for (const auto& buttons : rows) {
    SCOPED_TRACE(buttons.size());
    std::vector<Placed> places;
    int boxWidth = 0;
    const int response = lookingAt(
        [&](QWidget& box) {
          places = buttonPlaces(box);
          boxWidth = box.width();
        },
        [&] { return alert("t", "x", buttons); });
    EXPECT_EQ(response, kFirstButton);

    ASSERT_EQ(places.size(), buttons.size());
    // The first button ends where the row ends, within the box's margin.
    EXPECT_GT(places[0].right, boxWidth - 40);
    EXPECT_LT(places[0].right, boxWidth);
    for (size_t i = 1; i < places.size(); ++i) {
      SCOPED_TRACE(buttons[i]);
      EXPECT_LT(places[i].right, places[i - 1].left) << "each button stands left of the one before it";
      EXPECT_EQ(places[i].top, places[0].top) << "one row";
    }
  }
}

TEST_F(Alert, AFixedSizeBoxWithATitleAndACloseButtonButNothingToMinimiseOrMaximise) {
  Qt::WindowFlags flags;
  QSize smallest;
  QSize largest;
  QSize shown;
  QComboBox list;
  list.setFixedSize(520, 30);
  list.addItems({"a", "b"});
  const int response = lookingAt(
      [&](QWidget& box) {
        flags = box.windowFlags();
        smallest = box.minimumSize();
        largest = box.maximumSize();
        shown = box.size();
      },
      [&] { return alert("选择", "文本", {"下一步", "取消"}, &list, AlertStyle::standard); });
  EXPECT_EQ(response, kFirstButton);

  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it the platform adds its own buttons";
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(smallest, largest) << "the box cannot be resized";
  EXPECT_EQ(shown, smallest);
}

TEST_F(Alert, AccessoryListIsHandedBackWithTheUsersChoice) {
  struct Row {
    const char* how;
    Answer answer;
    int response;
    int chosen;
  };
  const Row rows[] = {
      {"pick the third, press Next", Answer::press(0).picking(2), kFirstButton, 2},
      {"keep the first, press Enter in the list", Answer::enter(), kFirstButton, 0},
      {"pick the second, Escape", Answer::escape().picking(1), kDismissed, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    QComboBox list;
    list.setFixedSize(520, 30);
    list.addItems({"a", "b", "c"});
    BoxDriver driver({row.answer});
    EXPECT_EQ(alert("选择", "文本", {"下一步", "取消"}, &list, AlertStyle::standard), row.response);

    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(driver.seen()[0].listWidth, 520);
    EXPECT_EQ(driver.seen()[0].listHeight, 30);
    EXPECT_EQ(list.currentIndex(), row.chosen);
    EXPECT_EQ(list.parent(), nullptr) << "the list must outlive the box";
  }
}

}  // namespace
}  // namespace vostrel
