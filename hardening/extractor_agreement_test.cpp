// The validator and the extractor must read an archive alike: for every
// archive that validateZIP accepts, bsdtar (through extractCommand and run)
// must unpack exactly the manifest's five files at their names, each with the
// size and CRC-32 its central header gives, and nothing else, and it must
// never write outside the folder it is given. The corpus: the built payload,
// the self-test's fixture folder, variants that honest archivers write
// (stored and deflated, data descriptors, extra fields, comments, attributes
// of 0 and of other systems), and, when a fuzz run left one, the fuzzer's
// corpus (VOSTREL_FUZZ_CORPUS, default build-fuzz/corpus).
//
// bsdtar 3.6 reads four kinds of archive that the validator accepts
// differently; they are listed under knownDisagreement() below. For them only
// the second half holds (nothing is written outside the folder); the
// installer is safe from them because it extracts nothing but the archive
// whose digest it knows and proves every extracted file against the manifest
// afterwards (files missing, extra or of the wrong kind are refused there).
//
// On a Mac the extractor is ditto, and it is held to what both extractors
// share: the agreement on every other archive, and never writing outside its
// folder. What is bsdtar's own, its four readings and the damaged archives it
// refuses, is a test of its own that skips there and says why.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/digest.h"
#include "archive/extractor.h"
#include "archive/runner.h"
#include "archive/zip.h"
#include "base/error.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "tools/addon.h"
#include "tools/zipwriter.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::Snapshot;
using support::snapshot;

constexpr const char* kBuiltPayload = VOSTREL_PAYLOAD_ZIP;
constexpr const char* kAddonSources = VOSTREL_ADDON_DIR;
constexpr const char* kFixturesProgram = VOSTREL_FIXTURES_PROGRAM;
constexpr const char* kFuzzCorpus = VOSTREL_FUZZ_CORPUS;

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint16_t kUnicodePathExtra = 0x7075;  // Info-ZIP Unicode Path
constexpr std::uint8_t kMsDosHost = 0;
constexpr std::uint32_t kMsDosDirectory = 0x10;
// libarchive looks for the end record only in the archive's last 16 KiB;
// past that it reads the archive front to back, local header by local header.
constexpr std::size_t kSeekableTail = 16 * 1024;

// ---------------------------------------------------------------------------
// Reading an accepted archive again, for what the comparison needs. The
// validator has proved its structure, so the fields are trusted here.

std::uint32_t field(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Header {
  std::string name;
  std::uint8_t host = 0;  // the high byte of "version made by"
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // uncompressed
  std::uint32_t attributes = 0;
  std::set<std::uint16_t> extraIds;  // of the central and the local extra field
};

struct Layout {
  std::size_t endRecord = 0;
  std::string comment;
  std::vector<Header> headers;
};

void collectExtraIds(std::string_view extra, std::set<std::uint16_t>& ids) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    ids.insert(static_cast<std::uint16_t>(field(extra, at, 2)));
    at += 4 + field(extra, at + 2, 2);
  }
}

Layout layoutOf(std::string_view zip) {
  Layout layout;
  for (std::size_t i = zip.size() - 22;; --i) {
    if (field(zip, i, 4) == kEndRecordSignature && i + 22 + field(zip, i + 20, 2) == zip.size()) {
      layout.endRecord = i;
      break;
    }
  }
  layout.comment = zip.substr(layout.endRecord + 22);
  std::size_t cursor = field(zip, layout.endRecord + 16, 4);
  for (std::uint32_t n = field(zip, layout.endRecord + 10, 2); n > 0; --n) {
    Header header;
    header.host = static_cast<std::uint8_t>(field(zip, cursor + 5, 1));
    header.crc = field(zip, cursor + 16, 4);
    header.size = field(zip, cursor + 24, 4);
    const std::size_t nameLength = field(zip, cursor + 28, 2);
    const std::size_t extraLength = field(zip, cursor + 30, 2);
    header.attributes = field(zip, cursor + 38, 4);
    const std::size_t local = field(zip, cursor + 42, 4);
    header.name = zip.substr(cursor + 46, nameLength);
    collectExtraIds(zip.substr(cursor + 46 + nameLength, extraLength), header.extraIds);
    collectExtraIds(zip.substr(local + 30 + field(zip, local + 26, 2), field(zip, local + 28, 2)), header.extraIds);
    layout.headers.push_back(std::move(header));
    cursor += 46 + nameLength + extraLength + field(zip, cursor + 32, 2);
  }
  return layout;
}

