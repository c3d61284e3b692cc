#pragma once

#include <QByteArray>

namespace sorvane {

// A tiny SoundFont for test fixtures: one preset of one instrument over
// every key, playing one looped wave (a sine of 441 Hz at key 69, or a
// square wave), so that what it plays is told from any soundfont's sound.
// Compressed, it is an SF3 file: its sample Ogg Vorbis, made by libsndfile.
struct SoundFontPreset
{
    int bank = 0;           // as FluidSynth numbers banks: 128 the drum kits
    int program = 0;
    bool square = false;
    QByteArray name = "Tiny Sine";
};

enum class SampleCoding { Pcm16, OggVorbis };

QByteArray tinySoundFont(const SoundFontPreset &preset = SoundFontPreset(), SampleCoding coding = SampleCoding::Pcm16);

} // namespace sorvane
