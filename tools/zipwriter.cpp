#include "tools/zipwriter.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace vostrel::zipwriter {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;

template <typename T>
T fit(std::size_t value, const char* what) {
  if (value > std::numeric_limits<T>::max()) throw std::length_error(std::string("ZIP field too large: ") + what);
  return static_cast<T>(value);
}

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t offsetOf(const std::string& out) { return fit<std::uint32_t>(out.size(), "offset"); }

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> result{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      result[i] = c;
    }
    return result;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Entry file(std::string name, std::string data) {
  Entry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

std::string write(const Archive& archive) {
  std::string out;
  std::vector<std::uint32_t> localOffsets;

  for (const Entry& entry : archive.entries) {
    localOffsets.push_back(offsetOf(out));
    const Local& local = entry.local;
    if (!local.written) continue;
    const std::string& name = local.name ? *local.name : entry.name;
    const std::uint32_t dataSize = fit<std::uint32_t>(entry.data.size(), "data size");
    put32(out, kLocalHeaderSignature);
    put16(out, entry.versionNeeded);
    put16(out, local.flags.value_or(entry.flags));
    put16(out, local.method.value_or(entry.method));
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, local.crc.value_or(entry.crc.value_or(crc32(entry.data))));
    put32(out, local.compressedSize.value_or(entry.compressedSize.value_or(dataSize)));
    put32(out, local.uncompressedSize.value_or(entry.uncompressedSize.value_or(dataSize)));
    put16(out, local.nameLength.value_or(fit<std::uint16_t>(name.size(), "local name length")));
    put16(out, fit<std::uint16_t>(local.extra.size(), "local extra length"));
    out += name;
    out += local.extra;
    out += entry.data;
    out += local.trailer;
  }
  out += archive.beforeDirectory;

  const std::uint32_t directoryOffset = offsetOf(out);
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const Entry& entry = archive.entries[i];
    const std::uint32_t dataSize = fit<std::uint32_t>(entry.data.size(), "data size");
    put32(out, kCentralHeaderSignature);
    put16(out, entry.versionMadeBy);
    put16(out, entry.versionNeeded);
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, entry.crc.value_or(crc32(entry.data)));
    put32(out, entry.compressedSize.value_or(dataSize));
    put32(out, entry.uncompressedSize.value_or(dataSize));
    put16(out, entry.nameLength.value_or(fit<std::uint16_t>(entry.name.size(), "name length")));
    put16(out, entry.extraLength.value_or(fit<std::uint16_t>(entry.extra.size(), "extra length")));
    put16(out, entry.commentLength.value_or(fit<std::uint16_t>(entry.comment.size(), "comment length")));
    put16(out, entry.diskStart);
    put16(out, entry.internalAttributes);
    put32(out, entry.externalAttributes);
    put32(out, entry.localOffset.value_or(localOffsets[i]));
    out += entry.name;
    out += entry.extra;
    out += entry.comment;
  }
  const std::uint32_t directorySize = offsetOf(out) - directoryOffset;
  out += archive.afterDirectory;

  const End& end = archive.end;
  const std::uint16_t count = fit<std::uint16_t>(archive.entries.size(), "entry count");
  put32(out, kEndRecordSignature);
  put16(out, end.disk.value_or(0));
  put16(out, end.directoryDisk.value_or(0));
  put16(out, end.entriesOnDisk.value_or(count));
  put16(out, end.totalEntries.value_or(count));
  put32(out, end.directorySize.value_or(directorySize));
  put32(out, end.directoryOffset.value_or(directoryOffset));
  put16(out, end.commentLength.value_or(fit<std::uint16_t>(archive.comment.size(), "archive comment length")));
  out += archive.comment;
  out += archive.trailing;
  return out;
}

}  // namespace vostrel::zipwriter