#ifdef __APPLE__
constexpr bool kExtractorIsBsdtar = false;  // ditto
#else
constexpr bool kExtractorIsBsdtar = true;
#endif
constexpr const char* kNotBsdtar =
    "bsdtar's own reading: the extractor here is ditto, which shares only the agreement on the other archives "
    "and staying in its folder";

// Why bsdtar 3.6 reads this accepted archive otherwise than the validator,
// or nothing when it must agree.
std::optional<std::string> knownDisagreement(std::string_view zip) {
  const Layout layout = layoutOf(zip);
  // A comment longer than about 16 KiB hides the end record from the
  // seekable reader; the streaming reader then takes any local header in the
  // bytes the validator never looks at (between the entries and the central
  // directory) as one more entry.
  if (zip.size() - layout.endRecord >= kSeekableTail) return "end record more than 16 KiB before the end";
  // An end record signature inside the comment is taken for the end record
  // although its comment length does not line up.
  if (layout.comment.find("PK\x05\x06") != std::string::npos) return "end record signature in the comment";
  for (const Header& header : layout.headers) {
    // The extractor writes the entry under the extra field's name.
    if (header.extraIds.contains(kUnicodePathExtra)) return "Unicode Path extra field";
    // Made by MS-DOS with the directory attribute: unpacked as a directory.
    if (header.host == kMsDosHost && (header.attributes & kMsDosDirectory) != 0)
      return "MS-DOS directory attribute";
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Deflate streams written by hand, so that deflated entries need no library:
// stored blocks, and one block of fixed Huffman codes (literals only).

class BitWriter {
public:
  // `count` bits of `value`, least significant first.
  void put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() = static_cast<char>(out_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  // A Huffman code goes most significant bit first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) put((value >> i) & 1, 1);
  }
  std::string bytes() const { return out_; }

private:
  std::string out_;
  int used_ = 0;
};

std::string deflateFixed(std::string_view data) {
  BitWriter bits;
  bits.put(1, 1);  // final block
  bits.put(1, 2);  // fixed Huffman codes
  for (unsigned char c : data) {
    if (c < 144) {
      bits.code(0x30u + c, 8);
    } else {
      bits.code(0x190u + (c - 144u), 9);
    }
  }
  bits.code(0, 7);  // end of block
  return bits.bytes();
}

std::string deflateStored(std::string_view data, std::size_t blockSize) {
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(blockSize, data.size() - at);
    out.push_back(at + n == data.size() ? 1 : 0);
    for (const std::size_t v : {n, n ^ 0xFFFFu}) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    out.append(data.substr(at, n));
    at += n;
  } while (at < data.size());
  return out;
}

// ---------------------------------------------------------------------------
// The corpus

// What the extractor must do with an accepted archive: unpack it exactly
// as validated, refuse it (exit with a failure, which the installer reports
// with the extractor's message), or either of the two.
enum class Expect { unpack, refuse, either };

struct Sample {
  std::string name;
  std::string bytes;
  Expect expect = Expect::unpack;
};

void deflate(zipwriter::Entry& entry, const std::function<std::string(std::string_view)>& how) {
  entry.crc = zipwriter::crc32(entry.data);
  entry.uncompressedSize = static_cast<std::uint32_t>(entry.data.size());
  entry.data = how(entry.data);
  entry.method = zipwriter::kDeflated;
}

// With a data descriptor: bit 3 set, zero CRC and sizes in the local header,
// the real ones after the data.
void describeAfterData(zipwriter::Entry& entry) {
  const std::uint32_t crc = entry.crc.value_or(zipwriter::crc32(entry.data));
  const auto compressed = static_cast<std::uint32_t>(entry.data.size());
  const std::uint32_t uncompressed = entry.uncompressedSize.value_or(compressed);
  entry.flags |= 0x0008;
  entry.local.crc = 0;
  entry.local.compressedSize = 0;
  entry.local.uncompressedSize = 0;
  std::string& trailer = entry.local.trailer;
  for (const std::uint32_t v : {0x08074B50u, crc, compressed, uncompressed})
    for (int shift = 0; shift < 32; shift += 8) trailer.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::string extraField(std::uint16_t id, std::string_view body) {
  std::string out;
  for (const std::uint16_t v : {id, static_cast<std::uint16_t>(body.size())}) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  }
  return out.append(body);
}

// A local header and its data where the validator never looks: after the
// entries, before the central directory.
std::string hiddenLocalEntry(const std::string& name, const std::string& data) {
  zipwriter::Archive hidden;
  hidden.entries.push_back(zipwriter::file(name, data));
  const std::string bytes = zipwriter::write(hidden);
  return bytes.substr(0, 30 + name.size() + data.size());
}

std::vector<Sample> craftedVariants() {
  using Change = std::function<void(zipwriter::Archive&)>;
  auto each = [](const std::function<void(zipwriter::Entry&)>& change) -> Change {
    return [change](zipwriter::Archive& archive) {
      for (auto& entry : archive.entries) change(entry);
    };
  };
  const std::vector<std::pair<std::string, Change>> variants = {
      {"stored", [](zipwriter::Archive&) {}},
      {"deflated, fixed Huffman codes", each([](auto& e) { deflate(e, deflateFixed); })},
      {"deflated, stored blocks of 100 bytes",
       each([](auto& e) { deflate(e, [](std::string_view d) { return deflateStored(d, 100); }); })},
      {"deflated and stored mixed",
       [](auto& a) {
         for (std::size_t i = 0; i < a.entries.size(); i += 2) deflate(a.entries[i], deflateFixed);
       }},
      {"stored, data descriptors", each([](auto& e) { describeAfterData(e); })},
      {"deflated, data descriptors",
       each([](auto& e) {
         deflate(e, deflateFixed);
         describeAfterData(e);
       })},
      {"extra fields: time stamps, Unix owners, NTFS times, an unknown id",
       each([](auto& e) {
         e.extra = extraField(0x5455, std::string("\x01\0\0\0\0", 5));
         e.local.extra = extraField(0x5455, std::string("\x03\0\0\0\0\0\0\0\0", 9)) +
                         extraField(0x7875, std::string("\x01\x04\0\0\0\0\x04\0\0\0\0", 11)) +
                         extraField(0x000A, std::string(32, '\0')) + extraField(0xCAFE, "anything");
       })},
      {"a Zip64 extra field with sizes that are not needed",
       each([](auto& e) {
         std::string sizes(16, '\0');
         sizes[0] = 1;
         e.extra = extraField(0x0001, sizes);
       })},
      {"archive comment", [](auto& a) { a.comment = "Vostrel 0.3.0 for Blender 5.2"; }},
      {"archive comment of 16,000 bytes", [](auto& a) { a.comment = std::string(16'000, 'c'); }},
      {"archive comment holding a local header signature", [](auto& a) { a.comment = "PK\x03\x04 and PK\x01\x02"; }},
      {"file comments", each([](auto& e) { e.comment = "comment on " + e.name; })},
      {"external attributes 0", each([](auto& e) { e.externalAttributes = 0; })},
      {"made by MS-DOS, attributes 0", each([](auto& e) {
         e.versionMadeBy = 20;
         e.externalAttributes = 0;
       })},
      {"made by MS-DOS, read-only and archive attributes", each([](auto& e) {
         e.versionMadeBy = 20;
         e.externalAttributes = 0x21;
       })},
      {"made by NTFS, the directory attribute", each([](auto& e) {
         e.versionMadeBy = (11 << 8) | 20;
         e.externalAttributes = 0x10;
       })},
      {"Unix modes without a file type", each([](auto& e) { e.externalAttributes = 0755u << 16; })},
      {"Unix regular files with every permission bit", each([](auto& e) { e.externalAttributes = 0107777u << 16; })},
      // Unpacked with mode 000: unreadable to its owner unless root.
      {"Unix regular files without any permission bit", each([](auto& e) { e.externalAttributes = 0100000u << 16; })},
      {"flag bits besides encryption", each([](auto& e) { e.flags = 0x0806; })},
      {"odd versions, times and dates", each([](auto& e) {
         e.versionNeeded = 63;
         e.versionMadeBy = (3 << 8) | 63;
         e.time = 0xFFFF;
         e.date = 0;
       })},
      {"entries in the reverse of the manifest's order",
       [](auto& a) { std::reverse(a.entries.begin(), a.entries.end()); }},
      {"bytes between the entries and the central directory",
       [](auto& a) { a.beforeDirectory = std::string(4096, '\0'); }},
      {"a local header between the entries and the central directory",
       [](auto& a) { a.beforeDirectory = hiddenLocalEntry("vostrel/hidden.py", "print('hidden')\n"); }},
      // What bsdtar 3.6 reads otherwise (see knownDisagreement): here to
      // prove that even then nothing lands outside its folder.
      {"known: a long comment, a local header before the central directory",
       [](auto& a) {
         a.beforeDirectory = hiddenLocalEntry("vostrel/hidden.py", "print('hidden')\n");
         a.comment = std::string(20'000, 'c');
       }},
      {"known: a long comment, a local header with an absolute name",
       [](auto& a) {
         a.beforeDirectory = hiddenLocalEntry("/tmp/vostrel-hidden.py", "print('hidden')\n");
         a.comment = std::string(20'000, 'c');
       }},
      {"known: Unicode Path extra fields naming other files",
       [](auto& a) {
         const char* names[] = {"vostrel/other.py", "../escaped.py", "/tmp/vostrel-absolute.py", "vostrel/../../up.py",
                                "vostrel/"};
         for (std::size_t i = 0; i < a.entries.size(); ++i) {
           auto& e = a.entries[i];
           std::string body = "\x01";
           const std::uint32_t crc = zipwriter::crc32(e.name);
           for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<char>((crc >> shift) & 0xFF));
           e.local.extra = extraField(kUnicodePathExtra, body + names[i % std::size(names)]);
         }
       }},
      {"known: made by MS-DOS, the directory attribute", each([](auto& e) {
         e.versionMadeBy = 20;
         e.externalAttributes = 0x10;
       })},
      {"known: an end record signature in the comment", [](auto& a) {
         std::string fake = "PK\x05\x06";
         fake += std::string(18, '\0');
         a.comment = fake + "tail";
       }},
  };
  // Accepted, since the validator looks at neither, and refused by the
  // extractor: the installer never sees a file from them.
  const std::vector<std::pair<std::string, Change>> refused = {
      {"an extra field that is not whole records", [](auto& a) { a.entries[1].local.extra = "\x01\x02\x03"; }},
      {"a wrong CRC-32", [](auto& a) { a.entries[2].crc = zipwriter::crc32(a.entries[2].data) ^ 1u; }},
      {"deflated data that does not decode",
       [](auto& a) {
         deflate(a.entries[3], deflateFixed);
         a.entries[3].data[0] = static_cast<char>(0x07);  // a block of the reserved type 3
       }},
  };
  std::vector<Sample> samples;
  for (const auto& [list, expect] : {std::pair{&variants, Expect::unpack}, std::pair{&refused, Expect::refuse}}) {
    for (const auto& [name, change] : *list) {
      zipwriter::Archive archive;
      archive.entries = tools::addonEntries(kAddonSources);
      change(archive);
      samples.push_back({"crafted: " + name, zipwriter::write(archive), expect});
    }
  }
  return samples;
}

std::vector<Sample> filesIn(const path& folder, const std::string& label, Expect expect) {
  std::vector<Sample> samples;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return samples;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file())
      samples.push_back({label + entry.path().filename().string(), support::readWholeFile(entry.path()), expect});
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.name < b.name; });
  return samples;
}

// Lets the owner read back all that the extractor made, whatever modes the
// archive gave it: an entry recorded without permission bits is unpacked
// with none, and only root could read it then. What is compared is the
// content, never the mode. Links are left alone, as chmod would follow them.
void letOwnerRead(const path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // A folder is opened up before the iterator enters it.
    const fs::file_status status = it->symlink_status();
    if (fs::is_directory(status)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
    if (fs::is_regular_file(status)) fs::permissions(it->path(), fs::perms::owner_read, fs::perm_options::add);
  }
}

// ---------------------------------------------------------------------------

class ExtractorAgreement : public ::testing::Test {
protected:
  // Unpacks `sample` with the installer's own command into a fresh folder
  // and compares. Returns whether the validator accepted it.
  bool compare(const Sample& sample) {
    try {
      validateZIP(sample.bytes);
    } catch (const InstallError&) {
      return false;
    }
    SCOPED_TRACE(sample.name);
    const support::TempDir work;
    const path archive = work / "archive.zip";
    const path folder = work / "out";
    support::writeFileWithParents(archive, sample.bytes);
    fs::create_directory(folder);

    std::string failure;
    try {
      const Command extract = extractCommand(archive, folder);
      run(extract.path, extract.arguments);
    } catch (const InstallError& error) {
      failure = error.message;
    }

    letOwnerRead(work.path());

    // Never outside its folder, whatever it made of the archive.
    Snapshot around = snapshot(work.path());
    std::erase_if(around, [](const auto& item) { return item.first == "out" || item.first.starts_with("out/"); });
    EXPECT_EQ(around.size(), 2u) << "the extractor wrote outside its folder";

    const Snapshot tree = snapshot(folder);
    if (const std::optional<std::string> known = knownDisagreement(sample.bytes)) {
      ++known_[*known];
      if (!failure.empty() || !differences(sample, tree).empty()) ++knownReadOtherwise_[*known];
      return true;
    }
    if (sample.expect == Expect::refuse) {
      // That the extractor itself refuses a damaged archive is bsdtar's
      // reading; whatever ditto makes of it stayed in its folder (above),
      // and the installer's proof refuses what does not match the manifest.
      if (!kExtractorIsBsdtar) return true;
      EXPECT_NE(failure, "") << "the extractor unpacked it";
      ++refusedAsDamaged_;
      return true;
    }
    if (!failure.empty()) {
      EXPECT_EQ(sample.expect, Expect::either) << "the extractor refused what the validator accepted: " << failure;
      ++refused_;
      return true;
    }
    ++agreed_;
    EXPECT_EQ(differences(sample, tree), std::vector<std::string>{});
    return true;
  }

  // How the unpacked tree differs from what the validator read: the
  // manifest's files and their folder, nothing else, each file with the size
  // and CRC-32 of its central header.
  static std::vector<std::string> differences(const Sample& sample, const Snapshot& tree) {
    std::vector<std::string> found;
    std::set<std::string> expected{"", "vostrel"};
    for (const auto& entry : manifest) expected.insert(entry.first);
    for (const auto& item : tree)
      if (!expected.contains(item.first)) found.push_back("unexpected " + item.first);
    for (const std::string& name : expected)
      if (!tree.contains(name)) found.push_back("missing " + name);
    for (const Header& header : layoutOf(sample.bytes).headers) {
      if (!tree.contains(header.name)) continue;
      const support::Item& item = tree.at(header.name);
      if (item.type != 'f') found.push_back(header.name + " is not a file");
      if (item.content.size() != header.size) found.push_back(header.name + " has another size");
      if (zipwriter::crc32(item.content) != header.crc) found.push_back(header.name + " has another CRC-32");
    }
    if (tree.contains("vostrel") && tree.at("vostrel").type != 'd') found.push_back("vostrel is not a folder");
    return found;
  }

  // Every accepted archive of the payload, the fixtures and the crafted
  // variants, compared; the names of those accepted.
  std::set<std::string> compareTheCorpus() {
    const support::TempDir fixtures;
    const support::Outcome made = support::execute({kFixturesProgram, (fixtures / "folder").string()});
    EXPECT_EQ(made.status, 0) << made.err;
    std::vector<Sample> corpus{{"the built payload", support::readWholeFile(kBuiltPayload)}};
    for (Sample& sample : filesIn(fixtures / "folder", "fixture: ", Expect::unpack)) corpus.push_back(std::move(sample));
    for (Sample& sample : craftedVariants()) corpus.push_back(std::move(sample));
    std::set<std::string> accepted;
    for (const Sample& sample : corpus)
      if (compare(sample)) accepted.insert(sample.name);
    // The corpus must hold what it claims: the payload, the genuine fixture
    // and every crafted variant pass the validator (a variant it refused would
    // prove nothing here); the tampered fixture is structurally perfect too.
    EXPECT_TRUE(accepted.contains("the built payload"));
    EXPECT_TRUE(accepted.contains("fixture: payload.zip"));
    EXPECT_TRUE(accepted.contains("fixture: tampered.zip"));
    for (const Sample& sample : corpus) {
      if (sample.name.starts_with("crafted: ")) {
        EXPECT_TRUE(accepted.contains(sample.name)) << sample.name;
      }
    }
    return accepted;
  }

  int agreed_ = 0;
  int refused_ = 0;
  int refusedAsDamaged_ = 0;
  std::map<std::string, int> known_;
  std::map<std::string, int> knownReadOtherwise_;
};

TEST_F(ExtractorAgreement, PayloadFixturesAndCraftedVariants) {
  compareTheCorpus();
  // Each kind of known disagreement is recognised as such, and only those.
  EXPECT_EQ(known_.size(), 4u);
  for (const auto& [why, count] : known_)
    std::printf("%4d accepted archives held only to staying in their folder (bsdtar reads them otherwise): %s\n", count,
                why.c_str());
  std::printf("%4d accepted archives unpacked exactly as validated\n", agreed_);
  EXPECT_GT(agreed_, 0);
}

// What only bsdtar does: it reads each of the four kinds otherwise (so the
// exception above is earned, not a blanket pass), and it refuses the damaged
// archives the validator lets through.
TEST_F(ExtractorAgreement, BsdtarsOwnReadings) {
  if (!kExtractorIsBsdtar) GTEST_SKIP() << kNotBsdtar;
  compareTheCorpus();
  ASSERT_EQ(known_.size(), 4u);
  for (const auto& [why, count] : known_) {
    EXPECT_GT(knownReadOtherwise_[why], 0) << "bsdtar now reads these as validated: " << why;
  }
  EXPECT_EQ(refusedAsDamaged_, 3);
}

TEST_F(ExtractorAgreement, WhatTheFuzzerFound) {
  const char* configured = std::getenv("VOSTREL_FUZZ_CORPUS");
  const path folder = configured != nullptr && *configured != '\0' ? path(configured) : path(kFuzzCorpus);
  const std::vector<Sample> corpus = filesIn(folder, "fuzz: ", Expect::either);
  if (corpus.empty()) GTEST_SKIP() << "no fuzz corpus at " << folder << " (scripts/fuzz.sh leaves one)";
  int accepted = 0;
  for (const Sample& sample : corpus) {
    if (compare(sample)) ++accepted;
    if (HasFailure()) break;
  }
  for (const auto& [why, count] : known_)
    std::printf("%4d accepted archives held only to staying in their folder (bsdtar reads them otherwise): %s\n", count,
                why.c_str());
  std::printf("%4d of %zu inputs accepted: %d unpacked exactly as validated, %d refused by the extractor\n", accepted,
              corpus.size(), agreed_, refused_);
}

}  // namespace
}  // namespace vostrel
