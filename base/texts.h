// The user's texts: every message, title, button, label and sentence part the
// installer shows or writes, each stated once, by a name that says what it is
// for. Finding, reviewing or translating them means reading this one file.
//
// A text that takes values (a path, a version, a reason) holds numbered
// placeholders {1}, {2}, ... where they go, in whatever order its language
// needs them; a placeholder may stand more than once. Such a text is a
// Text<N> (base/placeholders.h) and is filled by calling it:
// kNotDirectory(path) => the finished sentence. The build refuses a text whose
// placeholders are not exactly {1} to {N} and a call with the wrong number of
// values. Only the texts written here are ever read for placeholders: a value
// goes in as it stands, so a path that holds "{1}" comes out as "{1}".
//
// Elsewhere, on purpose:
// - the product's display name, VOSTREL_DISPLAY_NAME in the top-level
//   CMakeLists.txt, because the Linux desktop entry and the macOS bundle's
//   Info.plist carry it too; the code reads it as kDisplayName
//   (base/version.h);
// - the desktop entry's own words for the Linux menus
//   (app/resources/vostrel-installer.desktop.in), a file the desktop reads;
// - the self-test's check names and its protocol lines (selftest/), which
//   are for the tests' runner, not for a person: English, never translated,
//   each written once beside the check it names;
// - the tests' own copy of the texts (testsupport/messages.h), which must
//   never read this file: a test that compared the product's text with itself
//   would pass whatever the text said.
//
// Include this only from the product's .cpp files (and the benchmark's bare
// box, which shows the installer's first box); scripts/check_texts.sh holds
// the tree to that and finds any text of the user's written elsewhere.
#pragma once

#include "base/placeholders.h"

