#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

namespace sorvane {

// Where the settings dialog finds the soundfonts it offers, and how it makes
// sure that a file the user picks is one before taking it.
struct SoundFontCatalog
{
    // The installed soundfonts, the system's default first.
    std::function<QList<QByteArray>()> list;
    // Throws UserError naming the file and the cause when it cannot be loaded.
    std::function<void(const QByteArray &path)> check;
};

// The soundfonts of the system (the default one first) and the core's
// check, which loads a font's structure without its samples, so that a pick
// answers at once even for a large font.
SoundFontCatalog systemSoundFonts();

} // namespace sorvane
