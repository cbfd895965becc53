// The installer's own strict reader of the payload archive's structure.
#pragma once

#include <string_view>

namespace vostrel {

// Returns only when `archive` holds exactly the manifest's files, each once,
// as unencrypted stored or deflated plain files with safe relative names.
// Otherwise throws InstallError naming the first rule that failed. Reads no
// file and decompresses nothing.
void validateZIP(std::string_view archive);

}  // namespace vostrel
