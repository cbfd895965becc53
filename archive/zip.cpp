#include "archive/zip.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "base/error.h"
#include "base/texts.h"
#include "base/utf8.h"

namespace vostrel {

namespace {

// Limits of an archive the installer is willing to look at.
constexpr std::int64_t kMinArchiveSize = 22;
constexpr std::int64_t kMaxArchiveSize = 0x1FFFFFF;  // 32 MiB is one byte too many
constexpr std::int64_t kMaxCommentLength = 0xFFFF;
constexpr std::int64_t kMaxEntries = 99;

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;     // "PK\5\6"
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;  // "PK\1\2"
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;    // "PK\3\4"

constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// The Unix file-type bits (mode & 0170000 without the regular-file bit) as
// they sit in the upper half of the external attributes: anything but "none"
// or "regular file" shows here.
constexpr std::uint32_t kSpecialFileMask = 0x70000000;

// A little-endian field `Offset` bytes into a record. Its width is its type,
// so a field cannot be read with any width but its own.
template <typename T, std::int64_t Offset>
  requires std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t>
struct Field {};

// The one door to the archive's bytes. Positions are 64-bit and checked
// before any byte is touched, so a field value near 2^32 or a sum of fields
// that would wrap in 32 bits can only ever produce texts::kShown.zipStructureDamaged.
class Bytes {
public:
  explicit Bytes(std::string_view archive) : bytes_(archive) {}

  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }

  // A field of the record that starts at `record`; the field's type says
  // where it lies and how wide it is.
  template <typename T, std::int64_t Offset>
  T read(std::int64_t record, Field<T, Offset>) const {
    check(record + Offset, sizeof(T));
    return decode<T>(record + Offset);
  }

  std::string_view slice(std::int64_t offset, std::int64_t length) const {
    check(offset, length);
    return bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

  // The highest record position from `highest` down to `lowest` whose
  // 4-byte field `field` holds `value` (a signature) and that `accept` admits;
  // -1 when there is none. The field must lie in the archive for every
  // position.
  template <std::int64_t Offset, typename Accept>
  std::int64_t findLast(Field<std::uint32_t, Offset>, std::uint32_t value, std::int64_t highest, std::int64_t lowest,
                        Accept accept) const {
    if (highest < lowest) return -1;
    check(lowest + Offset, highest - lowest + 4);
    // Nearly every position of a search holds no such field, so positions
    // are tested a word's worth at a time: a block whose bytes all differ
    // from the value's first byte is passed over at once, a word of
    // positions none of which starts the whole value next, and only a word
    // that holds the value is looked at position by position.
    std::int64_t top = highest;
    for (; top - lowest + 1 >= kBlock; top -= kBlock) {
      const std::int64_t bottom = top - kBlock + 1;
      if (!holdsByte(bottom + Offset, value)) continue;
      for (std::int64_t start = top - kWord + 1; start >= bottom; start -= kWord) {
        if (!startsValue(start + Offset, value)) continue;
        for (std::int64_t i = start + kWord - 1; i >= start; --i)
          if (decode<std::uint32_t>(i + Offset) == value && accept(i)) return i;
      }
    }
    for (; top >= lowest; --top)
      if (decode<std::uint32_t>(top + Offset) == value && accept(top)) return top;
    return -1;
  }

private:
  static constexpr std::int64_t kWord = 8;
  static constexpr std::int64_t kBlock = 4 * kWord;
  static constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080;
  static constexpr std::uint32_t kLowByte = 0xFF;

  void check(std::int64_t offset, std::int64_t length) const {
    if (offset < 0 || length < 0 || length > size() || offset > size() - length)
      fail(texts::kShown.zipStructureDamaged());
  }

  // Unchecked, as are the word reads below: only for bytes that check() has
  // already admitted.
  template <typename T>
  T decode(std::int64_t offset) const {
    const auto byte = [&](std::int64_t i) -> std::uint32_t {
      return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset + i)]);
    };
    if constexpr (sizeof(T) == 2)
      return static_cast<T>(byte(0) | byte(1) << 8);
    else
      return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }

  // The kWord bytes at `offset`, in memory order whatever the machine's.
  std::uint64_t word(std::int64_t offset) const {
    std::uint64_t bytes;
    std::memcpy(&bytes, bytes_.data() + offset, sizeof bytes);
    return bytes;
  }

  // Non-zero exactly when some byte of `x` is zero; which bits it sets is no
  // matter here. A byte of word ^ spread(b) is zero exactly where the word
  // holds the byte b.
  static std::uint64_t zeroBytes(std::uint64_t x) { return (x - kEveryByte) & ~x & kHighBits; }

  // The low byte of `value` in every byte of a word.
  static std::uint64_t spread(std::uint32_t value) { return kEveryByte * (value & kLowByte); }

  // Whether any of the kBlock bytes at `offset` is the low byte of `value`.
  bool holdsByte(std::int64_t offset, std::uint32_t value) const {
    std::uint64_t found = 0;
    for (std::int64_t w = 0; w < kBlock; w += kWord) found |= zeroBytes(word(offset + w) ^ spread(value));
    return found != 0;
  }

  // Whether the four bytes of `value`, little-endian as the archive stores
  // it, begin at any of the kWord positions from `offset`: byte k of
  // `differs` is zero exactly when they begin at offset + k.
  bool startsValue(std::int64_t offset, std::uint32_t value) const {
    const std::uint64_t differs = (word(offset) ^ spread(value)) | (word(offset + 1) ^ spread(value >> 8)) |
                                  (word(offset + 2) ^ spread(value >> 16)) | (word(offset + 3) ^ spread(value >> 24));
    return zeroBytes(differs) != 0;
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
  if (!safe) fail(texts::kShown.zipUnsafePath(name));
}

