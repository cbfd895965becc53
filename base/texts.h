// The user's texts: every message, title, button, label and sentence the
// installer shows or writes, as one catalogue per language. Finding, reviewing
// or translating them means reading this one file.
//
// A Catalogue has one member per text, named for what it is for, and no
// member has a default: a catalogue that leaves one out does not compile, so
// a language cannot miss a sentence unnoticed. Adding a language is adding
// one more instance of it. kChinese is the only one; the program reads the
// catalogue it shows through kShown.
//
// A text that takes values (a path, a version, a reason) holds numbered
// placeholders {1}, {2}, ... where they go, in whatever order its language
// needs them; a placeholder may stand more than once. Every text is a Text<N>
// (base/placeholders.h), N its number of values, and is filled by calling it:
// kShown.notDirectory(path) => the finished sentence, kShown.okButton() =>
// the button's word. The build refuses a text whose placeholders are not
// exactly {1} to {N} and a call with the wrong number of values. Only the
// texts written here are ever read for placeholders: a value goes in as it
// stands, so a path that holds "{1}" comes out as "{1}".
//
// A sentence is always whole: what failed is chosen by naming its own
// sentence (cannotCreateDirectory), never spliced from a verb: another
// language need not put its verb where Chinese puts it, nor inflect it alike.
//
// Elsewhere, on purpose:
// - the English that the command line and the no-display line print beside
//   the user's language (EnglishBeside, below): it is there for a script's
//   log and for a reader who does not read the catalogue's language, whatever
//   that language is, so it is no translation of it and a new language leaves
//   it as it is;
// - the product's display name, VOSTREL_DISPLAY_NAME in the top-level
//   CMakeLists.txt, because the Linux desktop entry and the macOS bundle's
//   Info.plist carry it too; the code reads it as kDisplayName
//   (base/version.h);
// - the desktop entry's own words for the Linux menus
//   (app/resources/vostrel-installer.desktop.in), a file the desktop reads;
// - the self-test's check names and its protocol lines (selftest/), which
//   are for the tests' runner, not for a person: English, never translated,
//   each written once beside the check it names.
//
// The tests read the texts from here. What holds the words themselves is
// their rendering test (base/texts_test.cpp), which renders every member with
// fixed values and compares the bytes with the tests' own copy
// (testsupport/messages.h); scripts/check_texts.py finds any text of the
// user's written elsewhere.
#pragma once

#include "base/placeholders.h"

namespace vostrel::texts {

struct Catalogue {
  // -------------------------------------------------------------------------
  // Failed system calls (SystemError, base/error.h): each operation's own
  // sentence, {1} the item it was applied to and {2} the reason (the
  // system's text, strerror, unless noted).
  // -------------------------------------------------------------------------
  // The file-system layer (base/fs.cpp, base/move.cpp).
  Text<2> cannotCreateDirectory;
  Text<2> cannotOpenDirectory;
  // A move that failed before it had a destination (a fault planted on the
  // item); {1} the item.
  Text<2> cannotMove;
  // A move between two items: {1} the item, {2} where it was to go, {3} the
  // reason.
  Text<3> cannotMoveTo;
  Text<2> cannotRemove;
  Text<2> cannotReadFile;
  Text<2> cannotWriteFile;
  Text<2> cannotReadAttributes;
  Text<2> cannotListDirectory;
  Text<2> cannotSetPermissions;
  Text<2> cannotCreateLink;
  // {1} "~", the home that could not be found.
  Text<2> cannotFindHome;
  // Identifiers and time stamps (base/ids.cpp), on no item: {1} the reason.
  Text<1> cannotMakeRandomIdentifier;
  Text<1> cannotBreakDownTime;
  // The extractor (archive/runner.cpp), on its program's path.
  Text<2> cannotStartProgram;
  Text<2> cannotAwaitProgram;
  // An application's Info.plist (engine/discover.cpp).
  Text<2> cannotParsePropertyList;
  // The temporary folder, where the staging directory cannot be made
  // (engine/staging.cpp).
  Text<2> cannotUseTemporary;
  // The new add-on's move into its place, naming that place
  // (engine/install.cpp).
  Text<2> cannotPlaceAddon;

