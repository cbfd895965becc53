#include "app/alert.h"

#include <gtest/gtest.h>

#include <QComboBox>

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
