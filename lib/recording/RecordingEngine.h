#pragma once

#include "recording/TakesUnderWay.h"
#include "take/Take.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class RecordingList;

// The recording engine: single takes and batches, with the elapsed time and
// the progress of the work. The window asks the user (file dialogs) and calls
// start…; the engine reports everything it changes by signals.
//
// One state machine, driven from the UI thread:
//   Idle --startSingle/startBatch--> Recording
//   Recording --a take finished--> the next entries of the batch begin, or Idle
//   Recording --stop()/stopAndSave()--> Idle
//   any failure --> Idle (Start enabled again, the failure reported)
// Real-time takes run one at a time. Fast conversions of a batch run as many
// at once as the machine has cores, each entry begun in list order. The list
// is read live, at the moment each take begins: entries added, moved or
// removed during a batch count from the next take.
class RecordingEngine : public QObject
{
    Q_OBJECT

public:
    RecordingEngine(const RecordingList &list, TakeFactory takes, QObject *parent = nullptr);
    ~RecordingEngine() override;

    // Records one MIDI file, already opened with openMusic(), into wavPath.
    // Throws UserError when the take cannot start; the engine is Idle then.
    void startSingle(const Music &music, const QByteArray &wavPath);
    // Records every entry of the list into wavPath with the take's number
    // inserted. Throws UserError when the first take cannot start.
    void startBatch(const QByteArray &wavPath);
    // The user's stop: ends the takes under way at once. A real-time take
    // keeps what it recorded; a fast conversion leaves no half-made file.
    // The finished files of a batch stay.
    void stop();
    // The same when the program closes. A failure to save is reported by
    // failed() before it returns.
    void stopAndSave();

    // One second of the take's clock (the engine's own timer calls it).
    void tick();

    enum class State { Idle, Recording };
    State state() const { return state_; }
    void setSource(TakeSource source) { source_ = source; }
    TakeSource source() const { return source_; }
    // The soundfont, the file's format, the rate and the loudness of the
    // takes begun from now on.
    void setSoundSettings(const SoundSettings &sound) { sound_ = sound; }
    const SoundSettings &soundSettings() const { return sound_; }
    // How many fast conversions run at once; 0 (the default) is one per core.
    void setParallelConversions(int count) { parallelConversions_ = count; }

signals:
    void startEnabledChanged(bool enabled);
    // The engine's status: 録音中, 残りn個です, 終了, 中止しました.
    void statusTextChanged(const QString &text);
    // The elapsed time of the take, minutes:seconds without leading zeros.
    void elapsedTextChanged(const QString &text);
    // How far the take or the batch is, in thousandths; -1 when no work runs.
    void progressChanged(int permille);
    // For a batch, the estimated time left ("残り約 m:ss"); empty otherwise.
    void timeLeftChanged(const QString &text);
    // A take that ended with a failure; the engine is Idle again.
    void failed(const QString &message);
    // Something to show in passing (the status bar), not a failure.
    void notice(const QString &text);

private:
    void beginWork(const QByteArray &wavPath, bool batch);
    void startTake(const Music &music, const QByteArray &wavPath, int entry);
    void startNextEntries();
    void takeFinished(Take *take, bool complete, const QString &message);
    int maxRunning() const;
    // The one transition function: every change of state passes here.
    void moveTo(State next);
    void setStatus(const QString &text) { emit statusTextChanged(text); }
    void resetElapsed();
    void reportProgress();

    const RecordingList &list_;
    TakeFactory takes_;
    TakeSource source_ = TakeSource::Synthesizer;
    SoundSettings sound_;
    int parallelConversions_ = 0;
    QTimer clock_;
    QTimer progressClock_;
    State state_ = State::Idle;
    TakesUnderWay running_;             // not empty exactly while Recording

    bool batch_ = false;
    int nextEntry_ = 0;                 // list position of the next entry to begin
    int finishedEntries_ = 0;
    QString batchFailure_;              // the first failure: no more entries begin
    QByteArray chosenPath_;             // the name chosen for the take or batch
    int elapsedMinutes_ = 0;            // not wrapped into hours
    int elapsedSeconds_ = 0;
};
