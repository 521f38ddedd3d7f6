#include "row_marks.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include "ctr_list_layout.h"

namespace zc::listcontrol {

QPixmap DrawRowMark(RowMark mark) {
  QImage image(kMarkSize, kMarkSize, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);  // magenta must stay pure for the mask
    if (mark == kConnectedMark) {
      // A green disc with a white tick: the counter in use.
      p.setPen(QColor(0, 100, 0));
      p.setBrush(QColor(40, 170, 60));
      p.drawEllipse(1, 1, 13, 13);
      p.setPen(QPen(Qt::white, 2));
      p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(6, 10), QPoint(11, 5)}));
    } else if (mark == kConnectedBeforeMark) {
      // A grey disc with a white dot: the counter used earlier, plain on a selected row too.
      p.setPen(QColor(70, 70, 70));
      p.setBrush(QColor(150, 150, 150));
      p.drawEllipse(1, 1, 13, 13);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(5, 5, 5, 5);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(
      QBitmap::fromImage(image.createMaskFromColor(QColor(Qt::magenta).rgb(), Qt::MaskInColor)));
  return pixmap;
}

}  // namespace zc::listcontrol
