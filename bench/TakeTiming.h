#pragma once

#include "Clock.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane {

// What the bench processes time a take by, from outside the take: what
// comes out of the output, and when files appear at their names.


// Records the default source (the monitor of the loopback sink on the
// benchmark's private servers) in fragments of SORVANE_BENCH_MONITOR_MS
// (100 ms by default, as the take's own capture) on a thread of its own and keeps when there was sound: runs of
// non-zero samples, split where 20 ms or more of digital silence lie between
// them. A time is the fragment's arrival less the frames after the sample, so
// it lags the sink by the monitor's latency.
class OutputMonitor
{
public:
    struct Sound
    {
        double begin;
        double end;
    };

    // Throws UserError when the source cannot be recorded.
    OutputMonitor();
    ~OutputMonitor();

    OutputMonitor(const OutputMonitor &) = delete;
    OutputMonitor &operator=(const OutputMonitor &) = delete;

    std::vector<Sound> sounds() const;
    // The end of the last sound that began before time; -1 when none did.
    double lastSoundEndBefore(double time) const;
    // The beginning of the first sound after time; -1 when none came.
    double firstSoundAfter(double time) const;

private:
    void run();

    struct Data;
    std::unique_ptr<Data> d;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;      // guards sounds_, written by the thread
    std::vector<Sound> sounds_;
    std::thread thread_;
};

// Watches a folder (inotify) for files that are renamed into it or closed
// after writing, and keeps when each name appeared last, and which names
// were ever created or written in place (visible before they were complete).
class FolderWatch
{
public:
    // Throws UserError when the folder cannot be watched.
    explicit FolderWatch(const QByteArray &folder);
    ~FolderWatch();

    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // When the file of that name (no folder) was last completed; -1 if never.
    double completedAt(const QByteArray &name) const;
    // The same, waiting up to timeoutSeconds for the watch to catch up with
    // a file that is known to be there: the take's finished() can reach the
    // event loop before the watch's thread has read the rename.
    double completedAtWaiting(const QByteArray &name, double timeoutSeconds) const;
    // Names (no folder, hidden names left out) that were created, written
    // or closed after writing at that name before being renamed into it:
    // a reader could have opened them half-made.
    std::vector<QByteArray> visibleIncomplete() const;
    // Events were lost (the kernel's queue overflowed): the above is not known.
    bool overflowed() const { return overflowed_; }

private:
    void run();
    void record(const QByteArray &name, uint32_t mask, double now);

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> overflowed_{false};
    mutable std::mutex mutex_;      // guards completed_, written by the thread
    std::map<QByteArray, double> completed_;
    std::map<QByteArray, bool> renamedIn_;          // names a file was moved to
    std::vector<QByteArray> visibleIncomplete_;     // guarded by mutex_ too
    std::thread thread_;
};

// The process's peak resident memory (VmHWM, kB) as a "VmHWM:" line, and its
// resident memory and open descriptors now.
void printPeakMemory();
std::pair<long, int> residentMemoryAndDescriptors();

} // namespace sorvane
