// The project's own small ZIP writer: packs the payload reproducibly and lets
// tests craft archives byte by byte.
//
// By default every field is what a plain, single-volume archive of stored
// files holds: fixed time stamps, no extra fields, "version made by" Unix, the
// Unix mode 0100644 in the external attributes, local headers that agree with
// the central ones. Every field can be overridden per entry, and the layout
// around the central directory can be disturbed, so that a test archive
// carries exactly the defect it is meant to carry and nothing else.
//
// Layout of write()'s result:
//   [local header + data + trailer] per entry, `beforeDirectory`,
//   central headers, `afterDirectory`, end record, comment, `trailing`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::zipwriter {

// The Unix mode of a regular 0644 file, placed where the external attributes
// keep it (their upper 16 bits).
inline constexpr std::uint32_t kRegularFile = 0100644u << 16;
// Made by Unix (3), APPNOTE 2.0.
inline constexpr std::uint16_t kMadeByUnix = (3u << 8) | 20u;
// 2024-01-01 00:00:00 in MS-DOS form; any fixed value keeps builds identical.
inline constexpr std::uint16_t kFixedTime = 0;
inline constexpr std::uint16_t kFixedDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

// What the local file header says where it differs from the central header.
struct Local {
  bool written = true;  // false: a central entry whose local header is absent
  std::optional<std::string> name;
  std::optional<std::uint16_t> flags;
  std::optional<std::uint16_t> method;
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> compressedSize;
  std::optional<std::uint32_t> uncompressedSize;
  std::optional<std::uint16_t> nameLength;  // the field only, not the bytes
  std::string extra;
  std::string trailer;  // bytes after the data, such as a data descriptor
};

struct Entry {
  std::string name;
  std::string data;  // written as is after the local header: no compression
  std::uint16_t versionMadeBy = kMadeByUnix;
  std::uint16_t versionNeeded = 10;
  std::uint16_t flags = 0;
  std::uint16_t method = kStored;
  std::uint16_t time = kFixedTime;
  std::uint16_t date = kFixedDate;
  std::optional<std::uint32_t> crc;               // default: CRC-32 of data
  std::optional<std::uint32_t> compressedSize;    // default: data's size
  std::optional<std::uint32_t> uncompressedSize;  // default: data's size
  std::optional<std::uint16_t> nameLength;        // the fields only, for
  std::optional<std::uint16_t> extraLength;       // records that lie about
  std::optional<std::uint16_t> commentLength;     // their own length
  std::uint16_t diskStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = kRegularFile;
  std::optional<std::uint32_t> localOffset;  // default: its local header
  std::string extra;
  std::string comment;
  Local local;
};

// Overrides of the end of central directory record; each defaults to the
// truth about what write() laid out.
struct End {
  std::optional<std::uint16_t> disk;
  std::optional<std::uint16_t> directoryDisk;
  std::optional<std::uint16_t> entriesOnDisk;
  std::optional<std::uint16_t> totalEntries;
  std::optional<std::uint32_t> directorySize;
  std::optional<std::uint32_t> directoryOffset;
  std::optional<std::uint16_t> commentLength;
};

struct Archive {
  std::vector<Entry> entries;
  std::string beforeDirectory;
  std::string afterDirectory;
  std::string comment;
  std::string trailing;
  End end;
};

// A plain entry: stored, regular file, fixed time.
Entry file(std::string name, std::string data);

// The archive's bytes. Throws std::length_error when something does not fit
// its field (a name over 65,535 bytes, an offset past 4 GiB).
std::string write(const Archive& archive);

// The CRC-32 of ZIP (polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

}  // namespace vostrel::zipwriter
