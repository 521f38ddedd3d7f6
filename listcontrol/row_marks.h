// The two 16 x 16 row marks: image 1 for the connected row, image 2 for a row that was connected
// before. Drawn here rather than shipped as pictures, on magenta that then becomes transparent.
#pragma once

#include <QPixmap>

namespace zc::listcontrol {

enum RowMark {
  kNoMark = 0,
  kConnectedMark = 1,
  kConnectedBeforeMark = 2,
};

// kNoMark gives a fully transparent square, so unmarked rows keep their text in line with marked
// ones.
QPixmap DrawRowMark(RowMark mark);

}  // namespace zc::listcontrol
