// The installer's own strict reader of the payload archive's structure.
#pragma once

#include <cstdint>
#include <string_view>

namespace vostrel {

// The most the files of an admitted archive hold in all, uncompressed: the
// payload never unpacks to more than 16 MiB (0xFFFFFF bytes).
inline constexpr std::int64_t kMaxUncompressedTotal = 0xFFFFFF;

// Returns only when `archive` holds exactly the manifest's files, each once,
// as unencrypted stored or deflated plain files with safe relative names.
// Otherwise throws InstallError naming the first rule that failed. Reads no
// file and decompresses nothing.
void validateZIP(std::string_view archive);

// The first of those rules on its own, for a caller that can learn the size
// before reading the archive: throws InstallError texts::kShown.zipSizeInvalid
// (base/texts.h) unless the size lies in 22 to 33,554,431 bytes.
void validateZIPSize(std::uint64_t size);

}  // namespace vostrel
