#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

// Where the settings dialog finds the soundfonts it offers, and how it makes
// sure that a file the user picks is one before taking it.
struct SoundFontCatalog
{
    // The installed soundfonts, the system's default first.
    std::function<QList<QByteArray>()> list;
    // Throws UserError naming the file and the cause when it cannot be loaded.
    std::function<void(const QByteArray &path)> check;
};

// The soundfonts of the system: the default one, then the .sf2 and .sf3
// files of the shared soundfont folders. The check reads only the file's
// header, so that a pick answers at once even for a large font.
SoundFontCatalog systemSoundFonts();
