/*
 * Checks validateZIP against archives that are built in memory by zipwriter, mostly a well-formed
 * five-file archive with one thing changed. Each builder is a function that is called when its
 * case runs; verdict() turns the outcome into a string, so acceptance and refusal are compared the
 * same way. A table pairs builders with the exact refusal expected, and several cases break two
 * rules at once to pin down which one is judged first. Two further tests sweep the position of the
 * end record and the length of a truncated archive. Offsets in the cases are computed from a
 * freshly written good archive, so they follow the writer's layout.
 */
#include "archive/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "base/error.h"
#include "testsupport/texts.h"
#include "tools/zipwriter.h"

namespace vostrel {
namespace {

using namespace std::string_literals;
using zipwriter::Archive;
using zipwriter::Entry;

// The upper limit that validateZIPSize documents, 2^25 - 1. The size cases pad an archive to
// exactly this length and to one byte more.
constexpr std::size_t kLargest = 33'554'431;
using testing::texts::kShown;
// One message covers several refusals: a repeated name, encryption, an unsupported method and a
// Unix file type other than regular. A case that expects it therefore can't tell which of these
// rules fired.
const std::string kSpecial = kShown.zipSpecialEntry();

// The refusal of an entry's name.
std::string unsafe(const std::string& name) { return kShown.zipUnsafePath(name); }

// The archive's verdict: "" when accepted, else the refusal's message. Any
// other exception escapes and fails the test.
std::string verdict(std::string_view archive) {
  try {
    validateZIP(archive);
    return "";
  } catch (const InstallError& error) {
    return error.message;
  }
}

// The five manifest files with small stand-in contents; the validator looks
// at names and structure, never at the bytes inside.
Archive good() {
  Archive archive;
  // Entries follow the manifest's order, and the cases rely on that when they index them:
  // entries[0] is the package's __init__.py.
  for (const auto& [name, digest] : manifest) archive.entries.push_back(zipwriter::file(name, "# " + name + "\n"));
  return archive;
}

// A good archive changed by `change` before it is written.
std::function<std::string()> with(std::function<void(Archive&)> change) {
  // `change` is captured by value because the returned function runs long after with() has
  // returned. Each call starts from a new good() archive, so no case sees another's edits, and
  // helpers such as goodSize() inside `change` run only when the archive is built.
  return [change] {
    Archive archive = good();
    change(archive);
    return zipwriter::write(archive);
  };
}

// A good archive whose first entry ("vostrel/__init__.py") is named `name`
// in both headers.
std::function<std::string()> named(std::string name) {
  return with([name](Archive& a) { a.entries.front().name = name; });
}

// Reads a little-endian number of `width` bytes, at most 4, by starting at the highest byte and
// shifting left: the bytes 16 00 (hex) give 0, then 0x16, which is 22. The cast to unsigned char
// keeps a byte such as 0xFF from being sign-extended over the upper bits, and at() throws if the
// offset lies outside the archive.
std::uint32_t field(const std::string& zip, std::size_t offset, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(zip.at(offset + i));
  return value;
}

// Where write() put the central directory of a good archive without comment.
std::uint32_t directoryOffset() {
  const std::string zip = zipwriter::write(good());
  // Without a comment the end record is the last 22 bytes, and its directory offset is the 4-byte
  // field at 16. The cases read the directory's size the same way, at 12.
  return field(zip, zip.size() - 22 + 16, 4);
}

// Since a good archive has no comment, goodSize() - 22 is where its end record starts and
// goodSize() is where an added comment would start.
std::size_t goodSize() { return zipwriter::write(good()).size(); }

// `unit` over and over, cut to `length` bytes.
std::string repeated(const std::string& unit, std::size_t length) {
  // `unit` must not be empty, or the loop never ends. Whole units are appended until the length is
  // reached and the excess is cut: a 4-byte unit and a length of 6 grow to 8 bytes, then shrink to
  // 6.
  std::string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

struct Case {
  const char* what;
  // Kept as a function so that the archives of about 32 MiB exist only while their own case runs.
  std::function<std::string()> archive;
  std::string expected;  // "" = accepted
};

const std::vector<Case>& cases() {
  // Built once, on the first call. The expected messages are computed then, the archives are not.
  static const std::vector<Case> table = {
      {"a good archive", with([](Archive&) {}), ""},
      {"entries in reverse order", with([](Archive& a) { std::reverse(a.entries.begin(), a.entries.end()); }), ""},
      {"deflated entries", with([](Archive& a) {
         for (Entry& e : a.entries) e.method = zipwriter::kDeflated;
       }),
       ""},
      {"extra fields, comments and an archive comment", with([](Archive& a) {
         for (Entry& e : a.entries) {
           // A two-byte id, the length 5 and five bytes of content. The s suffix matters: without
           // it the string would end at the first NUL.
           e.extra = "UT\x05\x00\x01\x00\x00\x00\x00"s;
           e.comment = "entry comment";
           // 300 bytes here against 9 in the central header: the two extra fields have separate
           // lengths and need not agree.
           e.local.extra = std::string(300, 'x');
         }
         a.comment = "archive comment";
       }),
       ""},

      // Size
      {"21 bytes", [] { return std::string(21, '\0'); }, kShown.zipSizeInvalid()},
      {"33,554,431 bytes: the largest size",
       with([](Archive& a) { a.beforeDirectory.assign(kLargest - goodSize(), 'p'); }), ""},
      {"33,554,432 bytes: one byte too large",
       with([](Archive& a) { a.beforeDirectory.assign(kLargest + 1 - goodSize(), 'p'); }), kShown.zipSizeInvalid()},

      // End record
      {"a bare end record with no entries", [] { return zipwriter::write(Archive{}); }, kShown.zipDirectoryInvalid()},
      {"no end record anywhere", [] { return std::string(100, 'z'); }, kShown.zipEndRecordMissing()},
      {"one byte after the comment", with([](Archive& a) { a.trailing = "!"; }), kShown.zipEndRecordMissing()},
      {"a comment of 65,535 bytes", with([](Archive& a) { a.comment.assign(65'535, 'c'); }), ""},
      {"a comment of 65,535 bytes and one byte more", with([](Archive& a) {
         // The comment length is a 16-bit field, so 65,535 is its maximum and a record can start
         // at most 22 + 65,535 = 65,557 bytes before the end. The extra byte puts this one at
         // 65,558.
         a.comment.assign(65'535, 'c');
         a.trailing = "!";
       }),
       kShown.zipEndRecordMissing()},
      {"a signature inside the comment that does not line up is passed over",
       with([](Archive& a) { a.comment = "PK\x05\x06"s + std::string(18, '\0') + "tail"; }), ""},
      {"a record inside the comment that lines up wins",
       with([](Archive& a) { a.comment = zipwriter::write(Archive{}); }), kShown.zipDirectoryInvalid()},
      {"a comment of 65,535 bytes of false signatures",
       with([](Archive& a) { a.comment = repeated("PK\x05\x06"s, 65'535); }), ""},
      {"a false signature at the last position a record can start",
       with([](Archive& a) { a.comment = "PK\x05\x06"s + std::string(18, 'z'); }), ""},
      {"a signature in the last 21 bytes, where no record fits", with([](Archive& a) { a.comment = "PK\x05\x06"s; }),
       ""},
      {"a comment length that points past the end", with([](Archive& a) {
         a.comment = "abc";
         // The record would end at its start + 22 + 4, one byte past the archive, so it does not
         // line up with the end and is not taken as a record.
         a.end.commentLength = 4;
       }),
       kShown.zipEndRecordMissing()},

      // Single volume
      {"this disk is 1", with([](Archive& a) { a.end.disk = 1; }), kShown.zipMultiVolume()},
      {"the directory's disk is 1", with([](Archive& a) { a.end.directoryDisk = 1; }), kShown.zipMultiVolume()},
      {"5 entries on this disk of 6", with([](Archive& a) {
         a.entries.push_back(zipwriter::file("vostrel/sixth.py", ""));
         a.end.entriesOnDisk = 5;
       }),
       kShown.zipMultiVolume()},
      {"multi-volume is judged before the entry count",
       [] {
         // An archive without entries is refused with zipDirectoryInvalid when its disk number is
         // 0, so this result shows the order of the two checks.
         Archive a;
         a.end.disk = 1;
         return zipwriter::write(a);
       },
       kShown.zipMultiVolume()},

      // Directory bounds
      {"100 entries", with([](Archive& a) { a.end.entriesOnDisk = a.end.totalEntries = 100; }),
       kShown.zipDirectoryInvalid()},
      {"99 entries pass the count; the walk then meets the end record",
       with([](Archive& a) { a.end.entriesOnDisk = a.end.totalEntries = 99; }), kShown.zipDirectoryDamaged()},
      {"a gap between the directory and the end record", with([](Archive& a) { a.afterDirectory = "gap"; }),
       kShown.zipDirectoryInvalid()},
      {"a directory that ends before the end record",
       with([](Archive& a) { a.end.directorySize = field(zipwriter::write(good()), goodSize() - 22 + 12, 4) - 1; }),
       kShown.zipDirectoryInvalid()},
      {"offset + size equal to the end record only modulo 2^32", with([](Archive& a) {
         // 0xFFFFFFFF + (goodSize() - 22 + 1) is 2^32 + goodSize() - 22. In 32 bits that wraps to
         // the end record's true position and would pass, so the sum has to be made in a wider
         // type.
         a.end.directoryOffset = 0xFFFFFFFF;
         a.end.directorySize = static_cast<std::uint32_t>(goodSize() - 22 + 1);
       }),
       kShown.zipDirectoryInvalid()},

      // Central headers
      {"a directory that starts four bytes early, on no header", with([](Archive& a) {
         a.beforeDirectory = "junk";
         // The offset now points at the four junk bytes and the size grows by 4, so offset + size
         // still meets the end record. The bounds check passes and the missing header signature is
         // what gets refused.
         a.end.directoryOffset = directoryOffset();
         a.end.directorySize = field(zipwriter::write(good()), goodSize() - 22 + 12, 4) + 4;
       }),
       kShown.zipDirectoryDamaged()},
      {"a sixth header the end record does not count", with([](Archive& a) {
         a.entries.push_back(zipwriter::file("vostrel/sixth.py", ""));
         // Both counts have to change: if they differed, the archive would be refused as
         // multi-volume first. The directory's size still covers six headers, so after five the
         // walk stands short of the end record.
         a.end.entriesOnDisk = a.end.totalEntries = 5;
       }),
       kShown.zipIncomplete()},
      {"a header cut short by the end of the archive",
       [] {
         Archive a;
         // Ten bytes posing as a directory, followed by the 22-byte end record, make 32 bytes in
         // all. The signature matches, but a central header's fixed part takes 46 bytes and so
         // runs past the end.
         a.beforeDirectory = "PK\x01\x02"s + std::string(6, '\0');
         a.end.entriesOnDisk = a.end.totalEntries = 1;
         a.end.directoryOffset = 0;
         a.end.directorySize = 10;
         return zipwriter::write(a);
       },
       kShown.zipStructureDamaged()},
      {"a name that runs into the end record", with([](Archive& a) {
         // The last header ends where the end record begins, so one more byte of name already
         // reaches into it.
         a.entries.back().nameLength = static_cast<std::uint16_t>(a.entries.back().name.size() + 1);
       }),
       kShown.zipNameInvalid()},
      {"an extra field that runs into the end record", with([](Archive& a) { a.entries.back().extraLength = 1; }),
       kShown.zipNameInvalid()},
      {"a comment that runs into the end record", with([](Archive& a) { a.entries.back().commentLength = 1; }),
       kShown.zipNameInvalid()},
      {"a name with the byte 0xFF", named("vostrel/\xFF.py"), kShown.zipNameInvalid()},
      {"a name with an overlong slash", named("vostrel\xC0\xAF__init__.py"), kShown.zipNameInvalid()},
      {"a name with a surrogate", named("vostrel/\xED\xA0\x80.py"), kShown.zipNameInvalid()},
      {"a name cut inside a character", named("vostrel/\xE4\xB8"), kShown.zipNameInvalid()},

      // Path rules
      {"a leading slash", named("/vostrel/__init__.py"), unsafe("/vostrel/__init__.py")},
      {"a backslash", named("vostrel\\__init__.py"), unsafe("vostrel\\__init__.py")},
      {"a NUL character", named("vostrel/__init__.py\0.txt"s), unsafe("vostrel/__init__.py\0.txt"s)},
      {"a .. component", named("vostrel/../vostrel/__init__.py"), unsafe("vostrel/../vostrel/__init__.py")},
      {"a climb out of the folder", named("../../escape.py"), unsafe("../../escape.py")},
      {"a . component", named("vostrel/./__init__.py"), unsafe("vostrel/./__init__.py")},
      {"a doubled slash", named("vostrel//__init__.py"), unsafe("vostrel//__init__.py")},
      {"a trailing slash", named("vostrel/__init__.py/"), unsafe("vostrel/__init__.py/")},
      {"an empty name", named(""), unsafe("")},
      {"the directory entry vostrel/", with([](Archive& a) {
         Entry directory = zipwriter::file("vostrel/", "");
         // The Unix mode sits in the upper 16 bits of the external attributes. This directory type
         // alone would give kSpecial; the name is judged earlier, so the path refusal is expected.
         directory.externalAttributes = 040755u << 16;
         a.entries.insert(a.entries.begin(), directory);
       }),
       unsafe("vostrel/")},
      {"a name that is not in the manifest", named("vostrel/extra.py"), unsafe("vostrel/extra.py")},
      {"a name in another case", named("VOSTREL/__init__.py"), unsafe("VOSTREL/__init__.py")},
      {"a file outside the package folder", named("__init__.py"), unsafe("__init__.py")},
      {"a Chinese name", named("vostrel/\u63d2\u4ef6.py"), unsafe("vostrel/\u63d2\u4ef6.py")},
      {"a link with a foreign name is refused for its name first", with([](Archive& a) {
         a.entries.front().name = "evil";
         a.entries.front().externalAttributes = 0120777u << 16;
       }),
       unsafe("evil")},

      // Entry kind
      {"a manifest file stored twice", with([](Archive& a) { a.entries.push_back(a.entries.front()); }), kSpecial},
      {"a repeat is refused before its broken local header is read", with([](Archive& a) {
         a.entries.push_back(a.entries.front());
         // On a first occurrence this offset gives zipStructureDamaged. Getting kSpecial instead
         // shows that the repeat is noticed before the offset is followed.
         a.entries.back().localOffset = 0xFFFFFFFF;
       }),
       kSpecial},
      {"an encrypted entry", with([](Archive& a) { a.entries[2].flags = 0x0001; }), kSpecial},
      {"method 12 (bzip2)", with([](Archive& a) { a.entries[2].method = 12; }), kSpecial},
      {"method 14 (LZMA)", with([](Archive& a) { a.entries[2].method = 14; }), kSpecial},
      {"method 1", with([](Archive& a) { a.entries[2].method = 1; }), kSpecial},
      {"a symbolic link", with([](Archive& a) { a.entries[1].externalAttributes = 0120777u << 16; }), kSpecial},
      {"a directory", with([](Archive& a) { a.entries[1].externalAttributes = 040755u << 16; }), kSpecial},
      {"a FIFO", with([](Archive& a) { a.entries[1].externalAttributes = 010644u << 16; }), kSpecial},
      {"a character device", with([](Archive& a) { a.entries[1].externalAttributes = 020644u << 16; }), kSpecial},
      {"a block device", with([](Archive& a) { a.entries[1].externalAttributes = 060644u << 16; }), kSpecial},
      {"a socket", with([](Archive& a) { a.entries[1].externalAttributes = 0140644u << 16; }), kSpecial},
      {"no Unix mode at all (made by MS-DOS)", with([](Archive& a) {
         for (Entry& e : a.entries) {
           // The high byte of this field names the host system, and 0 is MS-DOS. The upper half of
           // the attributes is then 0, and an entry with no file type is accepted as a plain file.
           e.versionMadeBy = 20;
           e.externalAttributes = 0x20;  // the DOS archive bit
         }
       }),
       ""},
      {"external attributes of 0", with([](Archive& a) { a.entries[1].externalAttributes = 0; }), ""},
      {"a regular file with every permission bit",
       with([](Archive& a) { a.entries[1].externalAttributes = 0107777u << 16; }), ""},
      {"a regular file with no permission bit",
       with([](Archive& a) { a.entries[1].externalAttributes = 0100000u << 16; }), ""},

      // Size budget
      {"uncompressed sizes adding up to 16,777,215", with([](Archive& a) {
         for (Entry& e : a.entries) e.uncompressedSize = 0;
         // 16,777,214 + 1 is exactly kMaxUncompressedTotal. The other sizes are zeroed so that
         // they don't disturb the sum, and the last byte comes from the final entry, so the total
         // must run across all five.
         a.entries[0].uncompressedSize = 16'777'214;
         a.entries[4].uncompressedSize = 1;
       }),
       ""},
      {"uncompressed sizes adding up to 16,777,216", with([](Archive& a) {
         for (Entry& e : a.entries) e.uncompressedSize = 0;
         a.entries[0].uncompressedSize = 16'777'214;
         // 16,777,214 + 2 = 16,777,216, one over the limit, although neither size exceeds it
         // alone.
         a.entries[4].uncompressedSize = 2;
       }),
       kShown.zipLocalInvalid()},
      {"one uncompressed size of 2^32 - 1", with([](Archive& a) { a.entries[3].uncompressedSize = 0xFFFFFFFF; }),
       kShown.zipLocalInvalid()},

      // Local header
      {"a local offset that points one byte into the header", with([](Archive& a) { a.entries[0].localOffset = 1; }),
       kShown.zipLocalInvalid()},
      {"a central entry without local data", with([](Archive& a) { a.entries.back().local.written = false; }),
       kShown.zipLocalInvalid()},
      {"a local flag that differs", with([](Archive& a) { a.entries[2].local.flags = 0x0800; }),
       kShown.zipLocalInvalid()},
      {"a local method that differs", with([](Archive& a) { a.entries[2].local.method = zipwriter::kDeflated; }),
       kShown.zipLocalInvalid()},
      {"a local offset 4 bytes before the end: readable, no header",
       with([](Archive& a) { a.entries[2].localOffset = static_cast<std::uint32_t>(goodSize() - 4); }),
       kShown.zipLocalInvalid()},
      {"a local offset 3 bytes before the end",
       with([](Archive& a) { a.entries[2].localOffset = static_cast<std::uint32_t>(goodSize() - 3); }),
       kShown.zipStructureDamaged()},
      {"a local offset of 2^32 - 1", with([](Archive& a) { a.entries[2].localOffset = 0xFFFFFFFF; }),
       kShown.zipStructureDamaged()},
      {"a local signature at the very end whose fields lie past it", with([](Archive& a) {
         a.comment = "PK\x03\x04"s;
         // The four comment bytes are readable and match the local signature, so this gets past
         // the signature check and fails on the header fields behind it.
         a.entries[2].localOffset = static_cast<std::uint32_t>(goodSize());  // the comment's start
       }),
       kShown.zipStructureDamaged()},

      // Local name and data
      {"a local name that differs in one byte",
       with([](Archive& a) { a.entries[3].local.name = "vostrel/__init__.pz"; }), kShown.zipLocalMismatch()},
      {"a local name that is longer", with([](Archive& a) { a.entries[0].local.name = "vostrel/../../__init__.py"; }),
       kShown.zipLocalMismatch()},
      {"a local name length one short", with([](Archive& a) {
         // The name's bytes are intact but its length says 18 instead of 19, so the lengths must
         // be compared too, not just the bytes they share.
         a.entries[0].local.nameLength = static_cast<std::uint16_t>(a.entries[0].name.size() - 1);
       }),
       kShown.zipLocalMismatch()},
      {"data that runs into the central directory", with([](Archive& a) {
         // The last entry's data ends where the directory begins, so a single extra byte overlaps
         // it.
         a.entries.back().compressedSize = static_cast<std::uint32_t>(a.entries.back().data.size() + 1);
       }),
       kShown.zipLocalMismatch()},
      {"a compressed size of 2^32 - 1", with([](Archive& a) { a.entries[0].compressedSize = 0xFFFFFFFF; }),
       kShown.zipLocalMismatch()},
      {"a data descriptor with zero sizes in the local header", with([](Archive& a) {
         for (Entry& e : a.entries) {
           // Bit 3 says that the checksum and sizes follow the data. The local zeros are accepted,
           // and so is a descriptor holding nothing but zeros after its signature: neither is held
           // against the central header's values.
           e.flags = 0x0008;
           e.local.crc = e.local.compressedSize = e.local.uncompressedSize = 0;
           e.local.trailer = "PK\x07\x08"s + std::string(12, '\0');
         }
       }),
       ""},

      // Completeness
      {"four of the five files", with([](Archive& a) { a.entries.pop_back(); }), kShown.zipIncomplete()},
      {"one file", with([](Archive& a) { a.entries.resize(1); }), kShown.zipIncomplete()},
  };
  return table;
}

TEST(ValidateZIP, JudgesEachArchiveByTheFirstRuleItBreaks) {
  for (const Case& c : cases()) {
    // Names the case in a failure, since all of them share one assertion.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verdict(c.archive()), c.expected);
  }
}

// The end record is searched for many bytes at a time; wherever it stands
// against those blocks, with the signature's bytes on either side of a block's
// edge and false signatures or their first byte all around, it must be found.
TEST(ValidateZIP, FindsTheEndRecordWhereverItStandsInTheSearch) {
  // The last fill is the signature rotated by one byte, so its false signatures start at offset 1
  // rather than 0. No false one can line up: 20 bytes after it, where the comment length belongs,
  // the pattern again reads "PK", which is 19,280 and far beyond a 70-byte comment.
  const std::string fills[] = {"c", "P", "PK\x05\x06"s, "\x06PK\x05"s};
  for (const std::string& fill : fills) {
    for (std::size_t length = 0; length <= 70; ++length) {
      SCOPED_TRACE("comment of " + std::to_string(length) + " bytes of \"" + fill + "\"");
      Archive bare;  // the record at position 0, where the search ends
      bare.comment = repeated(fill, length);
      // An empty archive is refused either way, but this message is given only once the record has
      // been found; a missed one would give zipEndRecordMissing.
      EXPECT_EQ(verdict(zipwriter::write(bare)), kShown.zipDirectoryInvalid());
      for (std::size_t padding = 0; padding < 8; ++padding) {
        SCOPED_TRACE("padding " + std::to_string(padding));
        Archive archive = good();
        // The comment's length moves the record relative to the end of the archive, the padding
        // relative to its start, so both alignments are covered.
        archive.beforeDirectory.assign(padding, 'p');
        archive.comment = bare.comment;
        EXPECT_EQ(verdict(zipwriter::write(archive)), "");
      }
    }
  }
}

// Cut anywhere, a good archive loses its end record or the bytes its records
// point at; each cut must be refused with a message, not read past its end.
TEST(ValidateZIP, EveryPrefixOfAGoodArchiveIsRefused) {
  const std::string zip = zipwriter::write(good());
  for (std::size_t length = 0; length < zip.size(); ++length) {
    SCOPED_TRACE(length);
    // Only the fact of refusal is checked, because the message depends on the cut: below 22 bytes
    // it is the size rule, beyond that whichever later rule fails first.
    EXPECT_NE(verdict(std::string_view(zip).substr(0, length)), "");
  }
}

}  // namespace
}  // namespace vostrel
