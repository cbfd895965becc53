// The texts the user sees, written out once for every test, character for
// character. They are deliberately not taken from the product's own
// constants: a test that compared the product's text with itself would pass
// whatever the text said, and a changed sentence must fail a test.
#pragma once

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
inline constexpr const char* kPayloadDamaged = "内置插件ZIP校验失败，未安装。请重新下载原安装器。";
inline constexpr const char* kNoTemporaryDirectory = "无法访问系统临时目录。";
inline constexpr const char* kExtractionFailed = "系统解压失败：";  // + the extractor's standard error
inline constexpr const char* kStagedFileDamaged = "解压后插件文件校验失败。";
inline constexpr const char* kRecoveryFailed = "安装失败且自动恢复失败；原插件仍保存在：";  // + the backup entry
inline constexpr const char* kRecoverByHand = "。请手动恢复。";

// An Info.plist that is no property list at all.
inline std::string notAPropertyList(const std::filesystem::path& plist) {
  return "无法解析属性列表“" + plist.string() + "”：内容不是有效的属性列表";
}

// Where discovery found a version: the source of a Target.
inline constexpr const char* kUser = "已有用户配置";
inline constexpr const char* kUserBelow = "已有用户配置（低于插件最低版本5.2）";
inline constexpr const char* kBoth = "已有用户配置 / 本机Blender.app";
inline constexpr const char* kApp = "本机Blender.app（首次创建用户插件目录）";

}  // namespace vostrel::testing::texts
