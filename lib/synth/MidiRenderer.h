#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "synth/MissingPreset.h"
#include "synth/PartChanges.h"
#include "synth/Synthesizer.h"

#include <array>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane {

// Plays a MidiSequence through a Synthesizer in fixed blocks of interleaved
// stereo floats (full scale 1.0), sending each event at its own frame, so
// that the same file gives the same samples whether it is played live or
// rendered offline. It runs at the synthesiser's rate, which should be the
// sequence's (its frames are then sent as they are; a sequence read at
// another rate is mapped to it).
// The synthesiser is reset when the renderer is made, set up for the file
// and the user's settings, and must outlive it.
//
// With separate channels, each block holds several planes one after the
// other, each of blockFrames interleaved stereo frames: the mix first, then
// each separate channel's own sound (its share of reverb and chorus
// included) in the order of the channels. The planes of the channels add up
// to the mix. The parts of the sound settings (PartChanges) rewrite the
// events, and mix the channels apart, each with its gain (its plane too).
//
// Not thread-safe: one thread at a time (the device hands it to its render
// thread for the length of a playback).
class MidiRenderer
{
public:
    static constexpr int channels = 2;
    static constexpr int blockFrames = 1024;
    // A note that is never released would sound for ever: after the last
    // event the tail is cut off after this long at the latest.
    static constexpr double maxTailSeconds = 10.0;
    // After the last event the tail has died away once the output (reverb
    // included) has stayed below -60 dBFS this long.
    static constexpr double silenceToEndSeconds = 0.15;
    static constexpr int silenceLevel = 32;     // -60 dBFS in 16-bit steps

    // Throws UserError when the synthesiser cannot be reset.
    MidiRenderer(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence,
                 const SoundSettings &sound = SoundSettings(), uint16_t separateChannels = 0);

    MidiRenderer(const MidiRenderer &) = delete;
    MidiRenderer &operator=(const MidiRenderer &) = delete;

    // Planes in a block: the mix, and one per separate channel.
    int planes() const { return planes_; }

    // Renders the next blockFrames frames into out (blockFrames * channels
    // * planes() samples). A file may hold millions of events at one instant: once
    // stop is set the block is given up between two of them (its sound is
    // then of no use, and the caller stops).
    void renderBlock(float *out, const std::atomic<bool> *stop = nullptr);

    // A part of a piece begins with the music before it, played to nobody
    // (MidiSequence::preRollFrames); the first renderBlock() plays it, or
    // this, beforehand, when the moment matters (a real-time take plays it
    // before its lead-in, so that the blocks then come in time). False when
    // stop came first.
    bool playPreRoll(const std::atomic<bool> *stop = nullptr);

    // Ends the music at this frame of the sequence, rests and ringing
    // included, in place of waiting for the tail to die away (a tail of a
    // fixed length, a loop faded out as it goes on). finished() then comes
    // with the block that reaches it.
    void endAt(int64_t sequenceFrame) { endFrame_ = sequenceFrame; }

    int outputRate() const { return rate_; }
    // A frame at sequenceRate as a frame at rate, to the nearest, exactly.
    static int64_t atRate(int64_t frame, int sequenceRate, int rate);

    // True once every event has been sent, the End of Track that the
    // sequence follows has been reached, and the tail has died away (or
    // been cut off).
    bool finished() const { return finished_; }
    int64_t framesRendered() const { return framesRendered_; }
    // Notes that found every voice in use, so that FluidSynth cut another
    // one short to play them (it keeps no count of its own).
    int64_t notesBeyondPolyphony() const { return notesBeyondPolyphony_; }
    // The presets notes were played with that no soundfont has, each once,
    // in the order they were first played; and whether any note played at
    // all (a file can ask only for presets that are missing, and be silent).
    const std::vector<MissingPreset> &missingPresets() const { return missingPresets_; }
    bool anyNotePlayed() const { return anyNotePlayed_; }

private:
    Synthesizer &synthesizer_;
    std::shared_ptr<const MidiSequence> sequence_;
    int rate_;
    int sequenceRate_;
    size_t nextEvent_ = 0;
    uint16_t separateChannels_;
    PartChanges parts_;
    uint16_t renderedApart_;        // the planes' channels and those the parts mix
    int planes_;
    std::vector<float> left_, right_;
    std::vector<float> channelBuffers_;     // separate: left and right of each of the 16 channels
    std::vector<float *> channelPointers_;

    void renderPiece(int from, int to);
    bool renderFrames(float *out, int frames, const std::atomic<bool> *stop);
    bool preRollPlayed_ = false;
    bool chorusOn_;
    static constexpr double chorusSweepHz = 0.3;   // FluidSynth's synth.chorus.speed
    struct RunUp
    {
        int64_t frames = 0;
        int64_t reverbFrames = 0;   // the last of them, with the reverb running
    };
    RunUp effectsRunUp(int64_t start) const;
    bool runOnSilence(int64_t frames, bool reverbHeld, const std::atomic<bool> *stop);
    // Sends one event, noting what its notes are played with.
    void send(const MidiEvent &event);
    void mixChannels(float *out);
    bool finished_ = false;
    int64_t framesRendered_ = 0;
    int64_t quietFrames_ = 0;       // in a row, since the last event
    int64_t notesBeyondPolyphony_ = 0;
    int64_t endFrame_ = -1;

    // Which preset a channel plays is read when it may have changed (a
    // program change, a system exclusive message, the start), as FluidSynth
    // reads the bank only then, and judged on the channel's next note.
    void readPresets();
    void notePreset(int channel);
    static constexpr int midiChannels = 16;
    std::array<std::optional<Synthesizer::ChannelPreset>, midiChannels> unjudgedPresets_;
    std::vector<MissingPreset> missingPresets_;
    bool anyNotePlayed_ = false;
};

} // namespace sorvane
