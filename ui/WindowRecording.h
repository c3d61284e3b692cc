#pragma once

#include "recording/TakeScheduler.h"
#include "take/LevelWatch.h"
#include "take/Take.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace sorvane {

class RecordingList;

// The window's recording: single takes and batches of the list, made by the
// TakeScheduler with the window's policy (a failure begins no more
// entries), and the texts the window shows of them. The window asks the
// user (file dialogs) and calls start…; everything this changes comes back
// by signals.
//
// One state machine, driven from the UI thread:
//   Idle --startSingle/startBatch--> Recording
//   Recording --a take finished--> the next entries of the batch begin, or Idle
//   Recording --stop()/stopAndSave()--> Idle
//   any failure --> Idle (Start enabled again, the failure reported)
// The list is read live, at the moment each take begins: entries added,
// moved or removed during a batch count from the next take.
class WindowRecording : public QObject
{
    Q_OBJECT

public:
    WindowRecording(const RecordingList &list, TakeFactory takes, QObject *parent = nullptr);
    ~WindowRecording() override;

    // Records one MIDI file, already opened with openMusic(), into outputPath.
    // Throws UserError when the take cannot start; the window is Idle then.
    void startSingle(const Music &music, const QByteArray &outputPath);
    // Records every entry of the list into outputPath with the take's number
    // inserted. Throws UserError when the first take cannot start.
    void startBatch(const QByteArray &outputPath);
    // The user's stop: ends the takes under way at once (see
    // Take::stopAndSave()). The finished files of a batch stay.
    void stop();
    // The same when the program closes. A failure to save is reported by
    // failed() before it returns.
    void stopAndSave();

    // One second of the take's clock (the own timer calls it).
    void tick();

    enum class State { Idle, Recording };
    State state() const { return state_; }
    // The menu's choice of where the sound comes from and how fast it goes.
    void setSource(SoundOrigin origin, Pace pace)
    {
        scheduler_.setOrigin(origin);
        scheduler_.setPace(pace);
    }
    SoundOrigin origin() const { return scheduler_.origin(); }
    Pace pace() const { return scheduler_.pace(); }
    // The soundfont, the file's format, the rate and the loudness of the
    // takes begun from now on.
    void setSoundSettings(const SoundSettings &sound) { scheduler_.setSoundSettings(sound); }
    const SoundSettings &soundSettings() const { return scheduler_.soundSettings(); }
    // How many fast conversions run at once; 0 (the default) is one per core.
    void setParallelConversions(int count) { scheduler_.setParallelConversions(count); }

signals:
    void startEnabledChanged(bool enabled);
    // The status: 録音中, 残りn個です, 終了, 中止しました.
    void statusTextChanged(const QString &text);
    // The elapsed time of the take, minutes:seconds without leading zeros.
    void elapsedTextChanged(const QString &text);
    // How far the take or the batch is, in thousandths; -1 when no work runs.
    void progressChanged(int permille);
    // For a batch, the estimated time left ("残り約 m:ss"); empty otherwise.
    void timeLeftChanged(const QString &text);
    // A take that ended with a failure; the window is Idle again.
    void failed(const QString &message);
    // Something to show in passing (the status bar), not a failure.
    void notice(const QString &text);

    // The level meter: shown from the start of a real-time take; hidden for
    // fast conversions.
    void levelMeterShown(bool shown);
    // The peaks since the last report, and whether this take reached full
    // scale; zero levels once the take has ended, the clip kept.
    void levelChanged(float left, float right, bool clipped);

private:
    void beginWork(const QByteArray &outputPath, bool batch);
    void start(TakeJobs jobs);
    void takeBeginning(int entry);
    void takeEnded(bool complete, const QString &message);
    void sayWarnings(const TakeResult &result);
    void workEnded(const QString &failure);
    // The one transition function: every change of state passes here.
    void moveTo(State next);
    void setStatus(const QString &text) { emit statusTextChanged(text); }
    void resetElapsed();
    void reportProgress();
    bool oneAtATime() const { return scheduler_.maxAtOnce() == 1; }
    void watchLevel(int entry);
    void reportLevel();

    const RecordingList &list_;
    TakeScheduler scheduler_;
    QTimer clock_;
    QTimer progressClock_;
    State state_ = State::Idle;

    bool batch_ = false;
    QByteArray chosenPath_;             // the name chosen for the take or batch
    int elapsedMinutes_ = 0;            // not wrapped into hours
    int elapsedSeconds_ = 0;

    // The level meter of real-time takes: the takes feed the watch from
    // their writer thread, the clock reads it here.
    std::shared_ptr<LevelWatch> levelWatch_ = std::make_shared<LevelWatch>();
    QTimer levelClock_;
};

} // namespace sorvane
