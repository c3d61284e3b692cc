/*
 * Owns the running takes and keeps the frame totals from which progress and time left are worked
 * out. A take's frames are read live while it is listed, and finish() moves them into the finished
 * totals, so the sums carry on without a gap. beginWork() resets the totals but not the list, so
 * earlier takes have to be stopped before it.
 */
#include "recording/TakesUnderWay.h"

#include <QStringList>
#include <QThread>
#include <algorithm>

namespace sorvane {

int TakesUnderWay::maxAtOnce(Pace pace, int requested)
{
    if (pace != Pace::Fast)
        return 1;
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

void TakesUnderWay::beginWork()
{
    clock_.start();
    framesFinished_ = 0;
    expectedFinished_ = 0;
    lengthsBegun_ = 0;
    begun_ = 0;
}

void TakesUnderWay::add(std::unique_ptr<Take> take, int entry, int64_t lengthFrames)
{
    takes_.push_back({std::move(take), entry, lengthFrames});
    lengthsBegun_ += lengthFrames;
    begun_ += 1;
}

int TakesUnderWay::finish(Take *take)
{
    const auto found =
        std::find_if(takes_.begin(), takes_.end(), [take](const Running &running) { return running.take.get() == take; });
    if (found == takes_.end())
        return -1;
    // Read before the take leaves the list: afterwards these totals are all that estimate() knows
    // of it.
    const Take::Progress progress = take->progress();
    framesFinished_ += progress.done;
    expectedFinished_ += progress.expected;
    const int entry = found->entry;
    // Ownership passes to the event loop; erasing the element with the pointer still in it would
    // delete the take inside its own signal.
    found->take.release()->deleteLater();
    takes_.erase(found);
    return entry;
}

QString TakesUnderWay::stopAll()
{
    QStringList failures;
    for (Running &running : takes_) {
        running.take->stopAndSave();
        if (const QString failure = running.take->stopFailure(); !failure.isEmpty())
            failures << failure;
    }
    takes_.clear();
    return failures.join(QLatin1Char('\n'));
}

TakesUnderWay::Estimate TakesUnderWay::estimate(int entriesNotBegun) const
{
    Estimate estimate;
    int64_t framesDone = framesFinished_;
    int64_t framesLeft = 0;
    estimate.framesExpected = expectedFinished_;
    for (const Running &running : takes_) {
        const Take::Progress progress = running.take->progress();
        // Skips a take with no expected length, which would divide by zero, and caps one that runs
        // past its length at 1.
        if (progress.expected > 0)
            estimate.takesDone += std::min(1.0, double(progress.done) / double(progress.expected));
        framesDone += progress.done;
        framesLeft += std::max<int64_t>(progress.expected - progress.done, 0);
        estimate.framesExpected += progress.expected;
    }
    estimate.framesMade = framesDone;
    // With 2 entries begun totalling 600 frames and 3 not begun, this adds 3 * 300 = 900.
    if (begun_ > 0)
        framesLeft += int64_t(entriesNotBegun) * (lengthsBegun_ / begun_);
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0;
    // The speed is that of all takes together, and is not judged in the first second. 300 frames
    // done in 2 seconds is 150 a second, so 900 left gives 6 seconds.
    if (seconds >= 1.0 && framesDone > 0)
        estimate.secondsLeft = int(double(framesLeft) / (double(framesDone) / seconds) + 0.5);
    return estimate;
}

} // namespace sorvane
