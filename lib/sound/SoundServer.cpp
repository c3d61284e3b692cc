/*
 * Opens the connection that the playback and capture streams share. The constructor makes the
 * event loop, then the context on it, starts the loop's thread and polls until the context is
 * ready, has failed or the timeout passes.
 */
#include "sound/SoundServer.h"

#include "core/UserError.h"
#include "sound/PulseInternals.h"

#include <QCoreApplication>

namespace sorvane {

using namespace pulse;

SoundServerConnection::SoundServerConnection(milliseconds timeout) : d(std::make_unique<Data>())
{
    auto cannotConnect = [](const QString &why) {
        return UserError(QCoreApplication::translate("SoundServer", "サウンドサーバーに接続できません (%1)").arg(why));
    };
    // A throw from here on still releases everything: d is already built, so Data's destructor
    // runs although this class's own does not.
    d->loop.reset(pa_threaded_mainloop_new());
    if (!d->loop)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    d->context.reset(pa_context_new(pa_threaded_mainloop_get_api(d->loop.get()), "Sorvane"));
    if (!d->context)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    // Needs no lock, because the loop's thread starts only afterwards.
    if (pa_context_connect(d->context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw cannotConnect(reason(pa_context_errno(d->context.get())));
    if (pa_threaded_mainloop_start(d->loop.get()) < 0)
        throw cannotConnect(reason(PA_ERR_INTERNAL));
    const bool ready = d->waitFor(
        Clock::now() + timeout, [this] { return pa_context_get_state(d->context.get()) == PA_CONTEXT_READY; },
        [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context.get())); });
    if (!ready) {
        // A context still in a good state was merely too slow, so the timeout stands; otherwise
        // the context's own error replaces it.
        int error = PA_ERR_TIMEOUT;
        {
            LoopLock lock(d->loop.get());
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context.get())))
                error = pa_context_errno(d->context.get());
        }
        throw cannotConnect(reason(error));
    }
}

SoundServerConnection::~SoundServerConnection() = default;

bool SoundServerConnection::isReady() const
{
    LoopLock lock(d->loop.get());
    return pa_context_get_state(d->context.get()) == PA_CONTEXT_READY;
}

QString recordingDeviceName()
{
    const QByteArray named = qgetenv("PULSE_SOURCE");
    // An empty PULSE_SOURCE is treated like an unset one.
    return named.isEmpty() ? QCoreApplication::translate("SoundServer", "既定の入力") : QString::fromLocal8Bit(named);
}

} // namespace sorvane