  // Reasons of the sentences above that are the program's own, not the
  // system's: bytes that are no property list at all;
  Text<0> notAPropertyList;
  // a temporary folder on a file system that keeps no owner or mode (exFAT,
  // FAT), where the staging directory cannot be kept private;
  Text<0> temporaryCannotBePrivate;
  // an add-on place that another installation running at the same time
  // filled first.
  Text<0> addonPlacedByAnother;

  // -------------------------------------------------------------------------
  // The path guard (base/fs.cpp): {1} the deepest linked component.
  // -------------------------------------------------------------------------
  Text<1> linkRefused;

  // -------------------------------------------------------------------------
  // The ZIP validator (archive/zip.cpp): one refusal per rule.
  // -------------------------------------------------------------------------
  Text<0> zipSizeInvalid;
  Text<0> zipEndRecordMissing;
  Text<0> zipMultiVolume;
  Text<0> zipDirectoryInvalid;
  Text<0> zipDirectoryDamaged;
  Text<0> zipNameInvalid;
  // {1} the entry's name.
  Text<1> zipUnsafePath;
  Text<0> zipSpecialEntry;
  Text<0> zipLocalInvalid;
  Text<0> zipLocalMismatch;
  Text<0> zipIncomplete;
  Text<0> zipStructureDamaged;

  // -------------------------------------------------------------------------
  // The extractor (archive/runner.cpp).
  // -------------------------------------------------------------------------
  // It ran and failed: {1} its standard error, or extractorOutputUnreadable;
  // after a signal, extractorEndedBySignal and, on a line of its own, what it
  // wrote if anything.
  Text<1> extractionFailed;
  // Its standard error was not UTF-8.
  Text<0> extractorOutputUnreadable;
  // {1} the signal's name ("SIGXFSZ"), or its number where it has none.
  Text<1> extractorEndedBySignal;

  // -------------------------------------------------------------------------
  // The target check (engine/check.cpp).
  // -------------------------------------------------------------------------
  // {1} the minimum Blender version.
  Text<1> notDetected;
  // {1} the folder on the way that is no directory.
  Text<1> notDirectory;
  Text<0> notPlainDirectory;
  Text<0> unidentified;
  // {1} the version's folder.
  Text<1> pathTooLong;
  // A user folder, or the folder it would be made in, that belongs to
  // another user than the one the installer runs as: {1} its owner, {2} the
  // user the installer runs as, {3} the folder, {4} the owner as a shell word
  // for sudo -u. A user without a name in the password database is "#" and
  // the number, as sudo -u takes it, quoted in {4} so that no shell reads a
  // comment.
  Text<4> otherUsersFolder;

  // -------------------------------------------------------------------------
  // Discovery: where a version was found, the version list's line for it,
  // and the sentence when there is nothing to offer. The Mac layout
  // (engine/discover.cpp) and the Linux one (engine/layout-linux.cpp).
  // -------------------------------------------------------------------------
  // Where: the user folder that exists, then what is installed, joined by
  // foundSeparator.
  Text<0> foundSeparator;
  // Blender's own user folder, on both systems.
  Text<0> foundUserConfiguration;
  // Mac: the application.
  Text<0> foundApplication;
  // Linux: the other user folders, then the kinds of installed Blender.
  Text<0> foundFlatpakConfiguration;
  Text<0> foundPortable;
  Text<0> foundDistributionPackage;
  Text<0> foundTarball;
  Text<0> foundSnap;
  Text<0> foundFlatpak;
  // {1} where, for a version below the minimum, {2} the minimum Blender
  // version.
  Text<2> foundBelowMinimum;
  // {1} where, for a version whose user folder is not there yet.
  Text<1> foundFirstTime;

  // {1} the version, {2} where it was found.
  Text<2> targetLabel;

  // Linux: a place discovery lists but refuses, for its refusal; {1} the
  // other user's folder or mount on its way.
  Text<1> placeOfAnotherUser;
  // The version choice's line for a place it leaves out: {1} the place's
  // folder, {2} why (its refusal).
  Text<2> placeLeftOut;

  Text<0> nothingFoundMac;
  // {1} the minimum Blender version.
  Text<1> nothingFoundLinux;
  // Linux: {1} the minimum Blender version, {2} the versions found, each
  // once, joined by versionSeparator.
  Text<2> allBelowMinimum;
  Text<0> versionSeparator;

