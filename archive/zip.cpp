#include "archive/zip.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "base/error.h"
#include "base/utf8.h"

namespace vostrel {

namespace {

// Limits of an archive the installer is willing to look at.
constexpr std::int64_t kMinArchiveSize = 22;
constexpr std::int64_t kMaxArchiveSize = 0x1FFFFFF;  // 32 MiB is one byte too many
constexpr std::int64_t kMaxCommentLength = 0xFFFF;
constexpr std::int64_t kMaxEntries = 99;
constexpr std::int64_t kMaxUncompressedTotal = 0xFFFFFF;

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;

constexpr std::uint32_t kEncryptedFlag = 0x0001;
constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kDeflated = 8;
// The Unix file-type bits (mode & 0170000 without the regular-file bit) as
// they sit in the upper half of the external attributes: anything but "none"
// or "regular file" shows here.
constexpr std::uint32_t kSpecialFileMask = 0x70000000;

// End of central directory record: 22 bytes, then the archive comment.
namespace end {
constexpr std::int64_t kSize = 22;
constexpr std::int64_t kDisk = 4;
constexpr std::int64_t kDirectoryDisk = 6;
constexpr std::int64_t kEntriesOnDisk = 8;
constexpr std::int64_t kTotalEntries = 10;
constexpr std::int64_t kDirectorySize = 12;
constexpr std::int64_t kDirectoryOffset = 16;
constexpr std::int64_t kCommentLength = 20;
}  // namespace end

// Central directory file header: 46 bytes, then name, extra field, comment.
namespace central {
constexpr std::int64_t kSize = 46;
constexpr std::int64_t kFlags = 8;
constexpr std::int64_t kMethod = 10;
constexpr std::int64_t kCompressedSize = 20;
constexpr std::int64_t kUncompressedSize = 24;
constexpr std::int64_t kNameLength = 28;
constexpr std::int64_t kExtraLength = 30;
constexpr std::int64_t kCommentLength = 32;
constexpr std::int64_t kExternalAttributes = 38;
constexpr std::int64_t kLocalOffset = 42;
}  // namespace central

// Local file header: 30 bytes, then name and extra field, then the data.
namespace local {
constexpr std::int64_t kSize = 30;
constexpr std::int64_t kFlags = 6;
constexpr std::int64_t kMethod = 8;
constexpr std::int64_t kNameLength = 26;
constexpr std::int64_t kExtraLength = 28;
}  // namespace local

constexpr const char* kSizeInvalid = "ZIP大小无效";
constexpr const char* kEndRecordMissing = "ZIP结束记录缺失";
constexpr const char* kMultiVolume = "不支持多卷ZIP";
constexpr const char* kDirectoryInvalid = "ZIP目录无效";
constexpr const char* kDirectoryDamaged = "ZIP目录损坏";
constexpr const char* kNameInvalid = "ZIP文件名无效";
constexpr const char* kUnsafePath = "ZIP包含不安全或非插件路径：";
constexpr const char* kSpecialEntry = "ZIP包含重复、加密或特殊文件";
constexpr const char* kLocalInvalid = "ZIP本地记录无效";
constexpr const char* kLocalMismatch = "ZIP本地路径不一致";
constexpr const char* kIncomplete = "ZIP插件文件不完整";
constexpr const char* kStructureDamaged = "ZIP结构损坏";

// The one door to the archive's bytes. Positions are 64-bit and checked
// before any byte is touched, so a field value near 2^32 or a sum of fields
// that would wrap in 32 bits can only ever produce "ZIP结构损坏".
class Bytes {
public:
  explicit Bytes(std::string_view archive) : bytes_(archive) {}

  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }

  // The little-endian value of the `width` (2 or 4) bytes at `offset`.
  std::uint32_t n(std::int64_t offset, std::int64_t width) const {
    check(offset, width);
    std::uint32_t value = 0;
    for (std::int64_t i = width - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset + i)]);
    return value;
  }

  std::string_view slice(std::int64_t offset, std::int64_t length) const {
    check(offset, length);
    return bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

private:
  void check(std::int64_t offset, std::int64_t length) const {
    if (offset < 0 || length < 0 || length > size() || offset > size() - length) fail(kStructureDamaged);
  }

  std::string_view bytes_;
};

// "a//b/" => {"a", "", "b", ""}: empty components are kept, they are refused.
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// Only the manifest's own file names pass. The escapes are tested first so
// that they stay refused on their own, whatever the manifest ever holds.
void checkPath(const std::string& name) {
  const std::vector<std::string_view> parts = components(name);
  auto any = [&](auto predicate) { return std::any_of(parts.begin(), parts.end(), predicate); };
  const bool safe = !name.starts_with('/') && name.find('\\') == std::string::npos &&
                    name.find('\0') == std::string::npos &&
                    !any([](std::string_view c) { return c == ".."; }) &&
                    !any([](std::string_view c) { return c == "."; }) &&
                    !any([](std::string_view c) { return c.empty(); }) && manifest.contains(name);
  if (!safe) fail(kUnsafePath + name);
}

}  // namespace

