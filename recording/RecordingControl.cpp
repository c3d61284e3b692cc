/*
 * Runs takes in which pl_ plays a MIDI file while rc_ records into a WAV file. goClick() starts a
 * single take or, when the list has entries, a batch; startTake() sets both players going and
 * returns, and plNotify() later ends the take and, in a batch, begins the next. takeRunning_ lets
 * plNotify() ignore a notification outside a take, and state_ carries the batch position and the
 * clock between calls. Failures in goClick() and plNotify() pass through returnToIdle() before
 * they are rethrown.
 */
#include "recording/RecordingControl.h"

#include "media/UserError.h"
#include "recording/BatchTakePath.h"
#include "recording/RecordingHost.h"
#include "recording/WavSeedFile.h"
#include "recordlist/RecordingList.h"

RecordingControl::RecordingControl(RecordingHost &host, MediaPlayer &pl, MediaPlayer &rc)
    : host_(host), pl_(pl), rc_(rc)
{
}

void RecordingControl::goClick()
{
    try {
        if (host_.recordingList().count() == 0)
            singleStart();
        else
            startBatch();
    } catch (...) {
        returnToIdle();
        throw;
    }
}

void RecordingControl::singleStart()
{
    if (!host_.showOpenDialog())
        return;
    state_.takeIndex = 0;
    pl_.setNotify(false);
    pl_.setFileName(host_.openDialogFileName());
    pl_.open();
    // pl_ is already open at this point, so cancelling has to close it again.
    if (!host_.showSaveDialog()) {
        pl_.close();
        return;
    }
    host_.setGoEnabled(false);
    startTake(host_.saveDialogFileName(), TakeKind::Single);
}

void RecordingControl::startBatch()
{
    if (!host_.showSaveDialog())
        return;
    host_.setGoEnabled(false);
    pl_.setNotify(false);
    state_.batchActive = true;
    host_.setNokori(remainingText(host_.recordingList().count()));
    pl_.setFileName(host_.recordingList().entry(0));
    pl_.open();
    // takeIndex has to be 0 here to match entry 0; singleStart(), the end of a batch and
    // returnToIdle() set it back.
    state_.outputPath = batchTakePath(host_.saveDialogFileName(), state_.takeIndex);
    startTake(state_.outputPath, TakeKind::FirstOfBatch);
}

void RecordingControl::continueBatch()
{
    state_.takeIndex += 1;
    // Includes the take about to start: with three entries, takeIndex 1 gives 2, 2 gives 1, and 3
    // gives 0, which ends the batch. The count is read afresh, so a list that has become shorter
    // can give less than 0.
    const int remaining = host_.recordingList().count() - state_.takeIndex;
    if (remaining <= 0) {
        host_.setNokori(QStringLiteral("終了"));
        state_.takeIndex = 0;
        host_.setGoEnabled(true);
        return;
    }
    pl_.setNotify(false);
    host_.setNokori(remainingText(remaining));
    pl_.setFileName(host_.recordingList().entry(state_.takeIndex));
    pl_.open();
    state_.outputPath = batchTakePath(host_.saveDialogFileName(), state_.takeIndex);
    startTake(state_.outputPath, TakeKind::FollowingOfBatch);
}

// The caller has opened pl on the take's MIDI file, with notify off for that open.
void RecordingControl::startTake(const QByteArray &wavPath, TakeKind kind)
{
    takeRunning_ = true;
    // Has to come before rc_ opens the path, because the wave recorder takes its format from the
    // header of that file.
    writeSeedFile(wavPath);
    state_.elapsedSeconds = 0;
    state_.elapsedMinutes = 0;
    if (kind == TakeKind::FollowingOfBatch) {
        host_.setLabel(QStringLiteral("0:0"));
        pl_.setNotify(true);
    }
    rc_.setFileName(wavPath);
    rc_.open();
    if (kind != TakeKind::FollowingOfBatch)
        pl_.setNotify(true);
    if (kind == TakeKind::Single)
        host_.setNokori(QStringLiteral("録音中"));
    // Recording starts before playback so that the opening notes fall inside the take.
    if (!rc_.record())
        throw UserError(QStringLiteral("ファイル %1 への録音を開始できません: %2")
                            .arg(displayPath(wavPath), rc_.errorMessage()));
    if (!pl_.play())
        throw UserError(QStringLiteral("ファイル %1 を再生できません: %2")
                            .arg(displayPath(pl_.fileName()), pl_.errorMessage()));
    host_.setTimerEnabled(true);
}

void RecordingControl::endTake()
{
    pl_.stop();
    rc_.stop();
    host_.setTimerEnabled(false);
    pl_.close();
    pl_.setNotify(true);
    const bool saved = rc_.save();
    // Fetched before close() so that the text belongs to the save, and thrown only after it, so
    // that rc_ is closed even when saving failed.
    const QString saveError = rc_.errorMessage();
    rc_.close();
    if (!saved)
        throw UserError(saveError);
}

void RecordingControl::plNotify(MediaPlayer::NotifyResult result, const QString &message)
{
    if (!takeRunning_)
        return;
    try {
        // The take is saved before result is looked at, so a recording that broke off keeps what
        // it captured. If saving fails as well, that error is the one thrown.
        endTake();
        takeRunning_ = false;
        if (result == MediaPlayer::NotifyResult::Failure)
            throw UserError(QStringLiteral("録音が途中で切れました。\n%1\nファイル %2 にはそこまでの録音を保存しました。")
                                .arg(message, displayPath(rc_.fileName())));
        if (state_.batchActive) {
            continueBatch();
        } else {
            host_.setNokori(QStringLiteral("終了"));
            host_.setGoEnabled(true);
        }
    } catch (...) {
        returnToIdle();
        throw;
    }
}

void RecordingControl::timerTimer()
{
    state_.elapsedSeconds += 1;
    // Each call counts as one second, and the label is not padded: the 65th call of a take shows
    // "1:5".
    if (state_.elapsedSeconds == 60) {
        state_.elapsedSeconds = 0;
        state_.elapsedMinutes += 1;
    }
    host_.setLabel(QString::number(state_.elapsedMinutes) + QLatin1Char(':')
                   + QString::number(state_.elapsedSeconds));
}

// After a failure: nothing is playing or recording, and Start works again.
// nokori and label keep their texts, so the user sees where it stopped.
void RecordingControl::returnToIdle()
{
    // Cleared first, so that plNotify() ignores a notification that arrives while the players
    // close.
    takeRunning_ = false;
    pl_.close();
    rc_.close();
    host_.setTimerEnabled(false);
    state_.takeIndex = 0;
    host_.setGoEnabled(true);
}

QString RecordingControl::remainingText(int remaining) const
{
    return QStringLiteral("残り") + QString::number(remaining) + QStringLiteral("個です");
}
