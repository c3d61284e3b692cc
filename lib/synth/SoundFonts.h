#pragma once

#include <QByteArray>
#include <QList>

namespace sorvane {

// The soundfonts installed on the system: the .sf2, .sf3 and .dls files under
// /usr/share/sounds/sf2, /usr/share/sounds/sf3 and /usr/share/soundfonts,
// each once under its real path (the alternatives' default-GM links resolved
// to the file they name), sorted by name, Synthesizer::defaultSoundFont()
// first when it exists.
QList<QByteArray> installedSoundFonts();

// Whether the file can be loaded as a soundfont, by FluidSynth's own loader
// reading its structure (not its samples, so a large soundfont is checked
// quickly), or a DLS file by the libinstpatch loader FluidSynth 2.3 is built
// with on Debian (its fluid_is_soundfont() says no to DLS). Throws UserError
// "サウンドフォント X がありません" when there is no such file, else
// "サウンドフォント X を読み込めません (cause)", the cause being the system's
// reason the file cannot be read, that it is neither a SoundFont nor a DLS
// file (it does not start "RIFF", size, "sfbk" or "DLS "), or what FluidSynth
// said when it refused it.
void checkSoundFont(const QByteArray &path);

// Called before FluidSynth loads a soundfont. FluidSynth logs to stderr;
// Sorvane says what went wrong in its own words: every FluidSynth message
// is kept quiet (the first error on each thread is kept for checkSoundFont's
// message). And libinstpatch, which reads DLS files, is kept open for the
// run: FluidSynth 2.3 closes it with the last synthesiser, and libinstpatch
// 1.1 opened again prints a critical glib warning at every DLS file it reads.
void prepareSoundFontLoading();

} // namespace sorvane
