#pragma once

#include "take/Take.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class RecordingList;

// The recording engine: single takes and batches, one take at a time, with
// the elapsed time of the take. The window asks the user (file dialogs) and
// calls start…; the engine reports everything it changes by signals.
//
// One state machine, driven from the UI thread:
//   Idle --startSingle/startBatch--> Take --take finished--> next take of the batch, or Idle
//   any failure --> Idle (Start enabled again, the failure reported)
// The list is read live, at the moment each take starts: entries added,
// moved or removed during a batch count from the next take.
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
    // Ends the take under way at once, saving what it recorded (closing the
    // program). Returns within about a second; a failure to save is
    // reported by failed() before it returns.
    void stopAndSave();

    // One second of the take's clock (the engine's own timer calls it).
    void tick();

    enum class State { Idle, Recording };
    State state() const { return state_; }
    void setSource(TakeSource source) { source_ = source; }
    TakeSource source() const { return source_; }

signals:
    void startEnabledChanged(bool enabled);
    // The engine's status: 録音中, 残りn個です, 終了.
    void statusTextChanged(const QString &text);
    // The elapsed time of the take, minutes:seconds without leading zeros.
    void elapsedTextChanged(const QString &text);
    // A take that ended with a failure; the engine is Idle again.
    void failed(const QString &message);
    // Something to show in passing (the status bar), not a failure.
    void notice(const QString &text);

private:
    enum class TakeKind { Single, FirstOfBatch, FollowingOfBatch };

    void startTake(const Music &music, const QByteArray &wavPath, TakeKind kind);
    void takeFinished(bool complete, const QString &message);
    void continueBatch();
    // The one transition function: every change of state passes here.
    void moveTo(State next);
    void setStatus(const QString &text) { emit statusTextChanged(text); }
    QString remainingText(int remaining) const;

    const RecordingList &list_;
    TakeFactory takes_;
    TakeSource source_ = TakeSource::Synthesizer;
    QTimer clock_;
    State state_ = State::Idle;
    std::unique_ptr<Take> take_;    // set exactly while Recording

    // A batch has been started in this run; never cleared, so that the end
    // of every later take goes through the batch's continuation.
    bool batchActive_ = false;
    int takeIndex_ = 0;             // list position of the entry being recorded
    QByteArray chosenPath_;         // the name chosen for the take or batch
    int elapsedMinutes_ = 0;        // not wrapped into hours
    int elapsedSeconds_ = 0;
};
