// The add-on's source files as payload entries, shared by the packer and the
// fixture maker so both see exactly the same bytes under the same names.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/zipwriter.h"

namespace vostrel::tools {

// Every "*.py" file directly in `directory`, read whole, named "vostrel/" +
// its file name, sorted by name. The order, the time stamps and the modes come
// from the writer's fixed defaults, never from the disk, so every checkout
// packs the same bytes. Throws std::runtime_error unless there are exactly
// five such files and one is "__init__.py".
std::vector<zipwriter::Entry> addonEntries(const std::filesystem::path& directory);

}  // namespace vostrel::tools
