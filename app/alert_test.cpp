#include "app/alert.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>

#include "app/application.h"
#include "testsupport/boxdriver.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

using testing::Answer;
using testing::BoxDriver;
using testing::texts::kShown;

class Alert : public ::testing::Test {
protected:
  void SetUp() override { testing::ensureApplication(); }
};

TEST_F(Alert, ShowsTitleTextAndButtonsInOrderWithTheFirstAsDefault) {
  BoxDriver driver({Answer::press(0)});
  const std::string title = testing::texts::kConfirmTitle;
  const std::string text = kShown.firstInstall() + "\n" + kShown.backupPlan() + " <b>not markup</b> & path";
  const std::vector<std::string> buttons{kShown.confirmButton(), kShown.cancelButton()};
  alert(title, text, buttons);

  ASSERT_EQ(driver.seen().size(), 1u);
  const auto& box = driver.seen()[0];
  EXPECT_EQ(box.title, title);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.buttons, buttons);
  EXPECT_EQ(box.defaultButton, kShown.confirmButton());
  EXPECT_FALSE(box.windowTitle.empty());
  EXPECT_TRUE(box.items.empty());
}

TEST_F(Alert, OneOkButtonByDefault) {
  BoxDriver driver({Answer::press(0)});
  EXPECT_EQ(alert(kShown.errorTitle(), kShown.noPayload()), kFirstButton);
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].buttons, std::vector<std::string>{kShown.okButton()});
  EXPECT_EQ(driver.seen()[0].defaultButton, kShown.okButton());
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
    EXPECT_EQ(alert("t", "x", {"one", "two", "three"}), row.response);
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
  const std::vector<std::vector<std::string>> rows = {
      {kShown.okButton()}, {kShown.nextButton(), kShown.cancelButton()}, {"one", "two", "three"}};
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
      [&] {
        return alert("title", "text", {kShown.nextButton(), kShown.cancelButton()}, &list, AlertStyle::standard);
      });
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
    EXPECT_EQ(alert("title", "text", {kShown.nextButton(), kShown.cancelButton()}, &list, AlertStyle::standard),
              row.response);

    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(driver.seen()[0].listWidth, 520);
    EXPECT_EQ(driver.seen()[0].listHeight, 30);
    EXPECT_EQ(list.currentIndex(), row.chosen);
    EXPECT_EQ(list.parent(), nullptr) << "the list must outlive the box";
  }
}

// What a screen reader is told about a widget.
std::string accessibleName(QWidget* widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  return node == nullptr ? std::string("<none>") : node->text(QAccessible::Name).toStdString();
}

const QChar kBreakMark(0x200B);
const QChar kJoinMark(0x2060);

QString plain(QString shown) { return shown.remove(kBreakMark).remove(kJoinMark); }

