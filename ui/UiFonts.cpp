/*
 * Builds a new font per call from families Qt tries in order.
 */
#include "ui/UiFonts.h"

#include <QStringList>

namespace sorvane {

QFont japaneseUiFont(int pixelSize)
{
    QFont font;
    // The first two are one face's Japanese and English names.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace sorvane
