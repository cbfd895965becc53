// The floor of the first-box benchmark: a bare Qt program that shows one
// message box with the text of the installer's first box, and nothing else.
// The texts come from the installer's own table, so the two boxes always show
// the same words.
#include <QApplication>
#include <QMessageBox>

#include "base/texts.h"
#include "base/version.h"
#include "engine/engine.h"

int main(int argc, char** argv) {
  using namespace vostrel;
  QApplication application(argc, argv);
  QMessageBox box;
  box.setText(QString::fromStdString(texts::kShown.nameAndVersion(kDisplayName, kProductVersion)));
  box.setInformativeText(QString::fromStdString(texts::kShown.choiceText(kMinimumBlenderText, kProductVersion)));
  box.addButton(QString::fromUtf8(texts::kShown.nextButton()), QMessageBox::AcceptRole);
  box.addButton(QString::fromUtf8(texts::kShown.cancelButton()), QMessageBox::RejectRole);
  return box.exec();
}