// ---------------------------------------------------------------------------
// End of central directory record: 22 bytes, then the archive comment.

namespace end {
constexpr std::int64_t kSize = 22;
constexpr Field<std::uint32_t, 0> kSignature{};
constexpr Field<std::uint16_t, 4> kDisk{};
constexpr Field<std::uint16_t, 6> kDirectoryDisk{};
constexpr Field<std::uint16_t, 8> kEntriesOnDisk{};
constexpr Field<std::uint16_t, 10> kTotalEntries{};
constexpr Field<std::uint32_t, 12> kDirectorySize{};
constexpr Field<std::uint32_t, 16> kDirectoryOffset{};
constexpr Field<std::uint16_t, 20> kCommentLength{};
}  // namespace end

// The central directory as the end record describes it.
struct Directory {
  std::int64_t offset;
  std::uint16_t entries;
  std::int64_t end;  // where the end record lies, and so where the directory must end
};

// The directory of the last end record whose comment reaches exactly to the
// archive's end; refused unless that is one volume of 1 to 99 entries that
// end where the record begins.
Directory endRecord(const Bytes& bytes) {
  // A signature inside a comment is passed over unless its own comment
  // length lines up with the end.
  const std::int64_t size = bytes.size();
  const std::int64_t lowest = std::max<std::int64_t>(0, size - end::kSize - kMaxCommentLength);
  const auto linesUp = [&](std::int64_t i) { return i + end::kSize + bytes.read(i, end::kCommentLength) == size; };
  const std::int64_t position =
      bytes.findLast(end::kSignature, kEndRecordSignature, size - end::kSize, lowest, linesUp);
  if (position < 0) fail(texts::kShown.zipEndRecordMissing());

  const std::uint16_t totalEntries = bytes.read(position, end::kTotalEntries);
  if (bytes.read(position, end::kDisk) != 0 || bytes.read(position, end::kDirectoryDisk) != 0 ||
      bytes.read(position, end::kEntriesOnDisk) != totalEntries)
    fail(texts::kShown.zipMultiVolume());

  const std::int64_t directorySize = bytes.read(position, end::kDirectorySize);
  const std::int64_t directoryOffset = bytes.read(position, end::kDirectoryOffset);
  if (totalEntries == 0 || totalEntries > kMaxEntries) fail(texts::kShown.zipDirectoryInvalid());
  if (directoryOffset + directorySize != position) fail(texts::kShown.zipDirectoryInvalid());
  return {directoryOffset, totalEntries, position};
}

// ---------------------------------------------------------------------------
// Central directory file header: 46 bytes, then name, extra field, comment.

namespace central {
constexpr std::int64_t kSize = 46;
constexpr Field<std::uint32_t, 0> kSignature{};
constexpr Field<std::uint16_t, 8> kFlags{};
constexpr Field<std::uint16_t, 10> kMethod{};
constexpr Field<std::uint32_t, 20> kCompressedSize{};
constexpr Field<std::uint32_t, 24> kUncompressedSize{};
constexpr Field<std::uint16_t, 28> kNameLength{};
constexpr Field<std::uint16_t, 30> kExtraLength{};
constexpr Field<std::uint16_t, 32> kCommentLength{};
constexpr Field<std::uint32_t, 38> kExternalAttributes{};
constexpr Field<std::uint32_t, 42> kLocalOffset{};
}  // namespace central

// The directory walked so far.
struct Walk {
  std::int64_t cursor;  // the next central header
  std::set<std::string, std::less<>> seen{};
  std::int64_t uncompressedTotal = 0;
};

// What a local header must repeat of its central one.
struct CentralHeader {
  std::uint16_t flags;
  std::uint16_t method;
  std::int64_t compressedSize;
  std::int64_t localOffset;
  std::string_view name;  // the bytes, as they stand in the archive
};

