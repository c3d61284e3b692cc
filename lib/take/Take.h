#pragma once

#include "core/AudioFormat.h"
#include "core/SoundSettings.h"
#include "midi/Music.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class LevelWatch;

// Where the sound of a take comes from.
enum class SoundOrigin {
    Synthesizer,        // the very blocks that the synthesiser renders
    RecordingDevice,    // the system's recording input (PULSE_SOURCE honoured)
};

// How fast a take goes.
enum class Pace {
    RealTime,           // played as it is recorded, at the music's own speed
    Fast,               // as fast as the synthesiser renders, played to nobody;
                        // the recording device cannot go faster than the music
};

// Called by a take once it knows every file it is about to write (the mix
// and the stems, by their targets), before it makes any: whoever asked may
// refuse them by throwing UserError naming the file, and the take then does
// not start. Runs on the thread that starts the take.
using OutputClaim = std::function<void(const QList<QByteArray> &targets)>;

// What one take needs: the music, already read, and the WAV file to make.
struct TakeRequest
{
    Music music;
    QByteArray wavPath;
    SoundOrigin origin = SoundOrigin::Synthesizer;
    Pace pace = Pace::RealTime;
    // The soundfont, the file's format, the rate and the loudness.
    SoundSettings sound;
    // Where a real-time take tells how loud its sound is (the window's
    // meter); none when nobody watches.
    std::shared_ptr<LevelWatch> levelWatch;
    // The command line's check of the names; none in the window.
    OutputClaim claimOutputs = {};

    // What flows from the synthesiser to the streams and the file.
    AudioFormat format() const { return AudioFormat{sound.sampleRate, 2}; }
};

// What the sound of a take measured as its blocks went into the file, for
// the report of a collection: set by the take's thread before its queued
// finished(), read after it.
struct SoundMeasures
{
    bool measured = false;          // false: a take that does not measure
    double loudness = 0;            // integrated, LUFS; -infinity for silence
    double peakDb = 0;              // sample peak, dBFS; -infinity for silence
    int64_t clippedSamples = 0;     // |x| >= 1.0: clipped by an integer file
    int64_t notesBeyondPolyphony = 0;
    // Presets the music asks for that the soundfont lacks, as the
    // synthesiser names them: for the take to fill once it detects them.
    QStringList missingPresets;
};

// One take: makes the WAV file of the music (in real time, playing it as it
// records, or as a fast conversion), then saves the file. Lives on the UI thread; its work runs on threads of
// its own, which report back only through the queued signals below.
class Take : public QObject
{
    Q_OBJECT

public:
    ~Take() override = default;

    // Starts recording and then playback, and returns at once. Throws
    // UserError naming the file and the cause when the take cannot start;
    // an existing file at the WAV path is then left as it was.
    virtual void start() = 0;

    // Ends the take now; returns within about a second. A take in real time
    // saves what it recorded so far; a fast conversion leaves nothing behind
    // and any existing file as it was. finished() is not emitted for a take
    // ended this way.
    virtual void stopAndSave() = 0;
    // After stopAndSave(): why the take could not be saved, naming where
    // the recording is; empty when it was saved.
    virtual QString stopFailure() const { return {}; }

    // How far the take is, in frames of its format: expected is known from
    // the music's length (its tail is not), so done may pass it a little.
    struct Progress
    {
        int64_t done = 0;
        int64_t expected = 0;
    };
    // Any thread may ask, at any time after start().
    virtual Progress progress() const = 0;
    // After finished(): what the file's sound measured.
    virtual SoundMeasures measures() const { return {}; }
    // After finished(): the files saved, the main one (the mix, else the
    // first stem) first, partial ones by the names they got; empty when
    // none was.
    const QList<QByteArray> &savedPaths() const { return savedPaths_; }

signals:
    // Emitted once per started take, after its file has been saved or its
    // saving has failed. complete is false when the take broke off or could
    // not be saved; message then says why and what was kept.
    void finished(bool complete, const QString &message);
    // Something the user should know that is not a failure.
    void notice(const QString &text);

protected:
    // By the take's own thread before its queued finished(): where its
    // files went, as TakeOutputs::savedPaths() says, those not saved left out.
    void setSavedPaths(const QList<QByteArray> &paths)
    {
        savedPaths_.clear();
        for (const QByteArray &path : paths)
            if (!path.isEmpty())
                savedPaths_ << path;
    }

private:
    QList<QByteArray> savedPaths_;
};

// Makes the take for a request; the engine's way to the devices.
using TakeFactory = std::function<std::unique_ptr<Take>(const TakeRequest &)>;
Q_DECLARE_METATYPE(SoundOrigin)
Q_DECLARE_METATYPE(Pace)
