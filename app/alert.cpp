#include "app/alert.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/icon.h"
#include "app/window_icon.h"
#include "base/texts.h"
#include "base/version.h"

namespace vostrel {

namespace {

constexpr int kTextWidth = 520;  // as wide as the version list, so every box lines up
constexpr int kIconSize = 64;
const char* const kWindowTitle = kDisplayName;

// Two invisible marks without width: one where a line may break, one where
// it must not.
const QChar kBreakMark(0x200B);
const QChar kJoinMark(0x2060);

// The punctuation around a path in the texts' sentences (base/texts.h), as in
// texts::kShown.notDirectory and texts::kShown.cannotReadFile.
const QChar kFullWidthColon(0xFF1A);
const QChar kOpeningQuote(0x201C);
const QChar kClosingQuote(0x201D);

// Whether a path starts at `i`: a "/" at the start of a line, or after a
// space, a colon or an opening quote (as the boxes' sentences put paths).
bool startsPath(const QString& text, qsizetype i) {
  if (text[i] != '/') return false;
  if (i == 0) return true;
  const QChar before = text[i - 1];
  return before.isSpace() || before == kFullWidthColon || before == u':' || before == kOpeningQuote;
}

// The text as it is shown. A path runs to the end of its line or to its
// closing quote, and a line may break in it only after a "/": a long path
// wraps between two of its folders, never inside a folder's name, not at a
// space or a hyphen in it, not between two Chinese characters of it, and
// also before a version folder such as 5.2, where the line breaking rules
// would not break by themselves.
QString wrappable(const QString& text) {
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  QString shown;
  shown.reserve(text.size() * 2);
  bool path = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (path && (c == '\n' || c == kClosingQuote)) {
      path = false;
    } else if (!path && startsPath(text, i)) {
      path = true;
    } else if (path && text[i - 1] != '/') {
      breaks.setPosition(i);
      if (breaks.isAtBoundary()) shown += kJoinMark;
    }
    shown += c;
    if (path && c == '/') shown += kBreakMark;
  }
  return shown;
}

// The text without the marks.
QString plain(QString shown) { return shown.remove(kBreakMark).remove(kJoinMark); }

QLabel* textLabel(const std::string& text, const char* name, QWidget* parent) {
  const QString given = QString::fromStdString(text);
  auto* label = new QLabel(wrappable(given), parent);
  label->setObjectName(name);
  // A screen reader reads the text itself, without the marks.
  label->setAccessibleName(given);
  // Paths and error messages may hold "<" or "&": never read them as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFixedWidth(kTextWidth);
  label->setMinimumHeight(label->heightForWidth(kTextWidth));
  return label;
}

struct BoxIcon {
  QIcon icon;
  std::string name;  // what a screen reader says for it
};

BoxIcon boxIcon(AlertStyle style) {
  if (style == AlertStyle::standard) return {applicationIcon(), kDisplayName};
  return {QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation), texts::kShown.informationSignName()};
}

// A list that was given an accessible name, as assistive technology sees it.
// Qt's own combo box is named by its current item alone on Unix systems, where
// screen readers take a change of the name for a change of the choice; the
// name given to the list would never be heard. This one is named by both, the
// list's name first, and otherwise is what Qt's is: a combo box whose child is
// the list of items, opened and closed by its actions.
class NamedList : public QAccessibleWidget {
public:
  explicit NamedList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return QString::fromStdString(
            texts::kShown.namedList(list()->accessibleName().toStdString(), list()->currentText().toStdString()));
      case QAccessible::Value:
        return list()->currentText();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = list()->view()->isVisible();
    return state;
  }

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == list()->view() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (list()->view()->isVisible()) list()->hidePopup();
    else list()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QComboBox* list() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* namedLists(const QString&, QObject* object) {
  auto* list = qobject_cast<QComboBox*>(object);
  if (list == nullptr || list->isEditable() || list->accessibleName().isEmpty()) return nullptr;
  return new NamedList(list);
}

// The boxes are answered from the keyboard as often as with the mouse: the
// focus is shown from the start (the ring round the default button, or round
// the list), not only once Tab has been pressed. Qt shows it only in a window
// marked as reached by the keyboard, and clears the mark when the window is
// shown; it is set again each time the box becomes the active window. A
// click in the box clears it as usual.
class KeyboardFocusShown : public QObject {
public:
  explicit KeyboardFocusShown(QDialog& box) : box_(box) { box_.installEventFilter(this); }
  ~KeyboardFocusShown() override { box_.removeEventFilter(this); }
  KeyboardFocusShown(const KeyboardFocusShown&) = delete;
  KeyboardFocusShown& operator=(const KeyboardFocusShown&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)) {
      box_.setAttribute(Qt::WA_KeyboardFocusChange);
      if (QWidget* focus = box_.focusWidget()) focus->update();
    }
    return false;
  }

