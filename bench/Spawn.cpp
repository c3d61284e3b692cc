/*
 * Starts child processes, follows their memory and CPU time until they end, and can put a steady
 * load on the CPUs. A child from spawnChild goes through watchChildren, whose loop reads /proc and
 * reaps; once done is set there, its pid is no longer signalled, as the system may give it to
 * another process. The busy loops are forked, killed and waited for apart from this.
 */
#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char **environ;

namespace sorvane {


Child spawnChild(const std::vector<std::string> &argv, const std::string &logPath)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicated after the open, so that both streams share one file offset and don't overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child;
    if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

namespace {

// VmHWM and VmRSS of a running process.
void memoryKiB(pid_t pid, long *peak, long *resident)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        long kib = 0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            *peak = kib;
        else if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) {
            *resident = kib;
            // VmRSS comes after VmHWM in the file, so both have been read by now.
            break;
        }
    }
    std::fclose(f);
}

void reap(Child &child, int options)
{
    if (child.done || child.pid <= 0)
        return;
    int status = 0;
    rusage usage{};
    // With WNOHANG this returns 0 while the child still runs, and the record stays unchanged.
    const pid_t got = wait4(child.pid, &status, options, &usage);
    if (got != child.pid)
        return;
    child.done = true;
    child.status = status;
    child.cpuSeconds = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6
                       + double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
}

} // namespace

// Only children are reaped in the loop, so each awaited child must also be in that list, or it
// would be waited for until the timeout. A child that never started counts as ended.
bool watchChildren(const std::vector<Child *> &children, const std::vector<Child *> &awaited,
                   double timeoutSeconds, double origin, std::vector<RssSample> *samples)
{
    const double deadline = monotonicSeconds() + timeoutSeconds;
    double nextSample = 0;
    for (;;) {
        long kib = 0;
        for (Child *c : children) {
            if (c->done || c->pid <= 0)
                continue;
            long peak = 0, resident = 0;
            memoryKiB(c->pid, &peak, &resident);
            reap(*c, WNOHANG);
            if (c->done)
                continue;   // what was read may be of the zombie: keep the last reading
            c->peakRssKiB = std::max(c->peakRssKiB, peak);
            kib += resident;
        }
        bool allDone = true;
        for (Child *c : awaited)
            allDone = allDone && (c->done || c->pid <= 0);
        if (allDone)
            return true;
        const double now = monotonicSeconds();
        if (samples && now >= nextSample) {
            samples->push_back({now - origin, kib});
            nextSample = now + 0.1;
        }
        if (now > deadline) {
            for (Child *c : awaited) {
                if (!c->done && c->pid > 0) {
                    ::kill(c->pid, SIGKILL);
                    // Blocks until the killed child is gone, so its CPU time is filled in even
                    // after a timeout.
                    reap(*c, 0);
                }
            }
            return false;
        }
        usleep(10 * 1000);
    }
}

void signalChild(const Child &child, int signal)
{
    if (!child.done && child.pid > 0)
        ::kill(child.pid, signal);
}

namespace {

pid_t spin(int cpu, int niceness)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, in which case no signal would come.
    if (getppid() != parent)
        _exit(0);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    // nice() can return -1 as a valid value, so only errno tells a failure.
    errno = 0;
    if (niceness != 0 && nice(niceness) == -1 && errno != 0)
        _exit(1);
    // volatile keeps the compiler from dropping the loop's work.
    volatile unsigned long count = 0;
    for (;;)
        count = count + 1;
}

} // namespace

void BusyLoops::start()
{
    if (!pids_.empty())
        return;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // Two processes per CPU, so 8 on a machine with four; a fork that fails is left out.
    for (int cpu = 0; cpu < cpus; ++cpu)
        for (int niceness : {0, 10})
            if (const pid_t pid = spin(cpu, niceness); pid > 0)
                pids_.push_back(pid);
}

void BusyLoops::stop()
{
    for (const pid_t pid : pids_) {
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waiting leaves no zombie and makes sure that the load has ended on return.
        waitpid(pid, &status, 0);
    }
    pids_.clear();
}

} // namespace sorvane
