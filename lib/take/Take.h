#pragma once

#include "core/AudioFormat.h"
#include "core/SoundSettings.h"
#include "midi/Music.h"
#include "take/TakeResult.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sorvane {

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

// The command line's report of a take, used by the take on its own thread,
// before anything else of its end is said: render makes the line a result
// comes to, write appends a line (one write(2)). A take that is about to
// name its files renders the result it will have once they have their
// names, and writes that line the instant they have them (the names as
// foreseen; else it renders its true result then), so that a program killed
// at any moment leaves a report that says what is there. Neither may block
// for long, nor touch a QObject.
struct ResultReport
{
    std::function<QByteArray(const TakeResult &result)> render;
    std::function<void(const QByteArray &line)> write;

    explicit operator bool() const { return render && write; }
    void operator()(const TakeResult &result) const { write(render(result)); }
};

// What one take needs: the music, already read, and the file to make (of any
// format: the mix's path; its stems are named after it).
struct TakeRequest
{
    Music music;
    QByteArray outputPath;
    SoundOrigin origin = SoundOrigin::Synthesizer;
    Pace pace = Pace::RealTime;
    // The soundfont, the file's format, the rate and the loudness.
    SoundSettings sound;
    // Where a real-time take tells how loud its sound is (the window's
    // meter); none when nobody watches.
    std::shared_ptr<LevelWatch> levelWatch;
    // The command line's check of the names; none in the window.
    OutputClaim claimOutputs = {};
    // The command line's report; none in the window.
    ResultReport reportResult = {};

    // What flows from the synthesiser to the streams and the file.
    AudioFormat format() const { return AudioFormat{sound.sampleRate, 2}; }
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
    // ended this way: its result (partial, or stopped) goes to the request's
    // reportResult alone. Every stop (the scheduler's, hence the window's
    // 中止 and closing, and a signal to the command line) ends its takes so.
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

signals:
    // Emitted once per started take, after its files have been saved or
    // their saving has failed: everything about how it ended, in one value
    // (see TakeResult). Made, Partial (broke off; what was recorded kept)
    // or Failed.
    void finished(const TakeResult &result);
    // Something the user should know in passing that is not about the file
    // (nobody hears the take); what is about the file is in the result.
    void notice(const QString &text);
};

// Makes the take for a request; the engine's way to the devices.
using TakeFactory = std::function<std::unique_ptr<Take>(const TakeRequest &)>;

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::SoundOrigin)
Q_DECLARE_METATYPE(sorvane::Pace)
