#pragma once

#include "take/Take.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <vector>

namespace sorvane {

// The takes of a piece of work that run at the same time (real-time takes
// one at a time, fast conversions one per core), and how far the whole work
// is: the TakeScheduler's own list.
class TakesUnderWay
{
public:
    // How many takes of this source run at once; requested 0 is one per core.
    static int maxAtOnce(Pace pace, int requested);

    // A new piece of work: its clock starts, nothing is made yet.
    void beginWork();
    // A take that has started; lengthFrames is its music's.
    void add(std::unique_ptr<Take> take, int entry, int64_t lengthFrames);
    // Takes a finished take off the list; it is deleted once the signal it
    // is inside has returned. Returns its entry, or -1 when it is not here.
    int finish(Take *take);
    // Stops every take at once and forgets them; returns what could not be
    // saved, naming where the recordings are (empty when all was).
    QString stopAll();

    bool empty() const { return takes_.empty(); }
    int count() const { return int(takes_.size()); }
    // The entry of the earliest take under way; -1 when none.
    int firstEntry() const { return takes_.empty() ? -1 : takes_.front().entry; }

    struct Estimate
    {
        double takesDone = 0;       // the takes under way, each counted 0 to 1
        int secondsLeft = -1;       // -1 while unknown
        int64_t framesMade = 0;     // by the takes finished and under way
        int64_t framesExpected = 0; // of the same takes, from their music
    };
    // The time left: the music still to make (entries not yet begun taken at
    // the average length of those begun) at the speed the work has gone.
    Estimate estimate(int entriesNotBegun) const;

private:
    struct Running
    {
        std::unique_ptr<Take> take;
        int entry = 0;
        int64_t lengthFrames = 0;
    };
    std::vector<Running> takes_;
    QElapsedTimer clock_;
    int64_t framesFinished_ = 0;
    int64_t expectedFinished_ = 0;
    int64_t lengthsBegun_ = 0;
    int begun_ = 0;
};

} // namespace sorvane
