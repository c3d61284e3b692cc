#include "core/TerminationSignals.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while nobody listens.
std::atomic<int> signalPipe{-1};
// Set by the handler: a lock-free store is all it may do besides write(2).
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onSignal(int signalNumber)
{
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        requested.store(true, std::memory_order_relaxed);
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool terminationRequested()
{
    return requested.load(std::memory_order_relaxed);
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw UserError(QCoreApplication::translate("TerminationSignals", "シグナルを受け取る準備ができません (%1)")
                            .arg(systemReason(errno)));
    readEnd_.fd = ends[0];
    writeEnd_.fd = ends[1];
    notifier_ = new QSocketNotifier(readEnd_.fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    requested = false;
    signalPipe = writeEnd_.fd;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the audio threads' waits know nothing of signals.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : watched)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : watched)
        ::sigaction(signalNumber, &action, nullptr);
    signalPipe = -1;
    requested = false;
    // The pipe closes after this, once nothing reads it or writes to it.
    delete notifier_;
}

void TerminationSignals::readPipe()
{
    unsigned char byte;
    while (::read(readEnd_.fd, &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace sorvane
