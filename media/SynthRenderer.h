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
    // The tail has died away once the synthesiser has no voice left and its
    // output has stayed at digital zero this long (reverb included).
    static constexpr double silenceToEndSeconds = 0.1;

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
    int64_t silentFrames_ = 0;
};
