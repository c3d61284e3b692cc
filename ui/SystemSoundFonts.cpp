/*
 * Hands over both functions uncalled; the fonts are looked up later.
 */
#include "ui/SystemSoundFonts.h"

#include "synth/SoundFonts.h"

namespace sorvane {

SoundFontCatalog systemSoundFonts()
{
    return {installedSoundFonts, checkSoundFont};
}

} // namespace sorvane
