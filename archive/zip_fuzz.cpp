// libFuzzer target: validateZIP on arbitrary bytes. Any outcome other than
// returning or throwing InstallError (a crash, an out-of-bounds read, an
// overflow, another exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string_view>

#include "archive/zip.h"
#include "base/error.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vostrel::validateZIP(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vostrel::InstallError&) {
  }
  return 0;
}

// The archive's offsets and lengths are measured against its own size, so
// bounds errors live at values just around the end (and at the top of the
// 32-bit range, where sums wrap). Byte-level mutation almost never writes
// such a value into the right field; one time in four, this does.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  if (size < 4 || random() % 4 != 0) return LLVMFuzzerMutate(data, size, maxSize);

  const auto length = static_cast<std::uint32_t>(size);
  const std::uint32_t interesting[] = {length,     length - 1, length - 2, length - 3,  length - 4,
                                       length - 22, length - 46, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000};
  const std::uint32_t value = interesting[random() % std::size(interesting)];
  const std::size_t width = random() % 2 ? 4 : 2;
  const std::size_t at = random() % (size - width + 1);
  for (std::size_t i = 0; i < width; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return size;
}
