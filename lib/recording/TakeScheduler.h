#pragma once

#include "recording/TakesUnderWay.h"
#include "take/Take.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace sorvane {

// One entry of the work: the MIDI file read and the file made. open() reads
// the music for the takes' sample rate (openMusic(), after any checks of the
// caller's own) and throws UserError, naming the file, when the entry cannot
// be made. claimOutputs and reportResult, when set, go to the take (see
// TakeRequest).
struct TakeJob
{
    QByteArray input;
    QByteArray output;
    std::function<Music(int sampleRate)> open;
    OutputClaim claimOutputs = {};
    ResultReport reportResult = {};
    // The part of the music this entry plays (a clip of the command line);
    // none: the part the settings say.
    std::optional<MusicSpan> span = {};
};

// The entries of the work, read live: count() and at(index) are asked at the
// moment each entry begins, so a list edited during the work counts from its
// next entry on.
struct TakeJobs
{
    std::function<int()> count;
    std::function<TakeJob(int index)> at;
};

// What a failure of one entry does to the entries not yet begun.
enum class AfterFailure {
    StopBeginning,      // the window's batch: no more entries begin; the work
                        // ends once the takes under way have finished
    GoOn,               // the command line: the failure is reported, the rest are made
};

// The one scheduler of takes, for the window and for the command line:
// begins the entries of the work in order, as many at once as its pace
// allows (real time one at a time; fast conversions one per core, or as
// asked), and reports through its state and its signals, in numbers and
// paths; what the user reads is made by the window and the command line.
// Lives on the thread of the event loop; the takes report back through
// their queued signals.
class TakeScheduler : public QObject
{
    Q_OBJECT

public:
    explicit TakeScheduler(TakeFactory takes, QObject *parent = nullptr);
    ~TakeScheduler() override;

    // The takes begun from now on: where their sound comes from, how fast
    // they go, the soundfont, the file's format, the rate and the loudness.
    void setOrigin(SoundOrigin origin) { origin_ = origin; }
    SoundOrigin origin() const { return origin_; }
    void setPace(Pace pace) { pace_ = pace; }
    Pace pace() const { return pace_; }
    void setSoundSettings(const SoundSettings &sound) { sound_ = sound; }
    const SoundSettings &soundSettings() const { return sound_; }
    // How many fast conversions run at once; 0 (the default) is one per core.
    void setParallelConversions(int count) { parallelConversions_ = count; }
    void setAfterFailure(AfterFailure policy) { afterFailure_ = policy; }
    AfterFailure afterFailure() const { return afterFailure_; }

    // The meter's watch, handed to every take begun (the window's; none on
    // the command line).
    void setLevelWatch(std::shared_ptr<LevelWatch> watch) { levelWatch_ = std::move(watch); }

    // How many takes of this pace run at once; requested 0 is one per core.
    static int maxAtOnce(Pace pace, int requested);
    int maxAtOnce() const { return maxAtOnce(pace_, parallelConversions_); }

    // Begins a new piece of work: as many entries as may run at once. When
    // stopping at the first failure, a first entry that cannot begin throws
    // its UserError and nothing runs; otherwise every failure is a take's end.
    void start(TakeJobs jobs);
    // Ends every take under way at once (see Take::stopAndSave()) and begins
    // nothing more. Returns what could not be saved, naming where the
    // recordings are (empty when all was). takeEnded() and workEnded() do
    // not follow.
    QString stop();

    bool running() const { return !underWay_.empty(); }

    struct Status
    {
        int made = 0;               // entries that ended complete
        int failed = 0;             // entries that ended otherwise, or could not begin
        int underWay = 0;
        int notBegun = 0;           // of the entries counted now
        int nextEntry = 0;          // the index of the entry to begin next
        QByteArray current;         // the input of the earliest take under way; empty when none
        double takesDone = 0;       // the takes under way, each counted 0 to 1
        double secondsMade = 0;     // sound made by the takes of the work
        double secondsExpected = 0; // of the takes under way and finished
        int secondsLeft = -1;       // the time the work still needs; -1 while unknown
        QString firstFailure;
    };
    Status status() const;

signals:
    // An entry's music is read; its take is about to be made and started.
    void takeBeginning(int entry);
    // An entry's take has started.
    void takeBegan(int entry);
    // An entry is over: its take's result, unchanged; for an entry that
    // could not begin, a failed one whose message says why, naming the file.
    void takeEnded(int entry, const QByteArray &input, const QByteArray &output, const TakeResult &result);
    // Something to show in passing, not a failure.
    void notice(const QString &text);
    // Nothing runs and nothing more begins: every entry is over, or a
    // failure stopped the beginning of more. firstFailure is empty when
    // every entry was made.
    void workEnded(const QString &firstFailure);

private:
    void beginEntries(bool starting);
    void beginEntry(int index, const TakeJob &job);
    void entryFailed(int index, const TakeJob &job, const QString &message);
    void takeFinished(Take *take, const TakeResult &result);
    void countFailure(const QString &message);
    bool mayBegin() const;

    TakeFactory takes_;
    SoundOrigin origin_ = SoundOrigin::Synthesizer;
    Pace pace_ = Pace::RealTime;
    SoundSettings sound_;
    int parallelConversions_ = 0;
    AfterFailure afterFailure_ = AfterFailure::StopBeginning;

    TakeJobs jobs_;
    TakesUnderWay underWay_;
    std::map<int, TakeJob> begun_;      // the entries under way, by index
    int nextEntry_ = 0;
    int made_ = 0;
    int failed_ = 0;
    QString firstFailure_;
    bool working_ = false;
    std::shared_ptr<LevelWatch> levelWatch_;
};

} // namespace sorvane
