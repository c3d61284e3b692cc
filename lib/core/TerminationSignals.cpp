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
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw UserError(QCoreApplication::translate("TerminationSignals", "シグナルを受け取る準備ができません (%1)")
                            .arg(systemReason(errno)));
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    requested = false;
    signalPipe = pipe_[1];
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
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readPipe()
{
    unsigned char byte;
    while (::read(pipe_[0], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace sorvane
