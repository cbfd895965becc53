// Writing the build tools' outputs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vostrel::tools {

// Writes `bytes` to a temporary file beside `destination` and renames it into
// place, so an interrupted run never leaves a half-written file that a later
// build would take as finished. Throws std::runtime_error naming the file.
void writeFile(const std::filesystem::path& destination, std::string_view bytes);

// The whole content of `file`; throws std::runtime_error naming it.
std::string readFile(const std::filesystem::path& file);

}  // namespace vostrel::tools
