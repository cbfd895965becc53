// The program's icon, built in as pixels at the sizes it is shown (written at
// build time by tools/icon_pixels.cpp from app/resources/vostrel-installer.png),
// and the same as the toolkit's icon, which the boxes of the standard style
// (app/alert.h) and the application's windows (app/application.h) show.
#pragma once

#include <cstdint>
#include <span>

class QIcon;

namespace vostrel {

struct IconImage {
  int size;                     // width and height in pixels
  const std::uint32_t* pixels;  // size * size premultiplied ARGB words, row by row
};

extern const std::span<const IconImage> kIconImages;

// The installer's icon made of kIconImages. Needs a QGuiApplication.
QIcon applicationIcon();

}  // namespace vostrel
