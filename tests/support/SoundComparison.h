#pragma once

#include "WavAnalysis.h"

#include "core/SoundSettings.h"
#include "synth/MissingPreset.h"

#include <QByteArray>
#include <vector>

namespace sorvane {

class Synthesizer;

// How far a sound is from the one expected: the RMS of their difference
// (the shorter padded with silence) against the RMS of the expected, in dB;
// -infinity when they are the same, +infinity when the expected is silent
// and the other not.
double differenceDb(const WavContents &played, const WavContents &expected);

// The frequency of the strongest partial within a few percent of near, over
// frames [from, from + count), to a hundredth of a hertz: a Hann-windowed
// Fourier transform searched finely around its peak.
double frequencyNear(const WavContents &wav, int64_t from, int64_t count, double near);

// How many cents a frequency lies above another.
double centsBetween(double frequency, double reference);

// A MIDI file played through the program's renderer as a take plays it, with
// the presets it reported missing.
struct ReportedRender
{
    WavContents sound;
    std::vector<MissingPreset> missing;
};
ReportedRender renderReporting(Synthesizer &synthesizer, const QByteArray &midi,
                               const SoundSettings &sound = SoundSettings(), double maxSeconds = 30);

} // namespace sorvane