private:
  QDialog& box_;
};

// The application's style, with a ring inside a button that has the
// keyboard's focus. Some styles (Fusion among them) draw the default button
// and the focused button alike, so on the default button, where the focus
// starts, nothing showed that the keyboard was there.
class FocusRingStyle : public QProxyStyle {
public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !option->state.testFlag(State_HasFocus) ||
        !option->state.testFlag(State_KeyboardFocusChange))
      return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    painter->restore();
  }
};

// Copying from a box must give the text the user reads: a path pasted into a
// terminal or a file manager must not carry the marks along. Whatever
// one of the box's labels puts on the clipboard is put back without them.
void copyWithoutBreakMarks(QDialog& box) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  QObject::connect(clipboard, &QClipboard::changed, &box, [&box, clipboard](QClipboard::Mode mode) {
    const QString text = clipboard->text(mode);
    if (!text.contains(kBreakMark) && !text.contains(kJoinMark)) return;
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    const bool ours = std::any_of(labels.begin(), labels.end(),
                                  [&text](const QLabel* label) { return label->selectedText() == text; });
    if (ours) clipboard->setText(plain(text), mode);
  });
}

}  // namespace

// Once, before the first list is made: with assistive technology listening,
// Qt makes a widget's accessible interface as soon as the widget exists.
void nameAccessoryLists() {
  static const bool known = [] {
    QAccessible::installFactory(namedLists);
    return true;
  }();
  (void)known;
}

int alert(const std::string& title, const std::string& text) { return alert(title, text, {texts::kShown.okButton()}); }

int alert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
          QWidget* accessory, AlertStyle style) {
  nameAccessoryLists();
  FocusRingStyle buttonStyle;  // outlives the box and its buttons
  QDialog box;
  box.setObjectName("alert");
  box.setWindowTitle(kWindowTitle);
  // A title and a close button (closing is one way of answering), nothing to
  // minimise, maximise or ask for help on: the box has a fixed size and only
  // lives until it is answered.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  box.setWindowModality(Qt::ApplicationModal);

  const BoxIcon sign = boxIcon(style);
  auto* icon = new QLabel(&box);
  icon->setObjectName("icon");
  icon->setPixmap(sign.icon.pixmap(kIconSize, kIconSize));
  icon->setAccessibleName(QString::fromStdString(sign.name));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  icon->setFixedWidth(kIconSize);

  auto* message = textLabel(title, "title", &box);
  QFont bold = message->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  message->setFont(bold);
  message->setMinimumHeight(message->heightForWidth(kTextWidth));

  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  column->addWidget(message);
  column->addWidget(textLabel(text, "text", &box));
  if (accessory != nullptr) {
    // Into the box before the buttons, so that it comes after the text and
    // before them for a screen reader and for Tab, as it stands on the screen.
    accessory->setParent(&box);
    column->addSpacing(4);
    column->addWidget(accessory);
  }

  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(column);

  // As an alert stands on a Mac (and GNOME puts the affirmative answer): the
  // first, default button at the right end, each further one to the left of
  // the one before it. Each goes in right after the stretch, so it lands left
  // of those already placed.
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* first = nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* button = new QPushButton(QString::fromStdString(buttons[i]), &box);
    button->setObjectName(QString("button%1").arg(i));
    button->setMinimumWidth(96);
    button->setStyle(&buttonStyle);
    const int response = kFirstButton + static_cast<int>(i);
    QObject::connect(button, &QPushButton::clicked, &box, [&box, response] { box.done(response); });
    row->insertWidget(1, button);
    if (first == nullptr) first = button;
  }
  if (first != nullptr) first->setDefault(true);

  auto* outer = new QVBoxLayout(&box);
  outer->setContentsMargins(20, 20, 20, 16);
  outer->setSpacing(18);
  outer->addLayout(top);
  outer->addLayout(row);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // The boxes are the whole program: bring each one to the front.
  QTimer::singleShot(0, &box, [&box] {
    box.raise();
    box.activateWindow();
  });
  if (accessory != nullptr) accessory->setFocus();
  else if (first != nullptr) first->setFocus();
  KeyboardFocusShown focusShown(box);
  copyWithoutBreakMarks(box);

  const int result = box.exec();

  if (accessory != nullptr) {
    accessory->hide();
    accessory->setParent(nullptr);
  }
  // QDialog answers 0 for Escape and for closing the window; buttons answer
  // from kFirstButton on.
  return result >= kFirstButton ? result : kDismissed;
}

}  // namespace vostrel