void validateZIPSize(std::uint64_t size) {
  if (size < static_cast<std::uint64_t>(kMinArchiveSize) || size > static_cast<std::uint64_t>(kMaxArchiveSize))
    fail(kSizeInvalid);
}

void validateZIP(std::string_view archive) {
  const Bytes bytes(archive);
  const std::int64_t size = bytes.size();

  validateZIPSize(archive.size());

  // The last record whose comment reaches exactly to the end of the archive:
  // a signature inside a comment is passed over unless it lines up.
  std::int64_t endPosition = -1;
  const std::int64_t lowest = std::max<std::int64_t>(0, size - end::kSize - kMaxCommentLength);
  for (std::int64_t i = size - end::kSize; i >= lowest; --i) {
    if (bytes.n(i, 4) == kEndRecordSignature && i + end::kSize + bytes.n(i + end::kCommentLength, 2) == size) {
      endPosition = i;
      break;
    }
  }
  if (endPosition < 0) fail(kEndRecordMissing);

  const std::uint32_t totalEntries = bytes.n(endPosition + end::kTotalEntries, 2);
  if (bytes.n(endPosition + end::kDisk, 2) != 0 || bytes.n(endPosition + end::kDirectoryDisk, 2) != 0 ||
      bytes.n(endPosition + end::kEntriesOnDisk, 2) != totalEntries)
    fail(kMultiVolume);

  const std::int64_t directorySize = bytes.n(endPosition + end::kDirectorySize, 4);
  const std::int64_t directoryOffset = bytes.n(endPosition + end::kDirectoryOffset, 4);
  if (totalEntries == 0 || totalEntries > kMaxEntries) fail(kDirectoryInvalid);
  if (directoryOffset + directorySize != endPosition) fail(kDirectoryInvalid);

  std::int64_t cursor = directoryOffset;
  std::set<std::string, std::less<>> seen;
  std::int64_t uncompressedTotal = 0;

  for (std::uint32_t entry = 0; entry < totalEntries; ++entry) {
    if (bytes.n(cursor, 4) != kCentralHeaderSignature) fail(kDirectoryDamaged);

    const std::uint32_t flags = bytes.n(cursor + central::kFlags, 2);
    const std::uint32_t method = bytes.n(cursor + central::kMethod, 2);
    const std::int64_t compressedSize = bytes.n(cursor + central::kCompressedSize, 4);
    const std::int64_t uncompressedSize = bytes.n(cursor + central::kUncompressedSize, 4);
    const std::int64_t nameLength = bytes.n(cursor + central::kNameLength, 2);
    const std::int64_t extraLength = bytes.n(cursor + central::kExtraLength, 2);
    const std::int64_t commentLength = bytes.n(cursor + central::kCommentLength, 2);
    const std::uint32_t attributes = bytes.n(cursor + central::kExternalAttributes, 4);
    const std::int64_t localOffset = bytes.n(cursor + central::kLocalOffset, 4);

    const std::int64_t recordSize = central::kSize + nameLength + extraLength + commentLength;
    if (cursor + recordSize > endPosition) fail(kNameInvalid);

    // Bit 11 (names in UTF-8) is not trusted either way: every name must be
    // UTF-8, because that is what the file system will be given.
    const std::string_view nameBytes = bytes.slice(cursor + central::kSize, nameLength);
    if (!validUTF8(nameBytes)) fail(kNameInvalid);
    const std::string name(nameBytes);
    checkPath(name);

    const bool repeated = !seen.insert(name).second;
    if (repeated || (flags & kEncryptedFlag) != 0 || (method != kStored && method != kDeflated) ||
        (attributes & kSpecialFileMask) != 0)
      fail(kSpecialEntry);

    uncompressedTotal += uncompressedSize;
    if (uncompressedTotal > kMaxUncompressedTotal) fail(kLocalInvalid);

    if (bytes.n(localOffset, 4) != kLocalHeaderSignature) fail(kLocalInvalid);
    if (bytes.n(localOffset + local::kFlags, 2) != flags) fail(kLocalInvalid);
    if (bytes.n(localOffset + local::kMethod, 2) != method) fail(kLocalInvalid);

    // The extractor follows the local header, so it must name the same file
    // and its data must stay clear of the central directory.
    const std::int64_t localNameLength = bytes.n(localOffset + local::kNameLength, 2);
    const std::int64_t localExtraLength = bytes.n(localOffset + local::kExtraLength, 2);
    const std::int64_t dataEnd = localOffset + local::kSize + localNameLength + localExtraLength + compressedSize;
    if (dataEnd > directoryOffset) fail(kLocalMismatch);
    if (localNameLength != nameLength) fail(kLocalMismatch);
    if (bytes.slice(localOffset + local::kSize, localNameLength) != nameBytes) fail(kLocalMismatch);

    cursor += recordSize;
  }

  if (cursor != endPosition) fail(kIncomplete);
  for (const auto& [key, digest] : manifest) {
    if (!seen.contains(key)) fail(kIncomplete);
  }
}

}  // namespace vostrel
