#pragma once

#include "synth/SynthesizerSetup.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvane {

// The FluidSynth synthesiser with its soundfonts, loaded once and kept for
// the whole run. A preset is played from the first soundfont in the list
// that has it. Events are sent one at a time between renders; an event
// takes effect at the start of the next 64-frame step of the synthesiser's
// own clock, which counts from its creation or its last reset.
//
// Not thread-safe: one thread at a time.
class Synthesizer
{
public:
    // The rate of a synthesiser made without one.
    static constexpr int defaultSampleRate = 44100;

    // SORVANE_SOUNDFONT when set, else the soundfont of the system.
    static QByteArray defaultSoundFont();

    // Throws UserError when a soundfont cannot be loaded or the
    // synthesiser cannot be created. An empty list is the default soundfont.
    explicit Synthesizer(const QList<QByteArray> &soundFontPaths, int sampleRate = defaultSampleRate);
    explicit Synthesizer(const QByteArray &soundFontPath = defaultSoundFont(), int sampleRate = defaultSampleRate);
    ~Synthesizer();

    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Back to the state of a new synthesiser with the same soundfont, made
    // with setup: every voice silenced, reverb and chorus emptied, programs,
    // controllers, tunings and the clock reset. What is rendered afterwards
    // is sample for sample what a new one would render. The soundfont is not
    // read again. Throws UserError when memory runs out; the synthesiser is
    // then as it was.
    void reset(const SynthesizerSetup &setup = SynthesizerSetup());

    // A channel message: status 0x80 to 0xEF and its data bytes. A note-on
    // of velocity 0 is a note-off. RPN 5 (modulation depth range) sets how
    // far the modulation wheel's vibrato goes.
    void sendChannelMessage(uint8_t status, uint8_t data1, uint8_t data2);
    // A system exclusive message without its F0 and F7. A GM, GM2, GS or XG
    // reset resets the synthesiser's channels and tuning but keeps the
    // setup's way of reading bank selects, which the take chose. GS and XG
    // messages are heard from any device 0x10 to 0x1F; in GS, "use for
    // rhythm part" turns a channel into a drum channel with the standard kit
    // (or back into a melodic one with the first sound of bank 0). Master
    // fine and coarse tuning (universal, and GS master tune and key shift)
    // and GS scale tuning retune the channels, the notes sounding too; a
    // shift of semitones leaves drum kits as they are. A message the
    // synthesiser does not know is ignored.
    void sendSysex(const uint8_t *data, size_t size);

    // The preset a channel asked for (its bank as the setup reads bank
    // selects, its program) and the one it plays: when no soundfont has the
    // one asked for, FluidSynth plays the same program of bank 0, else the
    // first of bank 0 (a drum channel, or an XG sound-effect kit, the
    // standard kit), else nothing.
    struct ChannelPreset
    {
        int bank = 0;
        int program = 0;
        bool found = false;         // false: the channel plays nothing
        int playedBank = 0;
        int playedProgram = 0;
        QByteArray playedName;
        // A drum channel of GS or XG plays the kits whatever bank it asked
        // for; where the bank chose among kits (GM2, XG's effect kits), a kit
        // of another bank is another sound.
        bool kitOfAnyBank = true;
        bool substituted() const
        {
            return !found || playedProgram != program
                   || (playedBank != bank && !(kitOfAnyBank && playedBank == drumBank));
        }
    };
    ChannelPreset channelPreset(int channel) const;

    // Whether a channel plays a drum kit now: one of the soundfonts' kits,
    // or a kit of another bank (XG's effect kits).
    bool playsDrums(int channel) const;
    // Plays a channel with a preset of the soundfonts' own: kit program of
    // the kits, or program of bank 0, whatever bank selects chose before;
    // a program change afterwards chooses as on any channel.
    void playInstrument(int channel, bool drums, int program);

    int sampleRate() const { return sampleRate_; }
    // The most voices that sound at once, and how many sound (or are
    // being let go) now; a note of several samples takes several voices.
    int polyphony() const;
    int activeVoices() const;

    // Renders the next frames into two channels of floats (full scale 1.0).
    // For a setup without separate channels.
    void render(float *left, float *right, int frames);
    // For a setup with separate channels: adds the next frames of each MIDI
    // channel, its effects included, to channels[2 * n] (left) and
    // channels[2 * n + 1] (right) for channel n, all 16 of them.
    static constexpr int midiChannels = 16;
    void renderChannels(float *const *channels, int frames);

    // Holds the reverb still: while held, its units are not run, and their
    // clock stands (the chorus's runs on). From the next block of 64 frames.
    void holdReverb(bool held);

    // The name of the preset that channel (from 0) plays now, as the
    // soundfont spells it; empty when it has none.
    QByteArray presetName(int channel) const;

    static constexpr int drumBank = 128;    // the soundfont's kits

private:
    void programChange(int channel, int program);
    void useForRhythmPart(int channel, bool drums);
    void retune(int channel);
    void retuneAll();

    struct Data;
    std::unique_ptr<Data> d;
    int sampleRate_;
};

} // namespace sorvane
