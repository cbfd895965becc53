// The tests' own copy of the user's texts, written out once, character for
// character, and never read from the product: a test that compared the
// catalogue with itself would pass whatever it said. The rendering test
// (base/texts_test.cpp) holds every member of the catalogue (base/texts.h) to
// this copy, so the other tests may read the catalogue itself.
//
// Each table lists a catalogue's members in its order, each rendered with
// every placeholder {n} filled by "<n>": {1} is "<1>", {2} "<2>". The tests
// written in Python and shell read this file too (testsupport/messages.py):
// keep every row a name and its text as C++ string literals that escape
// nothing but \n, \t, \" and \\.
#pragma once

#include <string_view>

namespace vostrel::testing::copy {

// One text as the tests expect it.
struct Rendering {
  std::string_view name;
  std::string_view text;
};

// The members of texts::Catalogue, as kChinese has them; then those of
// texts::EnglishBeside.
inline constexpr Rendering kChinese[] = {
    {"cannotCreateDirectory",
     "无法创建目录“<1>”：<2>"},
    {"cannotOpenDirectory",
     "无法打开目录“<1>”：<2>"},
    {"cannotMove",
     "无法移动“<1>”：<2>"},
    {"cannotMoveTo",
     "无法移动“<1>”到“<2>”：<3>"},
    {"cannotRemove",
     "无法删除“<1>”：<2>"},
    {"cannotReadFile",
     "无法读取文件“<1>”：<2>"},
    {"cannotWriteFile",
     "无法写入文件“<1>”：<2>"},
    {"cannotReadAttributes",
     "无法读取属性“<1>”：<2>"},
    {"cannotListDirectory",
     "无法列出目录“<1>”：<2>"},
    {"cannotSetPermissions",
     "无法设置权限“<1>”：<2>"},
    {"cannotCreateLink",
     "无法创建符号链接“<1>”：<2>"},
    {"cannotFindHome",
     "无法确定主目录“<1>”：<2>"},
    {"cannotMakeRandomIdentifier",
     "无法生成随机标识：<1>"},
    {"cannotBreakDownTime",
     "无法换算时间：<1>"},
    {"cannotStartProgram",
     "无法启动程序“<1>”：<2>"},
    {"cannotAwaitProgram",
     "无法等待程序结束“<1>”：<2>"},
    {"cannotParsePropertyList",
     "无法解析属性列表“<1>”：<2>"},
    {"cannotUseTemporary",
     "无法使用临时目录“<1>”：<2>"},
    {"cannotPlaceAddon",
     "无法安装插件到“<1>”：<2>"},
    {"notAPropertyList",
     "内容不是有效的属性列表"},
    {"temporaryCannotBePrivate",
     "该目录所在的文件系统无法保持私有权限"},
    {"addonPlacedByAnother",
     "同时进行的另一次安装已先在该位置放入插件"},
    {"linkRefused",
     "路径包含符号链接，已停止：<1>"},
    {"zipSizeInvalid",
     "ZIP大小无效"},
    {"zipEndRecordMissing",
     "ZIP结束记录缺失"},
    {"zipMultiVolume",
     "不支持多卷ZIP"},
    {"zipDirectoryInvalid",
     "ZIP目录无效"},
    {"zipDirectoryDamaged",
     "ZIP目录损坏"},
    {"zipNameInvalid",
     "ZIP文件名无效"},
    {"zipUnsafePath",
     "ZIP包含不安全或非插件路径：<1>"},
    {"zipSpecialEntry",
     "ZIP包含重复、加密或特殊文件"},
    {"zipLocalInvalid",
     "ZIP本地记录无效"},
    {"zipLocalMismatch",
     "ZIP本地路径不一致"},
    {"zipIncomplete",
     "ZIP插件文件不完整"},
    {"zipStructureDamaged",
     "ZIP结构损坏"},
    {"extractionFailed",
     "系统解压失败：<1>"},
    {"extractorOutputUnreadable",
     "未知错误"},
    {"extractorEndedBySignal",
     "解压程序被信号 <1> 终止"},
    {"notDetected",
     "目标版本未在本机检测到，或低于<1>；不会创建猜测路径。"},
    {"notDirectory",
     "目标路径不是目录：<1>"},
    {"notPlainDirectory",
     "vostrel不是普通插件目录，不会覆盖。"},
    {"unidentified",
     "已有vostrel无法确认为Vostrel插件；为保护未知内容，已停止。"},
    {"pathTooLong",
     "Blender版本目录的路径过长，无法安装：<1>"},
    {"otherUsersFolder",
     "Blender用户目录“<3>”属于用户<1>，而安装器正以用户<2>运行；为免留下该用户无法管理的文件，已停止。请以该用户身份运行，例如：sudo -u <4> vostrel-installer …"},
    {"foundSeparator",
     " / "},
    {"foundUserConfiguration",
     "已有用户配置"},
    {"foundApplication",
     "本机Blender.app"},
    {"foundFlatpakConfiguration",
     "已有Flatpak用户配置"},
    {"foundPortable",
     "便携版Blender"},
    {"foundDistributionPackage",
     "发行版软件包Blender"},
    {"foundTarball",
     "官方压缩包Blender"},
    {"foundSnap",
     "Snap版Blender"},
    {"foundFlatpak",
     "Flatpak版Blender"},
    {"foundBelowMinimum",
     "<1>（低于插件最低版本<2>）"},
    {"foundFirstTime",
     "<1>（首次创建用户插件目录）"},
    {"targetLabel",
     "Blender <1> — <2>"},
    {"placeOfAnotherUser",
     "该位置属于其他用户，不会在其中安装：<1>"},
    {"placeLeftOut",
     "未列出<1>：<2>"},
    {"nothingFoundMac",
     "没有检测到Blender用户配置或/Applications/Blender.app的有效版本。请先正常打开已安装的Blender一次，再运行安装器；本安装器不会安装Blender本体。"},
    {"nothingFoundLinux",
     "没有检测到Blender：用户配置（$XDG_CONFIG_HOME/blender或~/.config/blender、Flatpak的~/.var/app/org.blender.Blender、Snap的~/snap/blender）和已安装的Blender（发行版软件包、PATH中的blender、Snap、Flatpak）中都没有有效版本。请先安装Blender<1>或更高版本并正常打开一次，再运行安装器；本安装器不会安装Blender本体。"},
    {"allBelowMinimum",
     "检测到的Blender版本均低于插件最低版本<1>：<2>。请先安装Blender<1>或更高版本，再运行安装器；本安装器不会安装Blender本体。"},
    {"versionSeparator",
     "、"},
    {"payloadDamaged",
     "内置插件ZIP校验失败，未安装。请重新下载原安装器。"},
    {"noTemporaryDirectory",
     "无法访问系统临时目录。"},
    {"temporaryInsideAddon",
     "系统临时目录“<1>”位于要替换的Vostrel插件目录之内，无法在其中解压新插件。请将TMPDIR设为其它目录。"},
    {"stagingReplaced",
     "临时目录中的暂存目录被替换，已停止：<1>"},
    {"stagedFileDamaged",
     "解压后插件文件校验失败。"},
    {"addonTakenByAnother",
     "同时进行的另一次安装已移动或替换了插件“<1>”，本次安装已停止。"},
    {"oldAddonKept",
     "<1>。旧插件无法从原位置移走，未被替换，仍完整保留在：<2>"},
    {"recoveryFailed",
     "安装失败且自动恢复失败；原插件仍保存在：<1>。请手动恢复。"},
    {"okButton",
     "好"},
    {"nextButton",
     "下一步"},
    {"cancelButton",
     "取消"},
    {"confirmButton",
     "确认安装"},
    {"customScripts",
     "检测到BLENDER_USER_SCRIPTS自定义脚本路径。本安装器仅安装标准用户目录，请使用原插件ZIP在Blender中手动安装，避免装错目录。"},
    {"customScriptsWithZip",
     "<1>\n"
     "原插件ZIP：<2>"},
    {"nameAndVersion",
     "<1> <2>"},
    {"versionLines",
     "vostrel-installer <1>\n"
     "Copyright (C) <2>\n"
     "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law.\n"},
    {"choiceText",
     "请选择已检测到的Blender版本（默认<1>）。\n"
     "仅复制传统addon；需与手机端<2>配套。下一步会显示实际路径并请求最终确认。\n"
     "插件最低要求Blender<1>；取消不会修改文件。"},
    {"confirmTitle",
     "确认安装 Vostrel <1>"},
    {"confirmText",
     "目标：Blender <1>\n"
     "<2>\n"
     "\n"
     "<3>\n"
     "<4>\n"
     "\n"
     "只复制文件，不启用插件、不保存偏好、不修改场景、不申请管理员权限。"},
    {"firstInstall",
     "这是首次安装Vostrel，将创建所需的用户插件目录。"},
    {"backupPlan",
     "已有Vostrel将先移到该版本目录的vostrel_backups，保留唯一时间戳备份，不覆盖其它插件。"},
    {"blenderRunning",
     "检测到Blender正在运行。请先自行保护未保存工程；本程序不会关闭Blender。复制后请正常重启或重新加载插件。"},
    {"blenderMaybeRunning",
     "如果Blender已运行，请自行保存工程后正常重启或重载插件。"},
    {"noPayload",
     "安装器缺少内置插件ZIP。"},
    {"doneTitle",
     "插件文件复制完成（尚未启用）"},
    {"doneText",
     "版本：<1>\n"
     "目标：<2><3>\n"
     "\n"
     "请打开Blender：偏好设置 → 插件，搜索Vostrel并手动启用。若未显示新版本，请保存未保存工程后正常重启Blender或重载插件。\n"
     "需与手机端<1>配套；本包不安装手机端。"},
    {"backupNote",
     "\n"
     "原插件备份：<1>\n"
     "恢复时请先退出Blender，再用备份目录替换目标vostrel。"},
    {"errorTitle",
     "未完成安装"},
    {"removeErrorTitle",
     "未完成卸载"},
    {"nothingToRemove",
     "该位置没有Vostrel插件，未做任何更改：<1>"},
    {"removedTitle",
     "Vostrel插件已移到备份（未删除）"},
    {"removedText",
     "已移出：<1>\n"
     "原插件备份：<2>\n"
     "恢复时请先退出Blender，再把备份目录移回原位置并命名为vostrel。Blender正在运行时，请在其中停用该插件或重启Blender。"},
    {"unexpectedError",
     "发生意外错误，未完成安装。"},
    {"versionListName",
     "Blender版本"},
    {"namedList",
     "<1>：<2>"},
    {"informationSignName",
     "信息"},
    {"usage",
     "用法：vostrel-installer [--layout 布局] [--list | (--install | --uninstall) 版本 [--place 文件夹]]\n"
     "      vostrel-installer --help | --version\n"
     "      vostrel-installer --self-test --fixtures 文件夹\n"
     "不带选项时打开安装对话框。\n"
     "  --list            列出对话框会提供的Blender版本，每行一个，顺序相同：\n"
     "                    版本、installable（可安装）或not-installable（不可安装）、标签、用户目录、\n"
     "                    已有Vostrel的版本（非本插件的vostrel为unknown，没有则为空），\n"
     "                    不可安装时再加原因；用制表符分隔；没有可安装的位置时退出码1\n"
     "  --install 版本    不显示对话框，把Vostrel <1>插件安装到该版本（此命令即为确认）；\n"
     "                    成功时输出完成提示，退出码0；拒绝或失败时输出原因，退出码1；\n"
     "                    安装到该版本第一个可安装的位置（已有的目录在前）\n"
     "  --uninstall 版本  把该版本中已确认的Vostrel插件移到其vostrel_backups中新的备份（从不删除）；\n"
     "                    没有插件或无法确认时输出原因，退出码1\n"
     "  --place 文件夹    与--install或--uninstall同用：只用该位置，写法与--list输出的用户目录相同\n"
     "<2>  --help            显示本说明\n"
     "  --version         显示版本\n"
     "用法错误（未知选项、缺少参数、版本不是--list所列的“主版本.次版本”形式，如5.2）的退出码为2。\n"},
    {"usageLayouts",
     "  --layout <1>    按本系统的Blender目录查找（默认）\n"
     "  --layout macos    按macOS的目录查找：~/Library/Application Support/Blender与/Applications/Blender.app\n"},
    {"usageError",
     "vostrel-installer: <1>。运行 vostrel-installer --help 查看用法。\n"},
    {"missingValue",
     "选项<1>缺少参数"},
    {"notCombinable",
     "“<1>”不能与其它操作同时使用"},
    {"unknownLayout",
     "未知布局“<1>”（可用：<2>）"},
    {"unknownOption",
     "未知选项“<1>”"},
    {"versionForm",
     "版本“<1>”应写成“<2>”（主版本.次版本）"},
    {"versionNoForm",
     "版本“<1>”不是“主版本.次版本”的形式，例如“<2>”"},
    {"placeWithoutInstall",
     "选项--place只能与--install或--uninstall同用"},
    {"noDisplay",
     "vostrel-installer: 没有可用的图形显示，无法打开安装器窗口<1>"},
    {"noDisplayInsteadLinux",
     "；不用窗口时可用 --list 和 --install 版本"},
};

inline constexpr Rendering kEnglishBeside[] = {
    {"usage",
     "Usage: vostrel-installer [--layout LAYOUT] [--list | (--install | --uninstall) VERSION [--place FOLDER]]\n"
     "       vostrel-installer --help | --version\n"
     "       vostrel-installer --self-test --fixtures FOLDER\n"
     "Without options it opens the installer dialogue.\n"
     "  --list             list the Blender versions the dialogue would offer, one a line,\n"
     "                     in its order: version, installable or not-installable, label,\n"
     "                     user folder, the Vostrel version already there (unknown for a\n"
     "                     vostrel that is not this add-on, else empty), and the reason when\n"
     "                     not installable; tab-separated; exits 1 when none is installable\n"
     "  --install VERSION  install the Vostrel <1> add-on into that version without a dialogue\n"
     "                     (the command is the consent); prints the completion text and\n"
     "                     exits 0, or the reason and exits 1; it takes the version's\n"
     "                     first installable place (existing folders first)\n"
     "  --uninstall VERSION\n"
     "                     move the identified Vostrel add-on of that version into a new\n"
     "                     entry of its vostrel_backups (never deleted); prints the reason\n"
     "                     and exits 1 when there is none or it cannot be identified\n"
     "  --place FOLDER     with --install or --uninstall: that place only, as --list prints\n"
     "                     its folder\n"
     "<2>  --help             show this text\n"
     "  --version          show the version\n"
     "A usage error (an unknown option, a missing value, a VERSION not written major.minor\n"
     "as --list prints it, such as 5.2) exits 2.\n"},
    {"usageLayouts",
     "  --layout <1>     look in this system's Blender folders (the default)\n"
     "  --layout macos     look where a Mac keeps them: ~/Library/Application Support/Blender\n"
     "                     and /Applications/Blender.app\n"},
    {"usageError",
     "vostrel-installer: <1>; run vostrel-installer --help for the usage.\n"},
    {"missingValue",
     "option <1> needs a value"},
    {"notCombinable",
     "\"<1>\" cannot be combined with another action"},
    {"unknownLayout",
     "unknown layout \"<1>\" (known: <2>)"},
    {"unknownOption",
     "unknown option \"<1>\""},
    {"versionForm",
     "version \"<1>\" must be written \"<2>\" (major.minor)"},
    {"versionNoForm",
     "version \"<1>\" is not of the form major.minor, such as \"<2>\""},
    {"placeWithoutInstall",
     "option --place goes with --install or --uninstall only"},
    {"noDisplay",
     " (no display: <1>; <2>)\n"},
    {"noDisplayReasonLinux",
     "DISPLAY or WAYLAND_DISPLAY is unset or cannot be reached"},
    {"noDisplayReasonMac",
     "the window server cannot be reached"},
    {"noDisplayInsteadLinux",
     "without a window use --list and --install VERSION, or --self-test for the unattended mode"},
    {"noDisplayInsteadMac",
     "use --self-test for the unattended mode"},
};

// Texts of the user's that the catalogue does not hold: the display name
// (VOSTREL_DISPLAY_NAME, which the desktop entry and the macOS bundle carry
// too).
inline constexpr Rendering kElsewhere[] = {
    {"displayName", "Vostrel 插件安装器"},
};

}  // namespace vostrel::testing::copy