namespace vostrel::texts {

// ---------------------------------------------------------------------------
// Failed system calls (SystemError, base/error.h): what was attempted, on
// which item, and the reason (the system's text, strerror, unless noted).
// ---------------------------------------------------------------------------

// {1} what was attempted (an attempt:: phrase), {2} the item, {3} the reason.
inline constexpr Text<3> kFailedOn{"无法{1}“{2}”：{3}"};
// Between two items (a move): {2} the item, {3} where it was to go.
inline constexpr Text<4> kFailedBetween{"无法{1}“{2}”到“{3}”：{4}"};
// On no item (the random source, the clock).
inline constexpr Text<2> kFailed{"无法{1}：{2}"};

// What was attempted: the {1} of the three texts above.
namespace attempt {
// The file-system layer (base/fs.cpp, base/move.cpp).
inline constexpr char kCreateDirectory[] = "创建目录";
inline constexpr char kOpenDirectory[] = "打开目录";
inline constexpr char kMove[] = "移动";
inline constexpr char kRemove[] = "删除";
inline constexpr char kReadFile[] = "读取文件";
inline constexpr char kWriteFile[] = "写入文件";
inline constexpr char kReadAttributes[] = "读取属性";
inline constexpr char kListDirectory[] = "列出目录";
inline constexpr char kSetPermissions[] = "设置权限";
inline constexpr char kCreateLink[] = "创建符号链接";
inline constexpr char kFindHome[] = "确定主目录";
// Identifiers and time stamps (base/ids.cpp), on no item.
inline constexpr char kMakeRandomIdentifier[] = "生成随机标识";
inline constexpr char kBreakDownTime[] = "换算时间";
// The extractor (archive/runner.cpp), on its program's path.
inline constexpr char kStartProgram[] = "启动程序";
inline constexpr char kAwaitProgram[] = "等待程序结束";
// An application's Info.plist (engine/discover.cpp).
inline constexpr char kParsePropertyList[] = "解析属性列表";
// The temporary folder, where the staging directory cannot be made
// (engine/staging.cpp).
inline constexpr char kUseTemporary[] = "使用临时目录";
// The new add-on's move into its place, naming that place (engine/install.cpp).
inline constexpr char kPlaceAddon[] = "安装插件到";
}  // namespace attempt

// Reasons of kFailedOn that are the program's own, not the system's:
// bytes that are no property list at all;
inline constexpr char kNotAPropertyList[] = "内容不是有效的属性列表";
// a temporary folder on a file system that keeps no owner or mode (exFAT,
// FAT), where the staging directory cannot be kept private;
inline constexpr char kTemporaryCannotBePrivate[] = "该目录所在的文件系统无法保持私有权限";
// an add-on place that another installation running at the same time filled
// first.
inline constexpr char kAddonPlacedByAnother[] = "同时进行的另一次安装已先在该位置放入插件";

// ---------------------------------------------------------------------------
// The path guard (base/fs.cpp): {1} the deepest linked component.
// ---------------------------------------------------------------------------
inline constexpr Text<1> kLinkRefused{"路径包含符号链接，已停止：{1}"};

// ---------------------------------------------------------------------------
// The ZIP validator (archive/zip.cpp): one refusal per rule.
// ---------------------------------------------------------------------------
inline constexpr char kZipSizeInvalid[] = "ZIP大小无效";
inline constexpr char kZipEndRecordMissing[] = "ZIP结束记录缺失";
inline constexpr char kZipMultiVolume[] = "不支持多卷ZIP";
inline constexpr char kZipDirectoryInvalid[] = "ZIP目录无效";
inline constexpr char kZipDirectoryDamaged[] = "ZIP目录损坏";
inline constexpr char kZipNameInvalid[] = "ZIP文件名无效";
// {1} the entry's name.
inline constexpr Text<1> kZipUnsafePath{"ZIP包含不安全或非插件路径：{1}"};
inline constexpr char kZipSpecialEntry[] = "ZIP包含重复、加密或特殊文件";
inline constexpr char kZipLocalInvalid[] = "ZIP本地记录无效";
inline constexpr char kZipLocalMismatch[] = "ZIP本地路径不一致";
inline constexpr char kZipIncomplete[] = "ZIP插件文件不完整";
inline constexpr char kZipStructureDamaged[] = "ZIP结构损坏";

// ---------------------------------------------------------------------------
// The extractor (archive/runner.cpp).
// ---------------------------------------------------------------------------
// It ran and failed: {1} its standard error, or kExtractorOutputUnreadable;
// after a signal, kExtractorEndedBySignal and, on a line of its own, what it
// wrote if anything.
inline constexpr Text<1> kExtractionFailed{"系统解压失败：{1}"};
// Its standard error was not UTF-8.
inline constexpr char kExtractorOutputUnreadable[] = "未知错误";
// {1} the signal's name ("SIGXFSZ"), or its number where it has none.
inline constexpr Text<1> kExtractorEndedBySignal{"解压程序被信号 {1} 终止"};

// ---------------------------------------------------------------------------
// The target check (engine/check.cpp).
// ---------------------------------------------------------------------------
// {1} the minimum Blender version.
inline constexpr Text<1> kNotDetected{"目标版本未在本机检测到，或低于{1}；不会创建猜测路径。"};
// {1} the folder on the way that is no directory.
inline constexpr Text<1> kNotDirectory{"目标路径不是目录：{1}"};
inline constexpr char kNotPlainDirectory[] = "vostrel不是普通插件目录，不会覆盖。";
inline constexpr char kUnidentified[] = "已有vostrel无法确认为Vostrel插件；为保护未知内容，已停止。";
// {1} the version's folder.
inline constexpr Text<1> kPathTooLong{"Blender版本目录的路径过长，无法安装：{1}"};
// A user folder, or the folder it would be made in, that belongs to another
// user than the one the installer runs as: {1} its owner, {2} the user the
// installer runs as, {3} the folder, {4} the owner as a shell word for
// sudo -u. A user without a name in the password database is "#" and the
// number, as sudo -u takes it, quoted in {4} so that no shell reads a comment.
inline constexpr Text<4> kOtherUsersFolder{
    "Blender用户目录“{3}”属于用户{1}，而安装器正以用户{2}运行；为免留下该用户无法管理的文件，已停止。"
    "请以该用户身份运行，例如：sudo -u {4} vostrel-installer …"};

// ---------------------------------------------------------------------------
// Discovery: where a version was found, the version list's line for it, and
// the sentence when there is nothing to offer. The Mac layout
// (engine/discover.cpp) and the Linux one (engine/layout-linux.cpp).
// ---------------------------------------------------------------------------
// Where: the user folder that exists, then what is installed, joined by
// kFoundSeparator.
inline constexpr char kFoundSeparator[] = " / ";
// Blender's own user folder, on both systems.
inline constexpr char kFoundUserConfiguration[] = "已有用户配置";
// Mac: the application.
inline constexpr char kFoundApplication[] = "本机Blender.app";
// Linux: the other user folders, then the kinds of installed Blender.
inline constexpr char kFoundFlatpakConfiguration[] = "已有Flatpak用户配置";
inline constexpr char kFoundPortable[] = "便携版Blender";
inline constexpr char kFoundDistributionPackage[] = "发行版软件包Blender";
inline constexpr char kFoundTarball[] = "官方压缩包Blender";
inline constexpr char kFoundSnap[] = "Snap版Blender";
inline constexpr char kFoundFlatpak[] = "Flatpak版Blender";
// {1} where, for a version below the minimum, {2} the minimum Blender version.
inline constexpr Text<2> kFoundBelowMinimum{"{1}（低于插件最低版本{2}）"};
// {1} where, for a version whose user folder is not there yet.
inline constexpr Text<1> kFoundFirstTime{"{1}（首次创建用户插件目录）"};

// {1} the version, {2} where it was found.
inline constexpr Text<2> kTargetLabel{"Blender {1} — {2}"};

// Linux: a place discovery lists but refuses, for its refusal; {1} the
// other user's folder or mount on its way.
inline constexpr Text<1> kPlaceOfAnotherUser{"该位置属于其他用户，不会在其中安装：{1}"};
// The version choice's line for a place it leaves out: {1} the place's
// folder, {2} why (its refusal).
inline constexpr Text<2> kPlaceLeftOut{"未列出{1}：{2}"};

inline constexpr char kNothingFoundMac[] =
    "没有检测到Blender用户配置或/Applications/Blender.app的有效版本。请先正常打开已安装的Blender一次，再运行安装器；本安装器不会安装Blender本体。";
// {1} the minimum Blender version.
inline constexpr Text<1> kNothingFoundLinux{
    "没有检测到Blender：用户配置（$XDG_CONFIG_HOME/blender或~/.config/blender、"
    "Flatpak的~/.var/app/org.blender.Blender、Snap的~/snap/blender）和已安装的Blender（发行版软件包、"
    "PATH中的blender、Snap、Flatpak）中都没有有效版本。请先安装Blender{1}"
    "或更高版本并正常打开一次，再运行安装器；本安装器不会安装Blender本体。"};
// Linux: {1} the minimum Blender version, {2} the versions found, each once,
// joined by kVersionSeparator.
inline constexpr Text<2> kAllBelowMinimum{
    "检测到的Blender版本均低于插件最低版本{1}：{2}。请先安装Blender{1}"
    "或更高版本，再运行安装器；本安装器不会安装Blender本体。"};
inline constexpr char kVersionSeparator[] = "、";

// ---------------------------------------------------------------------------
// The installation (engine/install.cpp, engine/staging.cpp).
// ---------------------------------------------------------------------------
inline constexpr char kPayloadDamaged[] = "内置插件ZIP校验失败，未安装。请重新下载原安装器。";
inline constexpr char kNoTemporaryDirectory[] = "无法访问系统临时目录。";
// {1} the temporary folder.
inline constexpr Text<1> kTemporaryInsideAddon{
    "系统临时目录“{1}”位于要替换的Vostrel插件目录之内，无法在其中解压新插件。请将TMPDIR设为其它目录。"};
// {1} the temporary folder.
inline constexpr Text<1> kStagingReplaced{"临时目录中的暂存目录被替换，已停止：{1}"};
inline constexpr char kStagedFileDamaged[] = "解压后插件文件校验失败。";
// {1} the add-on's folder, moved or replaced by another installation running
// at the same time while this one was about to move it aside.
inline constexpr Text<1> kAddonTakenByAnother{"同时进行的另一次安装已移动或替换了插件“{1}”，本次安装已停止。"};
// {1} the failed removal's sentence (kFailedOn: what could not be removed and
// why), {2} the add-on's folder, where the old add-on is whole again.
inline constexpr Text<2> kOldAddonKept{"{1}。旧插件无法从原位置移走，未被替换，仍完整保留在：{2}"};
// {1} the backup entry that holds the old add-on.
inline constexpr Text<1> kRecoveryFailed{"安装失败且自动恢复失败；原插件仍保存在：{1}。请手动恢复。"};

// ---------------------------------------------------------------------------
// The dialogue (app/dialogue.cpp, app/alert.cpp).
// ---------------------------------------------------------------------------
// Buttons.
inline constexpr char kOkButton[] = "好";
inline constexpr char kNextButton[] = "下一步";
inline constexpr char kCancelButton[] = "取消";
inline constexpr char kConfirmButton[] = "确认安装";

// A refusal before the first box (kNothingFoundMac, kNothingFoundLinux and
// kAllBelowMinimum above are the others).
inline constexpr char kCustomScripts[] =
    "检测到BLENDER_USER_SCRIPTS自定义脚本路径。本安装器仅安装标准用户目录，请使用原插件ZIP在Blender中手动安装，避免装错目录。";
// The same in the Linux layout, where no bundle shows the add-on's ZIP: {1}
// kCustomScripts, {2} where the ZIP is.
inline constexpr Text<2> kCustomScriptsWithZip{"{1}\n原插件ZIP：{2}"};

// The program's name and version: the version choice's title. {1} the display
// name (kDisplayName), {2} the product's version.
inline constexpr Text<2> kNameAndVersion{"{1} {2}"};
// What --version prints, in the form of the GNU coding standards: the
// program's canonical name and version, the copyright line and the licence.
// {1} the product's version, {2} the year and holder (kCopyright).
inline constexpr Text<2> kVersionLines{
    "vostrel-installer {1}\n"
    "Copyright (C) {2}\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n"};
// The version choice: {1} the minimum Blender version, {2} the product's
// version.
inline constexpr Text<2> kChoiceText{
    "请选择已检测到的Blender版本（默认{1}）。\n"
    "仅复制传统addon；需与手机端{2}配套。下一步会显示实际路径并请求最终确认。\n"
    "插件最低要求Blender{1}；取消不会修改文件。"};

// The confirmation: {1} the product's version.
inline constexpr Text<1> kConfirmTitle{"确认安装 Vostrel {1}"};
// {1} the Blender version, {2} the add-on's place, {3} kFirstInstall or
// kBackupPlan, {4} kBlenderRunning or kBlenderMaybeRunning.
inline constexpr Text<4> kConfirmText{
    "目标：Blender {1}\n{2}\n\n{3}\n{4}\n\n"
    "只复制文件，不启用插件、不保存偏好、不修改场景、不申请管理员权限。"};
inline constexpr char kFirstInstall[] = "这是首次安装Vostrel，将创建所需的用户插件目录。";
inline constexpr char kBackupPlan[] = "已有Vostrel将先移到该版本目录的vostrel_backups，保留唯一时间戳备份，不覆盖其它插件。";
inline constexpr char kBlenderRunning[] =
    "检测到Blender正在运行。请先自行保护未保存工程；本程序不会关闭Blender。复制后请正常重启或重新加载插件。";
inline constexpr char kBlenderMaybeRunning[] = "如果Blender已运行，请自行保存工程后正常重启或重载插件。";

inline constexpr char kNoPayload[] = "安装器缺少内置插件ZIP。";

// The end.
inline constexpr char kDoneTitle[] = "插件文件复制完成（尚未启用）";
// {1} the product's version, {2} the add-on's place, {3} kBackupNote when the
// old add-on was backed up, nothing otherwise.
inline constexpr Text<3> kDoneText{
    "版本：{1}\n目标：{2}{3}\n\n"
    "请打开Blender：偏好设置 → 插件，搜索Vostrel并手动启用。若未显示新版本，请保存未保存工程后正常重启Blender或重载插件。\n"
    "需与手机端{1}配套；本包不安装手机端。"};
// {1} the backup entry.
inline constexpr Text<1> kBackupNote{"\n原插件备份：{1}\n恢复时请先退出Blender，再用备份目录替换目标vostrel。"};

inline constexpr char kErrorTitle[] = "未完成安装";

// The command line's uninstallation (engine/uninstall.cpp,
// app/command_line.cpp): the title of its refusals and failures, the place
// that holds no add-on ({1} the add-on's place), and its success, {1} the
// add-on's place and {2} the backup entry that now holds it.
inline constexpr char kRemoveErrorTitle[] = "未完成卸载";
inline constexpr Text<1> kNothingToRemove{"该位置没有Vostrel插件，未做任何更改：{1}"};
inline constexpr char kRemovedTitle[] = "Vostrel插件已移到备份（未删除）";
inline constexpr Text<2> kRemovedText{
    "已移出：{1}\n原插件备份：{2}\n"
    "恢复时请先退出Blender，再把备份目录移回原位置并命名为vostrel。Blender正在运行时，请在其中停用该插件或重启Blender。"};
// Anything the program did not word itself (an allocation that failed, a
// library's own exception).
inline constexpr char kUnexpectedError[] = "发生意外错误，未完成安装。";

// What a screen reader says: the version list's name, and the list as it is
// heard, {1} its name and {2} the chosen line; the information sign's name
// (the application's icon is named kDisplayName).
inline constexpr char kVersionListName[] = "Blender版本";
inline constexpr Text<2> kNamedList{"{1}：{2}"};
inline constexpr char kInformationSignName[] = "信息";

// ---------------------------------------------------------------------------
// The command line (app/command_line.cpp): its usage in Chinese and in
// English, and what is wrong with a command line in both.
// ---------------------------------------------------------------------------
// {1} the product's version, {2} kUsageLayoutsChinese with this system's
// layout, or nothing where the Mac's is the only one.
inline constexpr Text<2> kUsageChinese{
    "用法：vostrel-installer [--layout 布局] [--list | (--install | --uninstall) 版本 [--place 文件夹]]\n"
    "      vostrel-installer --help | --version\n"
    "      vostrel-installer --self-test --fixtures 文件夹\n"
    "不带选项时打开安装对话框。\n"
    "  --list            列出对话框会提供的Blender版本，每行一个，顺序相同：\n"
    "                    版本、installable（可安装）或not-installable（不可安装）、标签、用户目录、\n"
    "                    已有Vostrel的版本（非本插件的vostrel为unknown，没有则为空），\n"
    "                    不可安装时再加原因；用制表符分隔；没有可安装的位置时退出码1\n"
    "  --install 版本    不显示对话框，把Vostrel {1}插件安装到该版本（此命令即为确认）；\n"
    "                    成功时输出完成提示，退出码0；拒绝或失败时输出原因，退出码1；\n"
    "                    安装到该版本第一个可安装的位置（已有的目录在前）\n"
    "  --uninstall 版本  把该版本中已确认的Vostrel插件移到其vostrel_backups中新的备份（从不删除）；\n"
    "                    没有插件或无法确认时输出原因，退出码1\n"
    "  --place 文件夹    与--install或--uninstall同用：只用该位置，写法与--list输出的用户目录相同\n"
    "{2}"
    "  --help            显示本说明\n"
    "  --version         显示版本\n"
    "用法错误（未知选项、缺少参数、版本不是--list所列的“主版本.次版本”形式，如5.2）的退出码为2。\n"};
// {1} this system's layout.
inline constexpr Text<1> kUsageLayoutsChinese{
    "  --layout {1}    按本系统的Blender目录查找（默认）\n"
    "  --layout macos    按macOS的目录查找：~/Library/Application Support/Blender与/Applications/Blender.app\n"};
// The same in English, after a blank line.
inline constexpr Text<2> kUsageEnglish{
    "Usage: vostrel-installer [--layout LAYOUT] [--list | (--install | --uninstall) VERSION [--place FOLDER]]\n"
    "       vostrel-installer --help | --version\n"
    "       vostrel-installer --self-test --fixtures FOLDER\n"
    "Without options it opens the installer dialogue.\n"
    "  --list             list the Blender versions the dialogue would offer, one a line,\n"
    "                     in its order: version, installable or not-installable, label,\n"
    "                     user folder, the Vostrel version already there (unknown for a\n"
    "                     vostrel that is not this add-on, else empty), and the reason when\n"
    "                     not installable; tab-separated; exits 1 when none is installable\n"
    "  --install VERSION  install the Vostrel {1} add-on into that version without a dialogue\n"
    "                     (the command is the consent); prints the completion text and\n"
    "                     exits 0, or the reason and exits 1; it takes the version's\n"
    "                     first installable place (existing folders first)\n"
    "  --uninstall VERSION\n"
    "                     move the identified Vostrel add-on of that version into a new\n"
    "                     entry of its vostrel_backups (never deleted); prints the reason\n"
    "                     and exits 1 when there is none or it cannot be identified\n"
    "  --place FOLDER     with --install or --uninstall: that place only, as --list prints\n"
    "                     its folder\n"
    "{2}"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "A usage error (an unknown option, a missing value, a VERSION not written major.minor\n"
    "as --list prints it, such as 5.2) exits 2.\n"};
inline constexpr Text<1> kUsageLayoutsEnglish{
    "  --layout {1}     look in this system's Blender folders (the default)\n"
    "  --layout macos     look where a Mac keeps them: ~/Library/Application Support/Blender\n"
    "                     and /Applications/Blender.app\n"};

// {1} the Chinese, {2} the English of one of the pairs below.
inline constexpr Text<2> kUsageErrorLines{
    "vostrel-installer: {1}。运行 vostrel-installer --help 查看用法。\n"
    "vostrel-installer: {2}; run vostrel-installer --help for the usage.\n"};
// {1} the option.
inline constexpr Text<1> kMissingValue{"选项{1}缺少参数"};
inline constexpr Text<1> kMissingValueEnglish{"option {1} needs a value"};
// {1} the argument.
inline constexpr Text<1> kNotCombinable{"“{1}”不能与其它操作同时使用"};
inline constexpr Text<1> kNotCombinableEnglish{"\"{1}\" cannot be combined with another action"};
// {1} the name given, {2} the known names, joined by ", ".
inline constexpr Text<2> kUnknownLayout{"未知布局“{1}”（可用：{2}）"};
inline constexpr Text<2> kUnknownLayoutEnglish{"unknown layout \"{1}\" (known: {2})"};
// {1} the argument.
inline constexpr Text<1> kUnknownOption{"未知选项“{1}”"};
inline constexpr Text<1> kUnknownOptionEnglish{"unknown option \"{1}\""};
// A version not written major.minor: {1} as given, {2} the same version so
// written, when it can be read as one ("5.2.0" => "5.2").
inline constexpr Text<2> kVersionForm{"版本“{1}”应写成“{2}”（主版本.次版本）"};
inline constexpr Text<2> kVersionFormEnglish{"version \"{1}\" must be written \"{2}\" (major.minor)"};
// ... and when it cannot: {2} an example (the minimum Blender version).
inline constexpr Text<2> kVersionNoForm{"版本“{1}”不是“主版本.次版本”的形式，例如“{2}”"};
inline constexpr Text<2> kVersionNoFormEnglish{"version \"{1}\" is not of the form major.minor, such as \"{2}\""};
inline constexpr char kPlaceWithoutInstall[] = "选项--place只能与--install或--uninstall同用";
inline constexpr char kPlaceWithoutInstallEnglish[] = "option --place goes with --install or --uninstall only";

// ---------------------------------------------------------------------------
// No display to show a box on (app/display-linux.cpp, app/display-macos.cpp):
// one line on standard error, in both languages, for whoever started the
// program from a terminal or reads a log. {1} what works without a window,
// in Chinese (after "；"), or nothing; {2} the system's reason, one of the
// two below; {3} what works without a window, in English.
// ---------------------------------------------------------------------------
inline constexpr Text<3> kNoDisplay{
    "vostrel-installer: 没有可用的图形显示，无法打开安装器窗口{1} (no display: {2}; {3})\n"};
inline constexpr char kNoDisplayReasonLinux[] = "DISPLAY or WAYLAND_DISPLAY is unset or cannot be reached";
inline constexpr char kNoDisplayReasonMac[] = "the window server cannot be reached";
// Linux: the command line that installs without a window.
inline constexpr char kNoDisplayInsteadLinuxChinese[] = "；不用窗口时可用 --list 和 --install 版本";
inline constexpr char kNoDisplayInsteadLinux[] =
    "without a window use --list and --install VERSION, or --self-test for the unattended mode";
inline constexpr char kNoDisplayInsteadMac[] = "use --self-test for the unattended mode";

}  // namespace vostrel::texts