  // -------------------------------------------------------------------------
  // The installation (engine/install.cpp, engine/staging.cpp).
  // -------------------------------------------------------------------------
  Text<0> payloadDamaged;
  Text<0> noTemporaryDirectory;
  // {1} the temporary folder.
  Text<1> temporaryInsideAddon;
  // {1} the temporary folder.
  Text<1> stagingReplaced;
  Text<0> stagedFileDamaged;
  // {1} the add-on's folder, moved or replaced by another installation
  // running at the same time while this one was about to move it aside.
  Text<1> addonTakenByAnother;
  // {1} the failed removal's sentence (cannotRemove: what could not be
  // removed and why), {2} the add-on's folder, where the old add-on is whole
  // again.
  Text<2> oldAddonKept;
  // {1} the backup entry that holds the old add-on.
  Text<1> recoveryFailed;

  // -------------------------------------------------------------------------
  // The dialogue (app/dialogue.cpp, app/alert.cpp).
  // -------------------------------------------------------------------------
  // Buttons.
  Text<0> okButton;
  Text<0> nextButton;
  Text<0> cancelButton;
  Text<0> confirmButton;

  // A refusal before the first box (nothingFoundMac, nothingFoundLinux and
  // allBelowMinimum above are the others).
  Text<0> customScripts;
  // The same in the Linux layout, where no bundle shows the add-on's ZIP:
  // {1} customScripts, {2} where the ZIP is.
  Text<2> customScriptsWithZip;

  // The program's name and version: the version choice's title. {1} the
  // display name (kDisplayName), {2} the product's version.
  Text<2> nameAndVersion;
  // What --version prints, in the form of the GNU coding standards: the
  // program's canonical name and version, the copyright line and the
  // licence. {1} the product's version, {2} the year and holder (kCopyright).
  Text<2> versionLines;
  // The version choice: {1} the minimum Blender version, {2} the product's
  // version.
  Text<2> choiceText;

  // The confirmation: {1} the product's version.
  Text<1> confirmTitle;
  // {1} the Blender version, {2} the add-on's place, {3} firstInstall or
  // backupPlan, {4} blenderRunning or blenderMaybeRunning.
  Text<4> confirmText;
  Text<0> firstInstall;
  Text<0> backupPlan;
  Text<0> blenderRunning;
  Text<0> blenderMaybeRunning;

  Text<0> noPayload;

  // The end.
  Text<0> doneTitle;
  // {1} the product's version, {2} the add-on's place, {3} backupNote when
  // the old add-on was backed up, nothing otherwise.
  Text<3> doneText;
  // {1} the backup entry.
  Text<1> backupNote;

  Text<0> errorTitle;

  // The command line's uninstallation (engine/uninstall.cpp,
  // app/command_line.cpp): the title of its refusals and failures, the place
  // that holds no add-on ({1} the add-on's place), and its success, {1} the
  // add-on's place and {2} the backup entry that now holds it.
  Text<0> removeErrorTitle;
  Text<1> nothingToRemove;
  Text<0> removedTitle;
  Text<2> removedText;
  // Anything the program did not word itself (an allocation that failed, a
  // library's own exception).
  Text<0> unexpectedError;

  // What a screen reader says: the version list's name, and the list as it
  // is heard, {1} its name and {2} the chosen line; the information sign's
  // name (the application's icon is named kDisplayName).
  Text<0> versionListName;
  Text<2> namedList;
  Text<0> informationSignName;

  // -------------------------------------------------------------------------
  // The command line (app/command_line.cpp): its usage and what is wrong
  // with a command line, each followed by the same in EnglishBeside.
  // -------------------------------------------------------------------------
  // {1} the product's version, {2} usageLayouts with this system's layout,
  // or nothing where the Mac's is the only one.
  Text<2> usage;
  // {1} this system's layout.
  Text<1> usageLayouts;
  // The first line of a usage error: {1} one of the sentences below.
  Text<1> usageError;
  // {1} the option.
  Text<1> missingValue;
  // {1} the argument.
  Text<1> notCombinable;
  // {1} the name given, {2} the known names, joined by ", ".
  Text<2> unknownLayout;
  // {1} the argument.
  Text<1> unknownOption;
  // A version not written major.minor: {1} as given, {2} the same version
  // so written, when it can be read as one ("5.2.0" => "5.2").
  Text<2> versionForm;
  // ... and when it cannot: {2} an example (the minimum Blender version).
  Text<2> versionNoForm;
  Text<0> placeWithoutInstall;

