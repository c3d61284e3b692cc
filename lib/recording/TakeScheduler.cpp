/*
 * Works through a list of jobs: start() resets the state and fills the free places, and each
 * finished take comes back through takeFinished(), which begins the next entries until none is
 * left to run. begun_ holds a copy of each running job by index, so an end is reported with the
 * paths it began with even if the list has changed since. working_ is true only between start()
 * and the end or stop of the work.
 */
#include "recording/TakeScheduler.h"

#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/MusicRange.h"

#include <algorithm>

namespace sorvane {

TakeScheduler::TakeScheduler(TakeFactory takes, QObject *parent) : QObject(parent), takes_(std::move(takes)) {}

TakeScheduler::~TakeScheduler()
{
    // Nothing is reported any more: whoever listens may already be going.
    underWay_.stopAll();
}

int TakeScheduler::maxAtOnce(Pace pace, int requested)
{
    return TakesUnderWay::maxAtOnce(pace, requested);
}

void TakeScheduler::start(TakeJobs jobs)
{
    underWay_.stopAll();
    jobs_ = std::move(jobs);
    begun_.clear();
    nextEntry_ = 0;
    made_ = 0;
    failed_ = 0;
    firstFailure_.clear();
    working_ = true;
    underWay_.beginWork();
    beginEntries(true);
}

QString TakeScheduler::stop()
{
    // Cleared before the takes are stopped: beginEntries() and takeFinished() both look at it, so
    // nothing new begins from here on.
    working_ = false;
    begun_.clear();
    return underWay_.stopAll();
}

bool TakeScheduler::mayBegin() const
{
    return working_ && (afterFailure_ == AfterFailure::GoOn || firstFailure_.isEmpty());
}

// Begins entries in order while there is room, each read as it is now.
// When nothing runs and nothing more may begin, the work is over.
void TakeScheduler::beginEntries(bool starting)
{
    while (underWay_.count() < maxAtOnce() && mayBegin() && nextEntry_ < jobs_.count()) {
        // Advanced before the entry is tried, so one that fails is not tried again. With room for
        // 2 and 3 entries, 0 and 1 begin now and 2 waits for takeFinished().
        const int index = nextEntry_++;
        const TakeJob job = jobs_.at(index);
        try {
            beginEntry(index, job);
        } catch (const Interrupted &) {
            // A termination signal came as the file was read: the work is
            // being stopped, and nothing has failed.
            working_ = false;
            return;
        } catch (const UserError &error) {
            // The window's first entry: its failure is the start's own.
            if (starting && underWay_.empty() && afterFailure_ == AfterFailure::StopBeginning) {
                // The exception is the only report of this failure: it is not counted, and neither
                // takeEnded nor workEnded follows.
                working_ = false;
                throw;
            }
            entryFailed(index, job, error.message());
        }
    }
    if (working_ && underWay_.empty() && !(mayBegin() && nextEntry_ < jobs_.count())) {
        // Cleared before the signal, so that a listener starting new work from workEnded does not
        // have its flag reset afterwards.
        working_ = false;
        emit workEnded(firstFailure_);
    }
}

void TakeScheduler::beginEntry(int index, const TakeJob &job)
{
    // Read first: a file that cannot be opened throws before takeBeginning is emitted or a take is
    // made.
    const Music music = job.open(sound_.sampleRate);
    emit takeBeginning(index);
    SoundSettings sound = sound_;
    if (job.span)
        sound.span = *job.span;
    std::unique_ptr<Take> take = takes_(
        TakeRequest{music, job.output, origin_, pace_, sound, levelWatch_, job.claimOutputs, job.reportResult});
    Take *raw = take.get();
    connect(raw, &Take::finished, this, [this, raw](const TakeResult &result) { takeFinished(raw, result); });
    connect(raw, &Take::notice, this, &TakeScheduler::notice);
    // Should this throw, the local pointer still owns the take and destroys it, and neither begun_
    // nor underWay_ has heard of it. The finished signal must be handled after add() below, since
    // takeFinished() ignores a take that is not listed.
    take->start();
    begun_[index] = job;
    underWay_.add(std::move(take), index, playedLengthFrames(*music.sequence, sound.span));
    emit takeBegan(index);
}

void TakeScheduler::entryFailed(int index, const TakeJob &job, const QString &message)
{
    countFailure(message);
    TakeResult result;
    result.outcome = TakeOutcome::Failed;
    result.message = message;
    emit takeEnded(index, job.input, job.output, result);
}

void TakeScheduler::countFailure(const QString &message)
{
    failed_ += 1;
    if (firstFailure_.isEmpty())
        firstFailure_ = message;
}

void TakeScheduler::takeFinished(Take *take, const TakeResult &result)
{
    // Negative for a take no longer listed, such as one already dropped by stopAll(); its end is
    // then not reported.
    const int entry = underWay_.finish(take);
    if (entry < 0)
        return;
    const auto found = begun_.find(entry);
    // A copy, because the entry is erased next and a listener of takeEnded may call stop(), which
    // clears begun_.
    const TakeJob job = found != begun_.end() ? found->second : TakeJob{};
    begun_.erase(entry);
    if (result.made()) {
        made_ += 1;
    } else {
        countFailure(result.message);
    }
    emit takeEnded(entry, job.input, job.output, result);
    // Whoever listens may have stopped the work meanwhile.
    if (working_)
        beginEntries(false);
}

TakeScheduler::Status TakeScheduler::status() const
{
    Status status;
    status.made = made_;
    status.failed = failed_;
    status.underWay = underWay_.count();
    status.nextEntry = nextEntry_;
    // count is unset until the first start(), and calling an empty std::function throws. A list
    // cut to 3 entries when nextEntry_ is 5 would give -2, hence the floor of 0.
    status.notBegun = jobs_.count ? std::max(jobs_.count() - nextEntry_, 0) : 0;
    // With nothing under way firstEntry() is -1, which is no key of begun_, so current stays
    // empty.
    if (const auto found = begun_.find(underWay_.firstEntry()); found != begun_.end())
        status.current = found->second.input;
    const TakesUnderWay::Estimate estimate = underWay_.estimate(status.notBegun);
    status.takesDone = estimate.takesDone;
    status.secondsLeft = estimate.secondsLeft;
    if (sound_.sampleRate > 0) {
        status.secondsMade = double(estimate.framesMade) / sound_.sampleRate;
        status.secondsExpected = double(estimate.framesExpected) / sound_.sampleRate;
    }
    status.firstFailure = firstFailure_;
    return status;
}

} // namespace sorvane
