#include "recording/RecordingEngine.h"

#include "core/UserError.h"
#include "recording/BatchTakePath.h"
#include "recordlist/RecordingList.h"

RecordingEngine::RecordingEngine(const RecordingList &list, TakeFactory takes, QObject *parent)
    : QObject(parent), list_(list), takes_(std::move(takes))
{
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &RecordingEngine::tick);
}

RecordingEngine::~RecordingEngine()
{
    // Nothing is reported any more: the window may already be going.
    if (take_)
        take_->stopAndSave();
}

void RecordingEngine::startSingle(const Music &music, const QByteArray &wavPath)
{
    takeIndex_ = 0;
    chosenPath_ = wavPath;
    emit startEnabledChanged(false);
    startTake(music, wavPath, TakeKind::Single);
}

void RecordingEngine::startBatch(const QByteArray &wavPath)
{
    chosenPath_ = wavPath;
    emit startEnabledChanged(false);
    batchActive_ = true;
    try {
        setStatus(remainingText(list_.count()));
        const Music music = openMusic(list_.entry(0));
        startTake(music, batchTakePath(chosenPath_, takeIndex_), TakeKind::FirstOfBatch);
    } catch (...) {
        moveTo(State::Idle);
        throw;
    }
}

void RecordingEngine::startTake(const Music &music, const QByteArray &wavPath, TakeKind kind)
{
    elapsedSeconds_ = 0;
    elapsedMinutes_ = 0;
    if (kind == TakeKind::FollowingOfBatch)
        emit elapsedTextChanged(QStringLiteral("0:0"));
    try {
        take_ = takes_(TakeRequest{music, wavPath, source_});
        connect(take_.get(), &Take::finished, this, &RecordingEngine::takeFinished);
        connect(take_.get(), &Take::notice, this, &RecordingEngine::notice);
        take_->start();
    } catch (...) {
        moveTo(State::Idle);
        throw;
    }
    if (kind == TakeKind::Single)
        setStatus(QStringLiteral("録音中"));
    moveTo(State::Recording);
}

void RecordingEngine::takeFinished(bool complete, const QString &message)
{
    clock_.stop();
    // The take is inside its own signal: it goes once that has returned.
    take_.release()->deleteLater();
    if (!complete) {
        moveTo(State::Idle);
        emit failed(message);
        return;
    }
    if (!batchActive_) {
        setStatus(QStringLiteral("終了"));
        moveTo(State::Idle);
        return;
    }
    try {
        continueBatch();
    } catch (const UserError &error) {
        emit failed(error.message());
    }
}

void RecordingEngine::continueBatch()
{
    takeIndex_ += 1;
    const int remaining = list_.count() - takeIndex_;
    if (remaining <= 0) {
        setStatus(QStringLiteral("終了"));
        moveTo(State::Idle);
        return;
    }
    setStatus(remainingText(remaining));
    try {
        const Music music = openMusic(list_.entry(takeIndex_));
        startTake(music, batchTakePath(chosenPath_, takeIndex_), TakeKind::FollowingOfBatch);
    } catch (...) {
        if (state_ != State::Idle)     // startTake has gone there when the take itself failed
            moveTo(State::Idle);
        throw;
    }
}

void RecordingEngine::stopAndSave()
{
    QString failure;
    if (take_) {
        take_->stopAndSave();
        failure = take_->stopFailure();
    }
    take_.reset();
    moveTo(State::Idle);
    // Shown before the program ends: it may be the last word on the take.
    if (!failure.isEmpty())
        emit failed(failure);
}

void RecordingEngine::moveTo(State next)
{
    switch (next) {
    case State::Idle:
        // Also after a failure: nothing plays or records, and Start works
        // again. The status and the elapsed time keep their texts, so the
        // user sees where it stopped.
        clock_.stop();
        take_.reset();
        takeIndex_ = 0;
        emit startEnabledChanged(true);
        break;
    case State::Recording:
        // A fresh period: the first tick comes a second after the start.
        if (state_ != State::Recording || !clock_.isActive())
            clock_.start();
        break;
    }
    state_ = next;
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

QString RecordingEngine::remainingText(int remaining) const
{
    return QStringLiteral("残り") + QString::number(remaining) + QStringLiteral("個です");
}
