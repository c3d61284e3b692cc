#pragma once

#include "Clock.h"

#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace sorvane {

// Child processes whose CPU time and memory the benchmark reads: started with
// posix_spawn, reaped with wait4, their resident memory sampled from
// /proc/PID/status while they run.
struct Child
{
    pid_t pid = -1;
    bool done = false;
    int status = 0;
    double cpuSeconds = 0;      // user + system, from wait4
    // VmHWM, polled while it runs. (Not ru_maxrss: a spawned child inherits
    // the high-water mark of the benchmark's own memory through the exec.)
    long peakRssKiB = 0;

    bool succeeded() const { return done && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

struct RssSample
{
    double seconds;     // since the first child was started
    long kib;           // the children's resident memory added up
};


// Starts argv[0] (looked up in PATH) with stdout and stderr into logPath.
// Returns a child with pid -1 when it cannot be started.
Child spawnChild(const std::vector<std::string> &argv, const std::string &logPath);

// Reaps whichever of children have ended, polls their peak memory every
// 10 ms and samples their resident memory every 100 ms, until every child in awaited has ended or timeout
// seconds have passed; then kills the awaited ones still running and
// returns false.
bool watchChildren(const std::vector<Child *> &children, const std::vector<Child *> &awaited,
                   double timeoutSeconds, double origin, std::vector<RssSample> *samples);

// Sends signal to a running child.
void signalChild(const Child &child, int signal);

// Load on every CPU: on each, one busy loop at nice 0 (as busy as the
// program) and one at nice 10 (a background job), each in a process of its
// own pinned to its CPU, until stopped (or the benchmark dies).
class BusyLoops
{
public:
    ~BusyLoops() { stop(); }
    void start();
    void stop();
    bool running() const { return !pids_.empty(); }

private:
    std::vector<pid_t> pids_;
};

} // namespace sorvane
