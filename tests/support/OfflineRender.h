#pragma once

#include "WavAnalysis.h"

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"

#include <QByteArray>
#include <limits>
#include <memory>

namespace sorvane {

class Synthesizer;

// The MIDI file read from bytes, as a take holds it.
std::shared_ptr<const MidiSequence> parsed(const QByteArray &midi);

// Every block that the program's renderer gives for a sequence, up to and
// including the one in which it reports the end of the tail (or once
// maxSeconds are rendered): what a take plays after its lead-in of silence.
// The synthesiser is set up as a take with the sound settings sets it up.
WavContents renderOffline(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence,
                          double maxSeconds = std::numeric_limits<double>::infinity(),
                          const SoundSettings &sound = SoundSettings());
// The same on a new synthesiser with the settings' soundfonts (else the default).
WavContents renderOffline(const QByteArray &midi, const SoundSettings &sound = SoundSettings());

} // namespace sorvane
