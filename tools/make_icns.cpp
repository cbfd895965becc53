// Build tool: makes the macOS bundle's icon (.icns) from the 1024-pixel
// picture, with every size Finder and the Dock ask for, 16 to 1024 pixels,
// each also at twice the density. The same on every system, so the icon a Mac
// gets is the one the tests read here.
//
// Usage: vostrel-make-icns PICTURE_PNG OUTPUT_ICNS
//
// An icns file is "icns" and its whole length, then entries of a four-letter
// type, the entry's length (both big-endian, the length counting these eight
// bytes) and, for all the types below, a PNG image.

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/output.h"

namespace {

struct Entry {
  const char* type;
  int pixels;
};

// iconutil's set: 16, 32, 128, 256 and 512 points, each at 1x and 2x.
constexpr Entry kEntries[] = {
    {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
    {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
};

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string png(const QImage& picture, int pixels) {
  const QImage scaled = picture.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!scaled.save(&buffer, "PNG")) throw std::runtime_error("cannot encode a PNG of " + std::to_string(pixels) + " pixels");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PICTURE_PNG OUTPUT_ICNS\n", argv[0]);
    return 2;
  }
  try {
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) throw std::runtime_error(std::string(argv[1]) + " is not a picture Qt can read");
    if (picture.width() < 1024 || picture.height() != picture.width())
      throw std::runtime_error(std::string(argv[1]) + " must be square and at least 1024 pixels wide");
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    std::string body;
    for (const Entry& entry : kEntries) {
      const std::string image = png(argb, entry.pixels);
      body.append(entry.type, 4);
      appendBigEndian(body, static_cast<std::uint32_t>(8 + image.size()));
      body += image;
    }
    std::string icns = "icns";
    appendBigEndian(icns, static_cast<std::uint32_t>(8 + body.size()));
    vostrel::tools::writeFile(argv[2], icns + body);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vostrel-make-icns: %s\n", error.what());
    return 1;
  }
  return 0;
}
