#include "media/Synthesizer.h"

#include "core/UserError.h"

#include <fluidsynth.h>

#include <unistd.h>
#include <vector>

namespace {

struct SettingsDeleter { void operator()(fluid_settings_t *s) const { delete_fluid_settings(s); } };
struct SynthDeleter { void operator()(fluid_synth_t *s) const { delete_fluid_synth(s); } };

void quietLog(int, const char *, void *) {}

// FluidSynth computes sound in steps of this many frames (FLUID_BUFSIZE) and
// hands out what is left of a step at the next render.
constexpr int synthStepFrames = 64;

} // namespace

// Members in creation order: the synth needs the settings.
struct Synthesizer::Data
{
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
    QByteArray soundFontPath;
    int64_t framesRendered = 0;

    void create();
    bool tuningsDefined() const;
};

// Builds a new synthesiser and takes it in place of the present one only
// once it has its soundfont: a failure leaves the present one as it was.
void Synthesizer::Data::create()
{
    std::unique_ptr<fluid_settings_t, SettingsDeleter> newSettings(new_fluid_settings());
    if (!newSettings)
        throw UserError(QStringLiteral("シンセサイザーを初期化できません"));
    fluid_settings_setnum(newSettings.get(), "synth.sample-rate", sampleRate);
    fluid_settings_setint(newSettings.get(), "synth.cpu-cores", 1);
    fluid_settings_setint(newSettings.get(), "synth.threadsafe-api", 0);

    std::unique_ptr<fluid_synth_t, SynthDeleter> newSynth(new_fluid_synth(newSettings.get()));
    if (!newSynth)
        throw UserError(QStringLiteral("シンセサイザーを初期化できません"));
    if (::access(soundFontPath.constData(), F_OK) != 0)
        throw UserError(QStringLiteral("サウンドフォント %1 がありません").arg(displayPath(soundFontPath)));
    if (fluid_synth_sfload(newSynth.get(), soundFontPath.constData(), 1) == FLUID_FAILED)
        throw UserError(QStringLiteral("サウンドフォント %1 を読み込めません").arg(displayPath(soundFontPath)));

    synth.reset();      // before the settings it was made with
    settings = std::move(newSettings);
    synth = std::move(newSynth);
    framesRendered = 0;
}

// Tuning tables that a MIDI Tuning Standard message has defined.
bool Synthesizer::Data::tuningsDefined() const
{
    int bank, program;
    fluid_synth_tuning_iteration_start(synth.get());
    return fluid_synth_tuning_iteration_next(synth.get(), &bank, &program) != 0;
}

QByteArray Synthesizer::defaultSoundFont()
{
    const QByteArray fromEnvironment = qgetenv("SORVANE_SOUNDFONT");
    return fromEnvironment.isEmpty() ? QByteArray(SORVANE_DEFAULT_SOUNDFONT) : fromEnvironment;
}

Synthesizer::Synthesizer(const QByteArray &soundFontPath)
    : d(std::make_unique<Data>())
{
    // FluidSynth prints warnings and debug chatter on stderr; errors surface
    // through return codes below.
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quietLog, nullptr);

    d->soundFontPath = soundFontPath;
    d->create();
}

Synthesizer::~Synthesizer() = default;

void Synthesizer::reset()
{
    // Hand out the rest of the step already computed, so that the clock
    // starts again on a step boundary as in a new synthesiser.
    const int rest = int((synthStepFrames - d->framesRendered % synthStepFrames) % synthStepFrames);
    if (rest > 0) {
        float left[synthStepFrames], right[synthStepFrames];
        render(left, right, rest);
    }
    d->framesRendered = 0;
    // In FluidSynth 2.3 this turns every voice off, resets every channel
    // (programs, banks, controllers, pitch bend, tuning, drum channel) and
    // empties the reverb and chorus buffers. Tuning tables outlive it, and a
    // later file could select one by number: then only a new one will do.
    fluid_synth_system_reset(d->synth.get());
    if (d->tuningsDefined())
        d->create();
}

void Synthesizer::sendChannelMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    fluid_synth_t *synth = d->synth.get();
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        if (data2 == 0)
            fluid_synth_noteoff(synth, channel, data1);
        else
            fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, data2 << 7 | data1);
        break;
    default:
        break;
    }
}

void Synthesizer::sendSysex(const uint8_t *data, size_t size)
{
    if (size == 0)
        return;
    fluid_synth_sysex(d->synth.get(), reinterpret_cast<const char *>(data), int(size),
                      nullptr, nullptr, nullptr, 0);
}

void Synthesizer::render(float *left, float *right, int frames)
{
    fluid_synth_write_float(d->synth.get(), frames, left, 0, 1, right, 0, 1);
    d->framesRendered += frames;
}
