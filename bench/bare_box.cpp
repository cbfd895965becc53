// The floor of the first-box benchmark: a bare Qt program that shows one
// message box with the text of the installer's first box, and nothing else.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMessageBox box;
  box.setText(QString::fromUtf8("Vostrel 插件安装器 0.3.0"));
  box.setInformativeText(QString::fromUtf8(
      "请选择已检测到的Blender版本（默认5.2）。\n仅复制传统addon；需与手机端0.3.0配套。下一步会显示实际路径并请求最终确认。\n"
      "插件最低要求Blender5.2；取消不会修改文件。"));
  box.addButton(QString::fromUtf8("下一步"), QMessageBox::AcceptRole);
  box.addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
  return box.exec();
}
