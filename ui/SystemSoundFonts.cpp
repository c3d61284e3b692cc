#include "ui/SystemSoundFonts.h"

#include "synth/SoundFonts.h"

SoundFontCatalog systemSoundFonts()
{
    return {installedSoundFonts, checkSoundFont};
}
