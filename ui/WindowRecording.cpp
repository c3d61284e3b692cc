#include "ui/WindowRecording.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "recording/BatchTakePath.h"
#include "recordlist/RecordingList.h"
#include "take/TakeWarnings.h"

#include <algorithm>

namespace sorvane {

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

WindowRecording::WindowRecording(const RecordingList &list, TakeFactory takes, QObject *parent)
    : QObject(parent), list_(list), scheduler_(std::move(takes))
{
    scheduler_.setAfterFailure(AfterFailure::StopBeginning);
    connect(&scheduler_, &TakeScheduler::takeBeginning, this, &WindowRecording::takeBeginning);
    connect(&scheduler_, &TakeScheduler::takeBegan, this, [this] { moveTo(State::Recording); });
    connect(&scheduler_, &TakeScheduler::takeEnded, this,
            [this](int, const QByteArray &, const QByteArray &, const TakeResult &result) {
                sayWarnings(result);
                takeEnded(result.made(), result.message);
            });
    connect(&scheduler_, &TakeScheduler::workEnded, this, &WindowRecording::workEnded);
    connect(&scheduler_, &TakeScheduler::notice, this, &WindowRecording::notice);
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &WindowRecording::tick);
    progressClock_.setInterval(250);
    connect(&progressClock_, &QTimer::timeout, this, &WindowRecording::reportProgress);
    scheduler_.setLevelWatch(levelWatch_);
    connect(&scheduler_, &TakeScheduler::takeBeginning, this, &WindowRecording::watchLevel);
    levelClock_.setInterval(40);
    connect(&levelClock_, &QTimer::timeout, this, &WindowRecording::reportLevel);
}

WindowRecording::~WindowRecording() = default;

void WindowRecording::startSingle(const Music &music, const QByteArray &outputPath)
{
    beginWork(outputPath, false);
    // The take counts as the first entry: should a batch have run before,
    // entries added to the list meanwhile follow it from the second on.
    const bool batch = batch_;
    start(TakeJobs{[this, batch] { return batch ? std::max(list_.count(), 1) : 1; },
                   [this, music, outputPath](int index) {
                       if (index == 0)
                           return TakeJob{QByteArray(), outputPath, [music](int) { return music; }};
                       const QByteArray input = list_.entry(index);
                       return TakeJob{input, batchTakePath(chosenPath_, index),
                                      [input](int sampleRate) { return openMusic(input, sampleRate); }};
                   }});
    setStatus(QStringLiteral("録音中"));
    moveTo(State::Recording);
}

void WindowRecording::startBatch(const QByteArray &outputPath)
{
    beginWork(outputPath, true);
    setStatus(remainingText(list_.count()));
    start(TakeJobs{[this] { return list_.count(); },
                   [this](int index) {
                       const QByteArray input = list_.entry(index);
                       return TakeJob{input, batchTakePath(chosenPath_, index),
                                      [input](int sampleRate) { return openMusic(input, sampleRate); }};
                   }});
}

void WindowRecording::start(TakeJobs jobs)
{
    try {
        scheduler_.start(std::move(jobs));
    } catch (...) {
        moveTo(State::Idle);
        throw;
    }
}

void WindowRecording::beginWork(const QByteArray &outputPath, bool batch)
{
    chosenPath_ = outputPath;
    emit startEnabledChanged(false);
    // Once a batch has run, the end of every later take goes through the
    // batch's continuation.
    batch_ = batch_ || batch;
    if (!oneAtATime())
        resetElapsed();
}

// Every take of a real-time batch counts its time from 0:0.
void WindowRecording::takeBeginning(int entry)
{
    if (!oneAtATime())
        return;
    if (entry > 0 && batch_)
        emit elapsedTextChanged(QStringLiteral("0:0"));
    resetElapsed();
}

void WindowRecording::takeEnded(bool complete, const QString &message)
{
    if (oneAtATime())
        clock_.stop();
    if (!batch_) {
        setStatus(complete ? QStringLiteral("終了") : QStringLiteral("停止中"));
        moveTo(State::Idle);
        if (!complete)
            emit failed(message);
        return;
    }
    const TakeScheduler::Status status = scheduler_.status();
    if (status.firstFailure.isEmpty()) {
        const int remaining = list_.count() - status.made;
        if (remaining > 0 || status.underWay > 0)
            setStatus(remainingText(std::max(remaining, 0)));
    }
}

// What the take has to say of its files (silent, clipped, presets played
// by others, a damaged MIDI file, …) is said in the status bar as it ends,
// as the command line says it.
void WindowRecording::sayWarnings(const TakeResult &result)
{
    for (const TakeWarning &warning : result.warnings)
        emit notice(warning.message);
    for (const QString &said : result.notices)
        emit notice(said);
}

void WindowRecording::workEnded(const QString &failure)
{
    if (!batch_ || state_ == State::Idle)
        return;
    if (failure.isEmpty())
        setStatus(QStringLiteral("終了"));
    moveTo(State::Idle);
    if (!failure.isEmpty())
        emit failed(failure);
}

void WindowRecording::stop()
{
    if (state_ == State::Idle)
        return;
    const QString failure = scheduler_.stop();
    setStatus(QStringLiteral("中止しました"));
    moveTo(State::Idle);
    if (!failure.isEmpty())
        emit failed(failure);
}

void WindowRecording::stopAndSave()
{
    const QString failure = scheduler_.stop();
    moveTo(State::Idle);
    // Shown before the program ends: it may be the last word on the take.
    if (!failure.isEmpty())
        emit failed(failure);
}

void WindowRecording::moveTo(State next)
{
    switch (next) {
    case State::Idle:
        // Also after a failure: nothing plays or records, and Start works
        // again. The status and the elapsed time keep their texts, so the
        // user sees where it stopped.
        clock_.stop();
        progressClock_.stop();
        scheduler_.stop();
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

void WindowRecording::resetElapsed()
{
    elapsedSeconds_ = 0;
    elapsedMinutes_ = 0;
}

void WindowRecording::tick()
{
    elapsedSeconds_ += 1;
    if (elapsedSeconds_ == 60) {
        elapsedSeconds_ = 0;
        elapsedMinutes_ += 1;
    }
    emit elapsedTextChanged(QString::number(elapsedMinutes_) + QLatin1Char(':') + QString::number(elapsedSeconds_));
}

// The share of the work done, and for a batch the time left.
void WindowRecording::reportProgress()
{
    const TakeScheduler::Status status = scheduler_.status();
    if (!batch_) {
        emit progressChanged(int(status.takesDone * 1000));
        return;
    }
    const int notBegun = std::max(list_.count() - status.nextEntry, 0);
    const int entries = status.made + status.underWay + notBegun;
    emit progressChanged(entries > 0 ? int((status.made + status.takesDone) / entries * 1000) : 0);
    emit timeLeftChanged(status.secondsLeft < 0 ? QString() : timeLeftText(status.secondsLeft));
}

// Each real-time take starts the meter again, its clip mark out.
void WindowRecording::watchLevel(int)
{
    const bool realTime = scheduler_.pace() == Pace::RealTime;
    emit levelMeterShown(realTime);
    if (!realTime) {
        levelClock_.stop();
        return;
    }
    levelWatch_->restart();
    emit levelChanged(0, 0, false);
    levelClock_.start();
}

void WindowRecording::reportLevel()
{
    const LevelWatch::Level level = levelWatch_->take();
    if (scheduler_.running()) {
        emit levelChanged(level.left, level.right, level.clipped);
        return;
    }
    levelClock_.stop();
    emit levelChanged(0, 0, level.clipped);
}

} // namespace sorvane