// The lines each paragraph of a label's text falls into at the label's width
// and font, without the invisible marks.
std::vector<std::vector<QString>> lines(const QLabel& label) {
  std::vector<std::vector<QString>> result;
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  for (const QString& paragraph : label.text().split('\n')) {
    QTextLayout layout(paragraph, label.font());
    layout.setTextOption(option);
    layout.beginLayout();
    result.emplace_back();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(label.contentsRect().width());
      result.back().push_back(plain(paragraph.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
  }
  return result;
}

// A long path wraps between two folders, never inside a folder's name: not
// at a space or a hyphen in it, not between two of its Chinese characters,
// and not after a version folder's "/" only because the rules would not break
// before a digit. The text the user reads, copies and hears is the text
// given, without the marks that steer the breaks.
TEST_F(Alert, LongPathsWrapOnlyBetweenFoldersAndTheTextStaysAsGiven) {
  // Folders named in Chinese, with a space and a hyphen inside some: shared
  // documents, an animation project - season two final, the material
  // library, character design and scene folder, the 2026 backup, a project
  // archive - copy third edition.
  const std::string path =
      "/home/jean-pierre/"
      "\u5171\u4eab\u6587\u6863/"
      "\u52a8\u753b\u9879\u76ee-\u7b2c\u4e8c\u5b63 \u6700\u7ec8\u7248/"
      "\u7d20\u6750\u5e93/"
      "\u89d2\u8272\u8bbe\u8ba1\u4e0e\u573a\u666f\u6587\u4ef6\u5939/"
      "2026\u5e74\u5ea6\u5907\u4efd/"
      "\u9879\u76ee\u5f52\u6863-\u526f\u672c \u7b2c\u4e09\u7248/"
      "Library/Application Support/Blender/5.2/scripts/addons/vostrel";
  const std::string text = kShown.confirmText("5.2", path, kShown.firstInstall(), kShown.blenderMaybeRunning());
  const std::string error = kShown.cannotUseTemporary(path, "Permission denied");

  for (const std::string& given : {text, error}) {
    SCOPED_TRACE(given);
    QString shown;
    std::string heard;
    std::vector<std::vector<QString>> broken;
    lookingAt(
        [&](QWidget& box) {
          auto* label = box.findChild<QLabel*>("text");
          ASSERT_NE(label, nullptr);
          shown = label->text();
          heard = accessibleName(label);
          broken = lines(*label);
        },
        [&] { return alert(testing::texts::kConfirmTitle, given, {kShown.confirmButton(), kShown.cancelButton()}); });

    EXPECT_EQ(plain(shown).toStdString(), given) << "the visible characters are the text given";
    EXPECT_EQ(heard, given) << "a screen reader hears the text without marks";

    // Every line that ends inside the path ends after one of its "/".
    std::string sofar;
    int inside = 0;
    for (const std::vector<QString>& paragraph : broken) {
      for (size_t i = 0; i < paragraph.size(); ++i) {
        sofar += paragraph[i].toStdString();
        const size_t start = sofar.find(path.substr(0, 6));
        if (i + 1 == paragraph.size() || start == std::string::npos || sofar.size() - start >= path.size()) continue;
        ++inside;
        EXPECT_EQ(sofar.back(), '/') << "a line ends inside a folder's name: " << paragraph[i].toStdString();
      }
      sofar += "\n";
    }
    EXPECT_GE(inside, 2) << "the path is long enough to wrap more than once";
  }
}

TEST_F(Alert, CopyingFromABoxGivesTheTextWithoutMarks) {
  const std::string path =
      "/home/jean-pierre/\u5171\u4eab\u6587\u6863/Library/Application Support/Blender/5.2/scripts/addons/vostrel";
  QString copied;
  lookingAt(
      [&](QWidget& box) {
        auto* label = box.findChild<QLabel*>("text");
        ASSERT_NE(label, nullptr);
        label->setSelection(0, static_cast<int>(label->text().size()));
        // What the label's Copy puts on the clipboard: its selection as it stands.
        QGuiApplication::clipboard()->setText(label->selectedText());
        copied = QGuiApplication::clipboard()->text();
      },
      [&] { return alert(kShown.errorTitle(), kShown.notDirectory(path)); });
  EXPECT_EQ(copied.toStdString(), kShown.notDirectory(path));

  // Text from anywhere else is left as it is, marks and all.
  const QString foreign = QString("a/") + kBreakMark + "b" + kJoinMark + "c";
  lookingAt([&](QWidget&) { QGuiApplication::clipboard()->setText(foreign); }, [&] { return alert("t", "x/y"); });
  EXPECT_EQ(QGuiApplication::clipboard()->text(), foreign);
}

// A screen reader meets the box in reading order: icon, title, text, the
// list, then the buttons; Tab takes the same way from the list on.
TEST_F(Alert, ScreenReadersHearTheListByNameBeforeTheButtonsAndTheIconByName) {
  setUpApplication();
  struct Row {
    const char* what;
    AlertStyle style;
    bool list;
    std::string icon;
  };
  const Row rows[] = {
      {"version choice", AlertStyle::standard, true, testing::texts::kCopiedDisplayName},
      {"informational box", AlertStyle::informational, false, kShown.informationSignName()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QComboBox list;
    const std::string items[] = {kShown.targetLabel("5.2", testing::texts::kUser),
                                 kShown.targetLabel("6.0", kShown.foundFlatpakConfiguration())};
    list.setAccessibleName(QString::fromStdString(kShown.versionListName()));
    list.addItems({QString::fromStdString(items[0]), QString::fromStdString(items[1])});
    std::vector<std::string> order;
    std::vector<std::string> tabs;
    std::string named;
    lookingAt(
        [&](QWidget& box) {
          QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&box);
          for (int i = 0; i < node->childCount(); ++i)
            order.push_back(node->child(i)->text(QAccessible::Name).toStdString());
          QWidget* start = box.focusWidget();
          for (QWidget* w = start; w != nullptr; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus) tabs.push_back(accessibleName(w));
            if (w->nextInFocusChain() == start) break;
          }
          if (row.list) {
            list.setCurrentIndex(1);
            named = accessibleName(&list);
          }
        },
        [&] {
          return alert("title", "text", {kShown.nextButton(), kShown.cancelButton()}, row.list ? &list : nullptr,
                       row.style);
        });

    std::vector<std::string> expected{row.icon, "title", "text"};
    if (row.list) expected.push_back(kShown.namedList(kShown.versionListName(), items[0]));
    expected.insert(expected.end(), {kShown.nextButton(), kShown.cancelButton()});
    EXPECT_EQ(order, expected);
    std::vector<std::string> expectedTabs(expected.begin() + 3, expected.end());
    EXPECT_EQ(tabs, expectedTabs) << "Tab goes from the focus at the start through the rest in reading order";
    if (row.list) {
      EXPECT_EQ(named, kShown.namedList(kShown.versionListName(), items[1])) << "the name follows the choice";
    }
  }
}

// The focus is shown from the start, on the default button of a box without
// a list and on the list of the version choice: what the widget looks like
// with the focus differs from what it looks like once the focus is gone.
TEST_F(Alert, TheFocusRingShowsFromTheStart) {
  for (const bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "the list" : "the default button");
    QComboBox list;
    list.addItems({"a", "b"});
    list.setFixedSize(520, 30);
    bool focused = false;
    QImage before;
    QImage after;
    lookingAt(
        [&](QWidget& box) {
          // As a user meets it: the box is the active window.
          ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
          QWidget* holder = withList ? static_cast<QWidget*>(&list) : box.findChild<QPushButton*>("button0");
          focused = holder->hasFocus();
          before = holder->grab().toImage();
          holder->clearFocus();
          after = holder->grab().toImage();
        },
        [&] { return alert("t", "x", {kShown.nextButton(), kShown.cancelButton()}, withList ? &list : nullptr); });
    EXPECT_TRUE(focused);
    ASSERT_FALSE(before.isNull());
    EXPECT_NE(before, after) << "nothing shows where the focus is";
  }
}

}  // namespace
}  // namespace vostrel
