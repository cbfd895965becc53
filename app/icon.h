// The program's icon, built in as pixels at the sizes it is shown (written at
// build time by tools/icon_pixels.cpp from app/resources/vostrel-installer.png).
#pragma once

#include <cstdint>
#include <span>

namespace vostrel {

struct IconImage {
  int size;                     // width and height in pixels
  const std::uint32_t* pixels;  // size * size premultiplied ARGB words, row by row
};

extern const std::span<const IconImage> kIconImages;

}  // namespace vostrel
