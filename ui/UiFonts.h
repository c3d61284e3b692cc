#pragma once

#include <QFont>

namespace sorvane {

// The windows' Japanese proportional face at a height in pixels: MS P Gothic
// where it exists, IPAPGothic (Debian's fonts-ipafont-gothic) in its place.
QFont japaneseUiFont(int pixelSize);

} // namespace sorvane
