// The texts the user sees, written out once for every test, character for
// character. They are deliberately not taken from the product's own
// constants: a test that compared the product's text with itself would pass
// whatever the text said, and a changed sentence must fail a test.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

namespace vostrel::testing::texts {

// Refusals of the target (the target check and the path guard).
inline constexpr const char* kNotDetected = "目标版本未在本机检测到，或低于5.2；不会创建猜测路径。";
inline constexpr const char* kNotDirectory = "目标路径不是目录：";  // + the path
inline constexpr const char* kNotPlain = "vostrel不是普通插件目录，不会覆盖。";
inline constexpr const char* kUnidentified = "已有vostrel无法确认为Vostrel插件；为保护未知内容，已停止。";
inline constexpr const char* kLink = "路径包含符号链接，已停止：";  // + the path of the link

// Refusals of the payload and failures of the installation.
inline constexpr const char* kSizeInvalid = "ZIP大小无效";
inline constexpr const char* kEndRecordMissing = "ZIP结束记录缺失";
inline constexpr const char* kPayloadDamaged = "内置插件ZIP校验失败，未安装。请重新下载原安装器。";
inline constexpr const char* kNoTemporaryDirectory = "无法访问系统临时目录。";
inline constexpr const char* kExtractionFailed = "系统解压失败：";  // + the extractor's standard error
// What follows kExtractionFailed when a signal ended the extractor, the
// signal by its name ("SIGXFSZ"); after a newline what it wrote, if anything.
inline std::string endedBySignal(const std::string& name) { return "解压程序被信号 " + name + " 终止"; }
// The add-on's place, empty when the installation looked, filled meanwhile
// by another installation that finished first.
inline std::string placeTakenByAnother(const std::filesystem::path& addon) {
  return "无法安装插件到“" + addon.string() + "”：同时进行的另一次安装已先在该位置放入插件";
}
// The add-on that an installation was about to move aside was moved or
// replaced meanwhile by another installation running at the same time.
inline std::string addonTakenByAnother(const std::filesystem::path& addon) {
  return "同时进行的另一次安装已移动或替换了插件“" + addon.string() + "”，本次安装已停止。";
}
// The old add-on could not be emptied out of its place: `failed` is the
// removal's own sentence (what could not be removed and why); the old add-on
// is whole in its place again.
inline std::string oldAddonKept(const std::string& failed, const std::filesystem::path& addon) {
  return failed + "。旧插件无法从原位置移走，未被替换，仍完整保留在：" + addon.string();
}
inline constexpr const char* kStagedFileDamaged = "解压后插件文件校验失败。";
inline constexpr const char* kRecoveryFailed = "安装失败且自动恢复失败；原插件仍保存在：";  // + the backup entry
inline constexpr const char* kRecoverByHand = "。请手动恢复。";

// The temporary folder and the staging directory in it, and a version folder
// too deep for its backups.
inline std::string useTemporary(const std::filesystem::path& temporary, int code) {
  return "无法使用临时目录“" + temporary.string() + "”：" + std::strerror(code);
}
// A temporary folder whose file system keeps no owner or mode (exFAT, FAT).
inline std::string temporaryNotPrivate(const std::filesystem::path& temporary) {
  return "无法使用临时目录“" + temporary.string() + "”：该目录所在的文件系统无法保持私有权限";
}
inline std::string temporaryInsideAddon(const std::filesystem::path& temporary) {
  return "系统临时目录“" + temporary.string() +
         "”位于要替换的Vostrel插件目录之内，无法在其中解压新插件。请将TMPDIR设为其它目录。";
}
inline constexpr const char* kStagingReplaced = "临时目录中的暂存目录被替换，已停止：";  // + the temporary folder
inline constexpr const char* kPathTooLong = "Blender版本目录的路径过长，无法安装：";  // + the version folder

// An Info.plist that is no property list at all.
inline std::string notAPropertyList(const std::filesystem::path& plist) {
  return "无法解析属性列表“" + plist.string() + "”：内容不是有效的属性列表";
}

// Where discovery found a version: the source of a Target.
inline constexpr const char* kUser = "已有用户配置";
inline constexpr const char* kUserBelow = "已有用户配置（低于插件最低版本5.2）";
inline constexpr const char* kBoth = "已有用户配置 / 本机Blender.app";
inline constexpr const char* kApp = "本机Blender.app（首次创建用户插件目录）";

// The same on Linux: a user folder of each kind, then each kind of installed
// Blender, joined by " / ", with one of the two endings.
inline constexpr const char* kFlatpakUser = "已有Flatpak用户配置";
inline constexpr const char* kPortable = "便携版Blender";
inline constexpr const char* kDistribution = "发行版软件包Blender";
inline constexpr const char* kTarball = "官方压缩包Blender";
inline constexpr const char* kSnapInstalled = "Snap版Blender";
inline constexpr const char* kFlatpakInstalled = "Flatpak版Blender";
inline constexpr const char* kFirstTime = "（首次创建用户插件目录）";
inline constexpr const char* kBelowSuffix = "（低于插件最低版本5.2）";
inline constexpr const char* kDistributionFirst = "发行版软件包Blender（首次创建用户插件目录）";

// A place the Linux layout lists but refuses: another user's folder or
// mount on its way (+ its path); and the version choice's line for it.
inline constexpr const char* kPlaceOfAnotherUser = "该位置属于其他用户，不会在其中安装：";
inline std::string placeLeftOut(const std::filesystem::path& folder, const std::string& why) {
  return "未列出" + folder.string() + "：" + why;
}

// What the Linux layout says when it offers nothing to install into.
inline constexpr const char* kNothingFoundLinux =
    "没有检测到Blender：用户配置（$XDG_CONFIG_HOME/blender或~/.config/blender、Flatpak的~/.var/app/org.blender.Blender、"
    "Snap的~/snap/blender）和已安装的Blender（发行版软件包、PATH中的blender、Snap、Flatpak）中都没有有效版本。"
    "请先安装Blender5.2或更高版本并正常打开一次，再运行安装器；本安装器不会安装Blender本体。";
inline std::string allBelowMinimum(const std::string& versions) {
  return "检测到的Blender版本均低于插件最低版本5.2：" + versions +
         "。请先安装Blender5.2或更高版本，再运行安装器；本安装器不会安装Blender本体。";
}

// The installer dialogue: titles, texts and the pieces they are made of.
inline constexpr const char* kCustomScripts =
    "检测到BLENDER_USER_SCRIPTS自定义脚本路径。本安装器仅安装标准用户目录，请使用原插件ZIP在Blender中手动安装，避免装错目录。";
inline constexpr const char* kNothingFound =
    "没有检测到Blender用户配置或/Applications/Blender.app的有效版本。请先正常打开已安装的Blender一次，再运行安装器；本安装器不会安装Blender本体。";
inline constexpr const char* kChoiceTitle = "Vostrel 插件安装器 0.3.0";
inline constexpr const char* kChoiceText =
    "请选择已检测到的Blender版本（默认5.2）。\n仅复制传统addon；需与手机端0.3.0配套。下一步会显示实际路径并请求最终确认。\n插件最低要求Blender5.2；取消不会修改文件。";
inline constexpr const char* kRunning =
    "\n检测到Blender正在运行。请先自行保护未保存工程；本程序不会关闭Blender。复制后请正常重启或重新加载插件。";
inline constexpr const char* kMaybeRunning = "\n如果Blender已运行，请自行保存工程后正常重启或重载插件。";
inline constexpr const char* kFirstInstall = "这是首次安装Vostrel，将创建所需的用户插件目录。";
inline constexpr const char* kBackupPlan = "已有Vostrel将先移到该版本目录的vostrel_backups，保留唯一时间戳备份，不覆盖其它插件。";
inline constexpr const char* kCopyOnly = "\n\n只复制文件，不启用插件、不保存偏好、不修改场景、不申请管理员权限。";
inline constexpr const char* kConfirmTitle = "确认安装 Vostrel 0.3.0";
inline constexpr const char* kNoPayload = "安装器缺少内置插件ZIP。";
inline constexpr const char* kDoneTitle = "插件文件复制完成（尚未启用）";
inline constexpr const char* kDoneAdvice =
    "\n\n请打开Blender：偏好设置 → 插件，搜索Vostrel并手动启用。若未显示新版本，请保存未保存工程后正常重启Blender或重载插件。\n需与手机端0.3.0配套；本包不安装手机端。";
inline constexpr const char* kErrorTitle = "未完成安装";

// The one line on standard error when no window can be shown (Linux).
inline constexpr const char* kNoDisplayLine =
    "vostrel-installer: 没有可用的图形显示，无法打开安装器窗口；不用窗口时可用 --list 和 --install 版本 "
    "(no display: DISPLAY or WAYLAND_DISPLAY is unset or cannot be reached; without a window use --list and "
    "--install VERSION, or --self-test for the unattended mode)\n";

// The Linux layout's BLENDER_USER_SCRIPTS refusal adds where the add-on's
// own ZIP is.
inline std::string customScriptsWithZip(const std::filesystem::path& zip) {
  return std::string(kCustomScripts) + "\n原插件ZIP：" + zip.string();
}

// A Blender user folder of another user's: its owner, the user the
// installer runs as, the folder; an owner without a name is "#" and the
// number, quoted for the shell in the sudo command.
inline std::string otherUsersFolder(const std::string& owner, const std::string& self,
                                    const std::filesystem::path& folder) {
  const std::string word = owner.starts_with('#') ? "'" + owner + "'" : owner;
  return "Blender用户目录“" + folder.string() + "”属于用户" + owner + "，而安装器正以用户" + self +
         "运行；为免留下该用户无法管理的文件，已停止。请以该用户身份运行，例如：sudo -u " + word +
         " vostrel-installer …";
}

// The command line's uninstallation.
inline constexpr const char* kRemoveErrorTitle = "未完成卸载";
inline constexpr const char* kRemovedTitle = "Vostrel插件已移到备份（未删除）";
inline std::string removedText(const std::filesystem::path& addon, const std::filesystem::path& entry) {
  return "已移出：" + addon.string() + "\n原插件备份：" + entry.string() +
         "\n恢复时请先退出Blender，再把备份目录移回原位置并命名为vostrel。Blender正在运行时，请在其中停用该插件或重启Blender。";
}
inline std::string nothingToRemove(const std::filesystem::path& addon) {
  return "该位置没有Vostrel插件，未做任何更改：" + addon.string();
}

}  // namespace vostrel::testing::texts
