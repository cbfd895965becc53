// The installer's modal box on Qt Widgets: a bold title, a multi-line text
// under it, an optional accessory (the version list) and a row of buttons.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace vostrel {

// The response of the first button; the second answers kFirstButton + 1, and
// so on.
inline constexpr int kFirstButton = 1000;
// The response when the box is ended without a button: Escape, or the window
// closed. It is never a button's response.
inline constexpr int kDismissed = -1000;

// The standard style shows the application's icon (app/icon.h), the
// informational one the information sign.
enum class AlertStyle { standard, informational };

// Makes an accessory list that has an accessible name known to screen
// readers by that name. Needs a QApplication and comes before the first list
// is made: setUpApplication (app/application.h) calls it; alert does too.
void nameAccessoryLists();

// Shows the box modally and waits for the user. The first button is the
// default (Enter presses it) and stands at the right end; the others follow
// it leftwards in array order.
// Returns kFirstButton + the index of the pressed button, or kDismissed.
//
// `accessory` goes between the text and the buttons; it stays the caller's:
// it is handed back, hidden and without a parent, when the box is over, so
// its state (the chosen item) can be read afterwards.
int alert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
          QWidget* accessory = nullptr, AlertStyle style = AlertStyle::informational);
// The same with one button, texts::kShown.okButton (base/texts.h).
int alert(const std::string& title, const std::string& text);

}  // namespace vostrel
