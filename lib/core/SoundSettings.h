#pragma once

#include "core/FileFormats.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace sorvane {

// Which system the synthesiser plays a file as: the one the file's own
// reset message chooses, or one forced on every file.
enum class SoundMode { Auto, Gm, Gm2, Gs, Xg };

// How the synthesiser reads a sample between its stored points: FluidSynth's
// interpolation, from none (the fastest) to 7th order (the best and dearest).
enum class Interpolation { None, Linear, FourthOrder, SeventhOrder };

// Files of the MIDI channels apart ("stems"), beside the mix or instead.
enum class StemFiles { None, WithMix, Only };
// How a piece ends: when its sound has died away (as it always has) or a
// fixed time after its last note, with or without a fade-out; and what is
// made of a loop the file marks.
enum class TailRule { UntilSilent, Fixed };
enum class LoopPlay {
    AsWritten,      // the loop's marks ignored
    Repeat,         // the loop played loopCount times, then faded out over
                    // fadeSeconds as it goes on (or, with no fade, ended as
                    // the tail rule says)
    LoopFile,       // the introduction and one pass, its loop points in the file
};
struct PieceEnding
{
    TailRule tail = TailRule::UntilSilent;
    double tailSeconds = 2.0;       // after the last note, for TailRule::Fixed
    double fadeSeconds = 0;         // 0: no fade-out
    LoopPlay loop = LoopPlay::AsWritten;
    int loopCount = 2;

    static constexpr double maxTailSeconds = 30;
    static constexpr double maxFadeSeconds = 30;
    static constexpr int maxLoopCount = 99;

    friend bool operator==(const PieceEnding &a, const PieceEnding &b)
    {
        return a.tail == b.tail && a.tailSeconds == b.tailSeconds && a.fadeSeconds == b.fadeSeconds
               && a.loop == b.loop && a.loopCount == b.loopCount;
    }
};

// The parts of a piece as the user changes them: channels muted or played
// alone, each channel's gain, the instrument a channel plays, the kit every
// drum channel plays, and a key change. Channels are from 0 here (the
// command line and the stems count them from 1); programs and kits are
// 0 to 127, as the report names presets.
struct PieceParts
{
    static constexpr int channels = 16;
    uint16_t muted = 0;                 // bit n: channel n silenced
    uint16_t solo = 0;                  // bit n: channel n among those played alone
    std::array<double, channels> gainDb{};      // 0: as the file plays it
    std::array<int, channels> program = noPrograms();  // -1: the file's own
    int drumKit = -1;                   // -1: the file's own
    int transpose = 0;                  // semitones, melodic channels only

    static constexpr double minGainDb = -60;
    static constexpr double maxGainDb = 24;
    static constexpr int maxTranspose = 24;

    static constexpr std::array<int, channels> noPrograms()
    {
        std::array<int, channels> none{};
        for (int &program : none)
            program = -1;
        return none;
    }
    // The channels heard: those played alone, if any, less those muted.
    uint16_t heardChannels() const { return uint16_t((solo != 0 ? solo : 0xFFFF) & ~muted); }
    // Whether the mix is made of the channels apart, each with its gain.
    bool mixesChannels() const
    {
        if (muted != 0 || solo != 0)
            return true;
        for (double gain : gainDb)
            if (gain != 0)
                return true;
        return false;
    }
    bool changesInstruments() const { return drumKit >= 0 || program != noPrograms(); }
    bool changesAnything() const { return mixesChannels() || changesInstruments() || transpose != 0; }

    friend bool operator==(const PieceParts &a, const PieceParts &b)
    {
        return a.muted == b.muted && a.solo == b.solo && a.gainDb == b.gainDb && a.program == b.program
               && a.drumKit == b.drumKit && a.transpose == b.transpose;
    }
};

// Which part of the piece is played, and how fast: the times are of the
// music as played (after the tempo), in seconds from its start.
struct MusicSpan
{
    double fromSeconds = 0;
    double toSeconds = 0;           // 0: to the end of the music
    int tempoPercent = 100;         // 50: half as fast, twice as long
    // The command line's clips: the piece cut into files clipSeconds long,
    // one every clipEverySeconds (0: one after the other); 0: no clips.
    double clipSeconds = 0;
    double clipEverySeconds = 0;

    static constexpr double maxSeconds = 24 * 3600;
    static constexpr int minTempo = 25;
    static constexpr int maxTempo = 400;
    static constexpr double minClipSeconds = 0.1;
    static constexpr double maxClipSeconds = 3600;

