#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Renders one MIDI file through FluidSynth in fixed blocks of interleaved
// 16-bit stereo, with the MIDI player driven by the sample clock, so that the
// same file gives the same samples whether it is played live or rendered
// offline. Owns the FluidSynth settings, synthesiser and player.
//
// Not thread-safe: one thread at a time (the device hands it to its render
// thread for the length of a playback).
class SynthRenderer
{
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;
    static constexpr int blockFrames = 1024;
    // A note that is never released would sound for ever: after the last
    // event the tail is cut off after this long at the latest.
    static constexpr double maxTailSeconds = 10.0;
    // After the last event the tail has died away once the output (reverb
    // included) has stayed below -60 dBFS this long.
    static constexpr double silenceToEndSeconds = 0.15;
    static constexpr int silenceLevel = 32;     // -60 dBFS in 16-bit steps

    static QByteArray defaultSoundFont();

    // Throws MediaDeviceError if the soundfont cannot be loaded or the
    // synthesiser cannot be created. midiBytes must already have been checked.
    SynthRenderer(const QByteArray &midiBytes, const QByteArray &soundFontPath);
    ~SynthRenderer();

    SynthRenderer(const SynthRenderer &) = delete;
    SynthRenderer &operator=(const SynthRenderer &) = delete;

    // Renders the next block of blockFrames frames into out
    // (blockFrames * channels samples).
    void renderBlock(int16_t *out);

    // True once every event has played and the tail has died away (or been cut).
    bool finished() const { return finished_; }
    int64_t framesRendered() const { return framesRendered_; }

private:
    struct Data;
    std::unique_ptr<Data> d;
    bool finished_ = false;
    int64_t framesRendered_ = 0;
    int64_t lastEventFrame_ = -1;   // frame at which every event had played
    int64_t quietFrames_ = 0;
};
