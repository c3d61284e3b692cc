#include "recording/RecordingEngine.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "recording/BatchTakePath.h"
#include "recordlist/RecordingList.h"

#include <algorithm>

namespace {

QString remainingText(int remaining)
{
    return QStringLiteral("残り") + QString::number(remaining) + QStringLiteral("個です");
}

QString timeLeftText(int64_t seconds)
{
    return QStringLiteral("残り約 %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

RecordingEngine::RecordingEngine(const RecordingList &list, TakeFactory takes, QObject *parent)
    : QObject(parent), list_(list), takes_(std::move(takes))
{
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &RecordingEngine::tick);
    progressClock_.setInterval(250);
    connect(&progressClock_, &QTimer::timeout, this, &RecordingEngine::reportProgress);
}

RecordingEngine::~RecordingEngine()
{
    // Nothing is reported any more: the window may already be going.
    running_.stopAll();
}

void RecordingEngine::startSingle(const Music &music, const QByteArray &wavPath)
{
    beginWork(wavPath, false);
    // The take counts as the first entry: should a batch have run before,
    // entries added to the list meanwhile follow it from the second on.
    nextEntry_ = 1;
    try {
        startTake(music, wavPath, 0);
    } catch (...) {
        moveTo(State::Idle);
        throw;
    }
    setStatus(QStringLiteral("録音中"));
    moveTo(State::Recording);
}

void RecordingEngine::startBatch(const QByteArray &wavPath)
{
    beginWork(wavPath, true);
    try {
        setStatus(remainingText(list_.count()));
        startNextEntries();
    } catch (...) {
        moveTo(State::Idle);
        throw;
    }
}

void RecordingEngine::beginWork(const QByteArray &wavPath, bool batch)
{
    chosenPath_ = wavPath;
    emit startEnabledChanged(false);
    // Once a batch has run, the end of every later take goes through the
    // batch's continuation.
    batch_ = batch_ || batch;
    nextEntry_ = 0;
    finishedEntries_ = 0;
    batchFailure_.clear();
    running_.beginWork();
    if (maxRunning() > 1)
        resetElapsed();
}

// Begins entries in list order while there is room, each read from the list
// as it is now. A failure with nothing running is the caller's; otherwise it
// ends the batch once the takes under way have finished.
void RecordingEngine::startNextEntries()
{
    while (running_.count() < maxRunning() && nextEntry_ < list_.count() && batchFailure_.isEmpty()) {
        const int index = nextEntry_++;
        try {
            const Music music = openMusic(list_.entry(index), sound_.sampleRate);
            if (index > 0 && maxRunning() == 1)
                emit elapsedTextChanged(QStringLiteral("0:0"));
            startTake(music, batchTakePath(chosenPath_, index), index);
        } catch (const UserError &error) {
            if (running_.empty())
                throw;
            batchFailure_ = error.message();
        }
    }
    if (!running_.empty())
        moveTo(State::Recording);
}

void RecordingEngine::startTake(const Music &music, const QByteArray &wavPath, int entry)
{
    if (maxRunning() == 1)
        resetElapsed();
    std::unique_ptr<Take> take = takes_(TakeRequest{music, wavPath, source_, sound_});
    Take *raw = take.get();
    connect(raw, &Take::finished, this,
            [this, raw](bool complete, const QString &message) { takeFinished(raw, complete, message); });
    connect(raw, &Take::notice, this, &RecordingEngine::notice);
    take->start();
    if (!music.notice.isEmpty())
        emit notice(music.notice);
    running_.add(std::move(take), entry, music.sequence->lengthFrames());
}

void RecordingEngine::takeFinished(Take *take, bool complete, const QString &message)
{
    if (running_.finish(take) < 0)
        return;
    if (maxRunning() == 1)
        clock_.stop();
    if (complete)
        finishedEntries_ += 1;
    else if (batchFailure_.isEmpty())
        batchFailure_ = message;

    if (!batch_) {
        setStatus(complete ? QStringLiteral("終了") : QStringLiteral("停止中"));
        moveTo(State::Idle);
        if (!complete)
            emit failed(message);
        return;
    }
    if (batchFailure_.isEmpty()) {
        const int remaining = list_.count() - finishedEntries_;
        if (remaining > 0 || !running_.empty())
            setStatus(remainingText(std::max(remaining, 0)));
        try {
            startNextEntries();
        } catch (const UserError &error) {
            batchFailure_ = error.message();
        }
    }
    if (!running_.empty())
        return;
    const QString failure = batchFailure_;
    if (failure.isEmpty())
        setStatus(QStringLiteral("終了"));
    moveTo(State::Idle);
    if (!failure.isEmpty())
        emit failed(failure);
}

void RecordingEngine::stop()
{
    if (state_ == State::Idle)
        return;
    const QString failure = running_.stopAll();
    setStatus(QStringLiteral("中止しました"));
    moveTo(State::Idle);
    if (!failure.isEmpty())
        emit failed(failure);
}

void RecordingEngine::stopAndSave()
{
    const QString failure = running_.stopAll();
    moveTo(State::Idle);
    // Shown before the program ends: it may be the last word on the take.
    if (!failure.isEmpty())
        emit failed(failure);
}

int RecordingEngine::maxRunning() const
{
    return TakesUnderWay::maxAtOnce(source_, parallelConversions_);
}

void RecordingEngine::moveTo(State next)
{
    switch (next) {
    case State::Idle:
        // Also after a failure: nothing plays or records, and Start works
        // again. The status and the elapsed time keep their texts, so the
        // user sees where it stopped.
        clock_.stop();
        progressClock_.stop();
        running_.stopAll();
        nextEntry_ = 0;
        emit progressChanged(-1);
        emit timeLeftChanged(QString());
        emit startEnabledChanged(true);
        break;
    case State::Recording:
        // A fresh period: the first tick comes a second after the start.
        if (state_ != State::Recording || !clock_.isActive())
            clock_.start();
        if (!progressClock_.isActive()) {
            progressClock_.start();
            reportProgress();
        }
        break;
    }
    state_ = next;
}

void RecordingEngine::resetElapsed()
{
    elapsedSeconds_ = 0;
    elapsedMinutes_ = 0;
}

void RecordingEngine::tick()
{
    elapsedSeconds_ += 1;
    if (elapsedSeconds_ == 60) {
        elapsedSeconds_ = 0;
        elapsedMinutes_ += 1;
    }
    emit elapsedTextChanged(QString::number(elapsedMinutes_) + QLatin1Char(':') + QString::number(elapsedSeconds_));
}

// The share of the work done, and for a batch the time left.
void RecordingEngine::reportProgress()
{
    const int notBegun = std::max(list_.count() - nextEntry_, 0);
    const TakesUnderWay::Estimate estimate = running_.estimate(notBegun);
    if (!batch_) {
        emit progressChanged(int(estimate.takesDone * 1000));
        return;
    }
    const int entries = finishedEntries_ + running_.count() + notBegun;
    emit progressChanged(entries > 0 ? int((finishedEntries_ + estimate.takesDone) / entries * 1000) : 0);
    emit timeLeftChanged(estimate.secondsLeft < 0 ? QString() : timeLeftText(estimate.secondsLeft));
}
