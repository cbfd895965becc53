// Test helper: plays the user in front of the installer's boxes. It watches
// for each modal box as it appears, records what it shows and answers it.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vostrel::testing {

// One answer to one box.
struct Answer {
  enum class Kind { press, enter, escape, close };
  Kind kind = Kind::press;
  int button = 0;                // for press: the index of the button
  std::optional<int> choose;     // an item to pick in the version list first
  std::optional<std::filesystem::path> screenshot;  // save the box as PNG first

  static Answer press(int index) { return {Kind::press, index, std::nullopt, std::nullopt}; }
  static Answer enter() { return {Kind::enter, 0, std::nullopt, std::nullopt}; }
  static Answer escape() { return {Kind::escape, 0, std::nullopt, std::nullopt}; }
  static Answer close() { return {Kind::close, 0, std::nullopt, std::nullopt}; }
  Answer& picking(int item) {
    choose = item;
    return *this;
  }
  Answer& savingTo(std::filesystem::path file) {
    screenshot = std::move(file);
    return *this;
  }
};

// What one box showed.
struct SeenBox {
  std::string windowTitle;
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  std::string defaultButton;
  std::vector<std::string> items;  // the version list, when the box has one
  int selected = -1;               // the list's selection when the box appeared
  int listWidth = 0;
  int listHeight = 0;
};

// Answers boxes in order while it lives. A box beyond the given answers is
// recorded and dismissed with Escape, so a wrong flow ends instead of hanging.
class BoxDriver {
public:
  explicit BoxDriver(std::vector<Answer> answers);
  ~BoxDriver();
  BoxDriver(const BoxDriver&) = delete;
  BoxDriver& operator=(const BoxDriver&) = delete;

  const std::vector<SeenBox>& seen() const { return seen_; }

private:
  void poll();

  std::vector<Answer> answers_;
  std::vector<SeenBox> seen_;
  QPointer<QWidget> current_;
  QTimer timer_;
};

// The application object every Qt test shares, made on first use; it picks
// Qt's offscreen platform unless VOSTREL_TEST_DISPLAY asks for the real one.
void ensureApplication();

}  // namespace vostrel::testing