  // -------------------------------------------------------------------------
  // No display to show a box on (app/display-linux.cpp,
  // app/display-macos.cpp): one line on standard error, for whoever started
  // the program from a terminal or reads a log, ended by EnglishBeside's
  // noDisplay. {1} what works without a window (noDisplayInsteadLinux), or
  // nothing.
  // -------------------------------------------------------------------------
  Text<1> noDisplay;
  // Linux: the command line that installs without a window.
  Text<0> noDisplayInsteadLinux;
};

inline constexpr Catalogue kChinese{
    .cannotCreateDirectory = "无法创建目录“{1}”：{2}",
    .cannotOpenDirectory = "无法打开目录“{1}”：{2}",
    .cannotMove = "无法移动“{1}”：{2}",
    .cannotMoveTo = "无法移动“{1}”到“{2}”：{3}",
    .cannotRemove = "无法删除“{1}”：{2}",
    .cannotReadFile = "无法读取文件“{1}”：{2}",
    .cannotWriteFile = "无法写入文件“{1}”：{2}",
    .cannotReadAttributes = "无法读取属性“{1}”：{2}",
    .cannotListDirectory = "无法列出目录“{1}”：{2}",
    .cannotSetPermissions = "无法设置权限“{1}”：{2}",
    .cannotCreateLink = "无法创建符号链接“{1}”：{2}",
    .cannotFindHome = "无法确定主目录“{1}”：{2}",
    .cannotMakeRandomIdentifier = "无法生成随机标识：{1}",
    .cannotBreakDownTime = "无法换算时间：{1}",
    .cannotStartProgram = "无法启动程序“{1}”：{2}",
    .cannotAwaitProgram = "无法等待程序结束“{1}”：{2}",
    .cannotParsePropertyList = "无法解析属性列表“{1}”：{2}",
    .cannotUseTemporary = "无法使用临时目录“{1}”：{2}",
    .cannotPlaceAddon = "无法安装插件到“{1}”：{2}",
    .notAPropertyList = "内容不是有效的属性列表",
    .temporaryCannotBePrivate = "该目录所在的文件系统无法保持私有权限",
    .addonPlacedByAnother = "同时进行的另一次安装已先在该位置放入插件",

    .linkRefused = "路径包含符号链接，已停止：{1}",

    .zipSizeInvalid = "ZIP大小无效",
    .zipEndRecordMissing = "ZIP结束记录缺失",
    .zipMultiVolume = "不支持多卷ZIP",
    .zipDirectoryInvalid = "ZIP目录无效",
    .zipDirectoryDamaged = "ZIP目录损坏",
    .zipNameInvalid = "ZIP文件名无效",
    .zipUnsafePath = "ZIP包含不安全或非插件路径：{1}",
    .zipSpecialEntry = "ZIP包含重复、加密或特殊文件",
    .zipLocalInvalid = "ZIP本地记录无效",
    .zipLocalMismatch = "ZIP本地路径不一致",
    .zipIncomplete = "ZIP插件文件不完整",
    .zipStructureDamaged = "ZIP结构损坏",

    .extractionFailed = "系统解压失败：{1}",
    .extractorOutputUnreadable = "未知错误",
    .extractorEndedBySignal = "解压程序被信号 {1} 终止",

    .notDetected = "目标版本未在本机检测到，或低于{1}；不会创建猜测路径。",
    .notDirectory = "目标路径不是目录：{1}",
    .notPlainDirectory = "vostrel不是普通插件目录，不会覆盖。",
    .unidentified = "已有vostrel无法确认为Vostrel插件；为保护未知内容，已停止。",
    .pathTooLong = "Blender版本目录的路径过长，无法安装：{1}",
    .otherUsersFolder =
        "Blender用户目录“{3}”属于用户{1}，而安装器正以用户{2}运行；为免留下该用户无法管理的文件，已停止。"
        "请以该用户身份运行，例如：sudo -u {4} vostrel-installer …",

    .foundSeparator = " / ",
    .foundUserConfiguration = "已有用户配置",
    .foundApplication = "本机Blender.app",
    .foundFlatpakConfiguration = "已有Flatpak用户配置",
    .foundPortable = "便携版Blender",
    .foundDistributionPackage = "发行版软件包Blender",
    .foundTarball = "官方压缩包Blender",
    .foundSnap = "Snap版Blender",
    .foundFlatpak = "Flatpak版Blender",
    .foundBelowMinimum = "{1}（低于插件最低版本{2}）",
    .foundFirstTime = "{1}（首次创建用户插件目录）",
    .targetLabel = "Blender {1} — {2}",
    .placeOfAnotherUser = "该位置属于其他用户，不会在其中安装：{1}",
    .placeLeftOut = "未列出{1}：{2}",
    .nothingFoundMac = "没有检测到Blender用户配置或/Applications/Blender.app的有效版本。请先正常打开已安装的Blender一次，再运行安装器；本安装器不会安装Blender本体。",
    .nothingFoundLinux =
        "没有检测到Blender：用户配置（$XDG_CONFIG_HOME/blender或~/.config/blender、"
        "Flatpak的~/.var/app/org.blender.Blender、Snap的~/snap/blender）和已安装的Blender（发行版软件包、"
        "PATH中的blender、Snap、Flatpak）中都没有有效版本。请先安装Blender{1}"
        "或更高版本并正常打开一次，再运行安装器；本安装器不会安装Blender本体。",
    .allBelowMinimum =
        "检测到的Blender版本均低于插件最低版本{1}：{2}。请先安装Blender{1}"
        "或更高版本，再运行安装器；本安装器不会安装Blender本体。",
    .versionSeparator = "、",

    .payloadDamaged = "内置插件ZIP校验失败，未安装。请重新下载原安装器。",
    .noTemporaryDirectory = "无法访问系统临时目录。",
    .temporaryInsideAddon = "系统临时目录“{1}”位于要替换的Vostrel插件目录之内，无法在其中解压新插件。请将TMPDIR设为其它目录。",
    .stagingReplaced = "临时目录中的暂存目录被替换，已停止：{1}",
    .stagedFileDamaged = "解压后插件文件校验失败。",
    .addonTakenByAnother = "同时进行的另一次安装已移动或替换了插件“{1}”，本次安装已停止。",
    .oldAddonKept = "{1}。旧插件无法从原位置移走，未被替换，仍完整保留在：{2}",
    .recoveryFailed = "安装失败且自动恢复失败；原插件仍保存在：{1}。请手动恢复。",

    .okButton = "好",
    .nextButton = "下一步",
    .cancelButton = "取消",
    .confirmButton = "确认安装",
    .customScripts = "检测到BLENDER_USER_SCRIPTS自定义脚本路径。本安装器仅安装标准用户目录，请使用原插件ZIP在Blender中手动安装，避免装错目录。",
    .customScriptsWithZip = "{1}\n原插件ZIP：{2}",
    .nameAndVersion = "{1} {2}",
    .versionLines =
        "vostrel-installer {1}\n"
        "Copyright (C) {2}\n"
        "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
    .choiceText =
        "请选择已检测到的Blender版本（默认{1}）。\n"
        "仅复制传统addon；需与手机端{2}配套。下一步会显示实际路径并请求最终确认。\n"
        "插件最低要求Blender{1}；取消不会修改文件。",
    .confirmTitle = "确认安装 Vostrel {1}",
    .confirmText =
        "目标：Blender {1}\n{2}\n\n{3}\n{4}\n\n"
        "只复制文件，不启用插件、不保存偏好、不修改场景、不申请管理员权限。",
    .firstInstall = "这是首次安装Vostrel，将创建所需的用户插件目录。",
    .backupPlan = "已有Vostrel将先移到该版本目录的vostrel_backups，保留唯一时间戳备份，不覆盖其它插件。",
    .blenderRunning = "检测到Blender正在运行。请先自行保护未保存工程；本程序不会关闭Blender。复制后请正常重启或重新加载插件。",
    .blenderMaybeRunning = "如果Blender已运行，请自行保存工程后正常重启或重载插件。",
    .noPayload = "安装器缺少内置插件ZIP。",
    .doneTitle = "插件文件复制完成（尚未启用）",
    .doneText =
        "版本：{1}\n目标：{2}{3}\n\n"
        "请打开Blender：偏好设置 → 插件，搜索Vostrel并手动启用。若未显示新版本，请保存未保存工程后正常重启Blender或重载插件。\n"
        "需与手机端{1}配套；本包不安装手机端。",
    .backupNote = "\n原插件备份：{1}\n恢复时请先退出Blender，再用备份目录替换目标vostrel。",
    .errorTitle = "未完成安装",
    .removeErrorTitle = "未完成卸载",
    .nothingToRemove = "该位置没有Vostrel插件，未做任何更改：{1}",
    .removedTitle = "Vostrel插件已移到备份（未删除）",
    .removedText =
        "已移出：{1}\n原插件备份：{2}\n"
        "恢复时请先退出Blender，再把备份目录移回原位置并命名为vostrel。Blender正在运行时，请在其中停用该插件或重启Blender。",
    .unexpectedError = "发生意外错误，未完成安装。",
    .versionListName = "Blender版本",
    .namedList = "{1}：{2}",
    .informationSignName = "信息",

    .usage =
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
        "用法错误（未知选项、缺少参数、版本不是--list所列的“主版本.次版本”形式，如5.2）的退出码为2。\n",
    .usageLayouts =
        "  --layout {1}    按本系统的Blender目录查找（默认）\n"
        "  --layout macos    按macOS的目录查找：~/Library/Application Support/Blender与/Applications/Blender.app\n",
    .usageError = "vostrel-installer: {1}。运行 vostrel-installer --help 查看用法。\n",
    .missingValue = "选项{1}缺少参数",
    .notCombinable = "“{1}”不能与其它操作同时使用",
    .unknownLayout = "未知布局“{1}”（可用：{2}）",
    .unknownOption = "未知选项“{1}”",
    .versionForm = "版本“{1}”应写成“{2}”（主版本.次版本）",
    .versionNoForm = "版本“{1}”不是“主版本.次版本”的形式，例如“{2}”",
    .placeWithoutInstall = "选项--place只能与--install或--uninstall同用",

    .noDisplay = "vostrel-installer: 没有可用的图形显示，无法打开安装器窗口{1}",
    .noDisplayInsteadLinux = "；不用窗口时可用 --list 和 --install 版本",
};

// The catalogue the program shows.
inline constexpr const Catalogue& kShown = kChinese;

// The command line's usage and usage errors, and the end of the no-display
// line, in English: printed after the catalogue's own, whatever language it
// speaks (see the top of this file). Its members are those of the
// catalogue's command line, numbered alike.
struct EnglishBeside {
  Text<2> usage;
  Text<1> usageLayouts;
  Text<1> usageError;
  Text<1> missingValue;
  Text<1> notCombinable;
  Text<2> unknownLayout;
  Text<1> unknownOption;
  Text<2> versionForm;
  Text<2> versionNoForm;
  Text<0> placeWithoutInstall;
  // The end of the catalogue's noDisplay: {1} the system's reason, one of
  // the two below; {2} what works without a window.
  Text<2> noDisplay;
  Text<0> noDisplayReasonLinux;
  Text<0> noDisplayReasonMac;
  Text<0> noDisplayInsteadLinux;
  Text<0> noDisplayInsteadMac;
};

inline constexpr EnglishBeside kEnglishBeside{
    .usage =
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
        "as --list prints it, such as 5.2) exits 2.\n",
    .usageLayouts =
        "  --layout {1}     look in this system's Blender folders (the default)\n"
        "  --layout macos     look where a Mac keeps them: ~/Library/Application Support/Blender\n"
        "                     and /Applications/Blender.app\n",
    .usageError = "vostrel-installer: {1}; run vostrel-installer --help for the usage.\n",
    .missingValue = "option {1} needs a value",
    .notCombinable = "\"{1}\" cannot be combined with another action",
    .unknownLayout = "unknown layout \"{1}\" (known: {2})",
    .unknownOption = "unknown option \"{1}\"",
    .versionForm = "version \"{1}\" must be written \"{2}\" (major.minor)",
    .versionNoForm = "version \"{1}\" is not of the form major.minor, such as \"{2}\"",
    .placeWithoutInstall = "option --place goes with --install or --uninstall only",
    .noDisplay = " (no display: {1}; {2})\n",
    .noDisplayReasonLinux = "DISPLAY or WAYLAND_DISPLAY is unset or cannot be reached",
    .noDisplayReasonMac = "the window server cannot be reached",
    .noDisplayInsteadLinux = "without a window use --list and --install VERSION, or --self-test for the unattended mode",
    .noDisplayInsteadMac = "use --self-test for the unattended mode",
};

}  // namespace vostrel::texts