    // One of the clips --clips cut a piece into (not a setting).
    bool ofClips = false;

    bool isWhole() const { return fromSeconds == 0 && toSeconds == 0; }

    friend bool operator==(const MusicSpan &a, const MusicSpan &b)
    {
        return a.fromSeconds == b.fromSeconds && a.toSeconds == b.toSeconds && a.tempoPercent == b.tempoPercent
               && a.clipSeconds == b.clipSeconds && a.clipEverySeconds == b.clipEverySeconds;
    }
};

// What the user chooses about the sound of the files made: in the settings
// dialog of the window and as flags of the command line, one description
// for both. The defaults make the files Sorvane has always made.
struct SoundSettings
{
    // SoundFont (.sf2, .sf3) and DLS files, a preset taken from the first
    // that has it; empty: the system's default soundfont.
    QList<QByteArray> soundFonts;
    FileFormat fileFormat = FileFormat::Wav16;
    int sampleRate = 44100;
    // Every file scaled so that its highest peak is at normalizedPeakDb.
    bool normalize = false;
    SoundMode mode = SoundMode::Auto;
    // The synthesiser's reverb and chorus: on or off, and how much (0 to 1).
    // The defaults are FluidSynth's own, as files have always been made.
    bool reverb = true;
    double reverbAmount = defaultReverbAmount;
    bool chorus = true;
    double chorusAmount = defaultChorusAmount;
    // How many voices sound at once at most; a note beyond steals one.
    int polyphony = defaultPolyphony;
    // FluidSynth's own default, as files have always been made.
    Interpolation interpolation = Interpolation::FourthOrder;
    // A file per MIDI channel that plays, each with its own share of the
    // effects: together they are the mix.
    StemFiles stems = StemFiles::None;
    PieceEnding ending;
    PieceParts parts;
    MusicSpan span;
    // A lossy file's quality, 0 to 10 (see FileQuality.h); -1 for the
    // format's default.
    int quality = -1;
    // With normalize: the loudness every file is brought to, in LUFS
    // (EBU R128), its peaks never above normalizedPeakDb; 0 for the peak
    // alone at normalizedPeakDb.
    double loudnessTarget = 0;
    static constexpr double loudnessTargets[] = {-14, -16, -23};
    // The targets --loudness takes: from a whisper to louder than any
    // streaming service asks.
    static constexpr double minLoudness = -40;
    static constexpr double maxLoudness = -5;

    static constexpr double normalizedPeakDb = -1.0;
    static constexpr int sampleRates[] = {44100, 48000};
    static constexpr double defaultReverbAmount = 0.9;
    static constexpr double defaultChorusAmount = 0.5;
    static constexpr int defaultPolyphony = 256;    // FluidSynth's
    static constexpr int minPolyphony = 16;
    static constexpr int maxPolyphony = 4096;
    static constexpr SoundMode modes[] = {SoundMode::Auto, SoundMode::Gm, SoundMode::Gm2, SoundMode::Gs, SoundMode::Xg};
    // As the settings dialog names it.
    static QString modeLabel(SoundMode mode)
    {
        return mode == SoundMode::Auto ? QStringLiteral("自動") : modeName(mode).toUpper();
    }
    // The mode's word on the command line and in the stored settings.
    static QString modeName(SoundMode mode)
    {
        switch (mode) {
        case SoundMode::Gm: return QStringLiteral("gm");
        case SoundMode::Gm2: return QStringLiteral("gm2");
        case SoundMode::Gs: return QStringLiteral("gs");
        case SoundMode::Xg: return QStringLiteral("xg");
        case SoundMode::Auto: break;
        }
        return QStringLiteral("auto");
    }
    static std::optional<SoundMode> modeNamed(const QString &name)
    {
        for (SoundMode mode : modes)
            if (modeName(mode) == name)
                return mode;
        return std::nullopt;
    }

    friend bool operator==(const SoundSettings &a, const SoundSettings &b)
    {
        return a.soundFonts == b.soundFonts && a.fileFormat == b.fileFormat && a.sampleRate == b.sampleRate
               && a.normalize == b.normalize && a.mode == b.mode && a.reverb == b.reverb
               && a.reverbAmount == b.reverbAmount && a.chorus == b.chorus && a.chorusAmount == b.chorusAmount
               && a.polyphony == b.polyphony && a.interpolation == b.interpolation && a.stems == b.stems
               && a.ending == b.ending && a.span == b.span && a.quality == b.quality && a.loudnessTarget == b.loudnessTarget
               && a.parts == b.parts;
    }
};

} // namespace sorvane