// The header at walk.cursor, which it moves past; refused unless it lies
// before the end record and names a manifest file not seen yet, a plain file
// stored or deflated, within the size budget.
CentralHeader centralHeader(const Bytes& bytes, const Directory& directory, Walk& walk) {
  const std::int64_t cursor = walk.cursor;
  if (bytes.read(cursor, central::kSignature) != kCentralHeaderSignature) fail(texts::kShown.zipDirectoryDamaged());

  const std::uint16_t flags = bytes.read(cursor, central::kFlags);
  const std::uint16_t method = bytes.read(cursor, central::kMethod);
  const std::int64_t compressedSize = bytes.read(cursor, central::kCompressedSize);
  const std::int64_t uncompressedSize = bytes.read(cursor, central::kUncompressedSize);
  const std::int64_t nameLength = bytes.read(cursor, central::kNameLength);
  const std::int64_t extraLength = bytes.read(cursor, central::kExtraLength);
  const std::int64_t commentLength = bytes.read(cursor, central::kCommentLength);
  const std::uint32_t attributes = bytes.read(cursor, central::kExternalAttributes);
  const std::int64_t localOffset = bytes.read(cursor, central::kLocalOffset);

  const std::int64_t recordSize = central::kSize + nameLength + extraLength + commentLength;
  if (cursor + recordSize > directory.end) fail(texts::kShown.zipNameInvalid());

  // Bit 11 (names in UTF-8) is not trusted either way: every name must be
  // UTF-8, because that is what the file system will be given.
  const std::string_view nameBytes = bytes.slice(cursor + central::kSize, nameLength);
  if (!validUTF8(nameBytes)) fail(texts::kShown.zipNameInvalid());
  const std::string name(nameBytes);
  checkPath(name);

  const bool repeated = !walk.seen.insert(name).second;
  if (repeated || (flags & kEncryptedFlag) != 0 || (method != kStored && method != kDeflated) ||
      (attributes & kSpecialFileMask) != 0)
    fail(texts::kShown.zipSpecialEntry());

  walk.uncompressedTotal += uncompressedSize;
  if (walk.uncompressedTotal > kMaxUncompressedTotal) fail(texts::kShown.zipLocalInvalid());

  walk.cursor = cursor + recordSize;
  return {flags, method, compressedSize, localOffset, nameBytes};
}

// ---------------------------------------------------------------------------
// Local file header: 30 bytes, then name and extra field, then the data.

namespace local {
constexpr std::int64_t kSize = 30;
constexpr Field<std::uint32_t, 0> kSignature{};
constexpr Field<std::uint16_t, 6> kFlags{};
constexpr Field<std::uint16_t, 8> kMethod{};
constexpr Field<std::uint16_t, 26> kNameLength{};
constexpr Field<std::uint16_t, 28> kExtraLength{};
}  // namespace local

// Refused unless the local header of `header` repeats its flags, method and
// name, and its data ends before the central directory.
void localHeader(const Bytes& bytes, const CentralHeader& header, const Directory& directory) {
  const std::int64_t at = header.localOffset;
  if (bytes.read(at, local::kSignature) != kLocalHeaderSignature) fail(texts::kShown.zipLocalInvalid());
  if (bytes.read(at, local::kFlags) != header.flags) fail(texts::kShown.zipLocalInvalid());
  if (bytes.read(at, local::kMethod) != header.method) fail(texts::kShown.zipLocalInvalid());

  // The extractor follows the local header, so it must name the same file
  // and its data must stay clear of the central directory.
  const std::int64_t nameLength = bytes.read(at, local::kNameLength);
  const std::int64_t extraLength = bytes.read(at, local::kExtraLength);
  const std::int64_t dataEnd = at + local::kSize + nameLength + extraLength + header.compressedSize;
  if (dataEnd > directory.offset) fail(texts::kShown.zipLocalMismatch());
  if (nameLength != static_cast<std::int64_t>(header.name.size())) fail(texts::kShown.zipLocalMismatch());
  if (bytes.slice(at + local::kSize, nameLength) != header.name) fail(texts::kShown.zipLocalMismatch());
}

}  // namespace

void validateZIPSize(std::uint64_t size) {
  if (size < static_cast<std::uint64_t>(kMinArchiveSize) || size > static_cast<std::uint64_t>(kMaxArchiveSize))
    fail(texts::kShown.zipSizeInvalid());
}

void validateZIP(std::string_view archive) {
  validateZIPSize(archive.size());
  const Bytes bytes(archive);
  const Directory directory = endRecord(bytes);

  // Each entry is judged whole, its central then its local header, before
  // the next one is looked at: the first entry at fault names the refusal.
  Walk walk{.cursor = directory.offset};
  for (std::uint16_t entry = 0; entry < directory.entries; ++entry) {
    const CentralHeader header = centralHeader(bytes, directory, walk);
    localHeader(bytes, header, directory);
  }

  // The headers counted must fill the directory, and hold every manifest file.
  if (walk.cursor != directory.end) fail(texts::kShown.zipIncomplete());
  for (const auto& [key, digest] : manifest) {
    if (!walk.seen.contains(key)) fail(texts::kShown.zipIncomplete());
  }
}

}  // namespace vostrel
