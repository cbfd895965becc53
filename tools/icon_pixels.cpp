// Build tool: writes the program's icon as pixels in a C++ source, at the
// sizes the boxes show it, so that the program makes its icon from memory at
// start. Decoding a PNG at run time would have Qt look through its image
// format plugins first, a cost paid before the first box appears.
//
// Usage: vostrel-icon-pixels PICTURE_PNG OUTPUT_CPP
//
// The output defines vostrel::kIconImages (app/icon.h): premultiplied ARGB,
// one 32-bit word a pixel, row by row, smoothly scaled from the picture.

#include <QImage>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/output.h"

namespace {

// The window's icon, as title bars and task lists show it, and the 64-pixel
// picture in the boxes, each also at twice the density. No larger: Qt hands
// every size to the window manager with each window it opens, so a 256-pixel
// image would cost a quarter of a megabyte of traffic before every box.
constexpr int kSizes[] = {32, 64, 128};

std::string pixels(const QImage& picture, int size, const std::string& name) {
  const QImage image = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::string out = "const std::uint32_t " + name + "[] = {";
  char word[16];
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    out += "\n ";
    for (int x = 0; x < size; ++x) {
      std::snprintf(word, sizeof word, " 0x%08xu,", static_cast<unsigned>(row[x]));
      out += word;
    }
  }
  return out + "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 3) throw std::runtime_error("usage: vostrel-icon-pixels PICTURE_PNG OUTPUT_CPP");
    QImage picture;
    if (!picture.load(QString::fromLocal8Bit(argv[1]))) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::string out = "// Made by tools/icon_pixels.cpp from the program's icon; do not edit.\n"
                      "#include \"app/icon.h\"\n\nnamespace vostrel {\nnamespace {\n\n";
    std::string table = "const IconImage kImages[] = {\n";
    for (const int size : kSizes) {
      const std::string name = "kPixels" + std::to_string(size);
      out += pixels(picture, size, name) + "\n";
      table += "    {" + std::to_string(size) + ", " + name + "},\n";
    }
    out += "}  // namespace\n\n" + table + "};\n\nconst std::span<const IconImage> kIconImages(kImages);\n\n}  // namespace vostrel\n";
    vostrel::tools::writeFile(argv[2], out);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vostrel-icon-pixels: %s\n", error.what());
    return 1;
  }
}
