#pragma once

#include "media/MediaPlayer.h"
#include "recording/RecordingState.h"

class RecordingHost;

// The recording sequences: Start, the start and end of a take, the end of
// playback, the elapsed time and the batch. Each runs on the UI thread, called
// from the main window's handlers; a take is started by one call and finished,
// later, by plNotify. Failures are thrown as UserError after the program has
// been returned to Idle (devices closed, timer off, go enabled), so the user
// can start again.
class RecordingControl
{
public:
    RecordingControl(RecordingHost &host, MediaPlayer &pl, MediaPlayer &rc);

    void goClick();
    void timerTimer();
    void plNotify(MediaPlayer::NotifyResult result, const QString &message);

    const RecordingState &state() const { return state_; }
    bool takeRunning() const { return takeRunning_; }

private:
    enum class TakeKind { Single, FirstOfBatch, FollowingOfBatch };

    void singleStart();
    void startBatch();
    void continueBatch();
    void startTake(const QByteArray &wavPath, TakeKind kind);
    void endTake();
    void returnToIdle();
    QString remainingText(int remaining) const;

    RecordingHost &host_;
    MediaPlayer &pl_;
    MediaPlayer &rc_;
    RecordingState state_;
    // Between the start of a take and its end. A notification that arrives
    // outside a take (one aborted while returning to Idle) is not an end of
    // playback.
    bool takeRunning_ = false;
};
