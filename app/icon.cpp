#include "app/icon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vostrel {

QIcon applicationIcon() {
  QIcon icon;
  for (const IconImage& image : kIconImages) {
    const QImage pixels(reinterpret_cast<const uchar*>(image.pixels), image.size, image.size,
                        QImage::Format_ARGB32_Premultiplied);
    icon.addPixmap(QPixmap::fromImage(pixels));
  }
  return icon;
}

}  // namespace vostrel
