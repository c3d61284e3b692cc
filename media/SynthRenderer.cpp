/*
 * Turns a MIDI file into 16-bit stereo blocks, with FluidSynth's player advancing by the samples
 * rendered. The constructor builds settings, synth and player in that order and starts the player,
 * so the first renderBlock() already moves the song on. Each call converts one block, first
 * waiting for the last event and after that for the tail to fall silent or reach its limit, which
 * sets finished_.
 */
#include "media/SynthRenderer.h"

#include "media/UserError.h"

#include <fluidsynth.h>

#include <QFile>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct SettingsDeleter { void operator()(fluid_settings_t *s) const { delete_fluid_settings(s); } };
struct SynthDeleter { void operator()(fluid_synth_t *s) const { delete_fluid_synth(s); } };
struct PlayerDeleter { void operator()(fluid_player_t *p) const { delete_fluid_player(p); } };

void quietLog(int, const char *, void *) {}

int16_t toSample(float value)
{
    // Full scale is 32768, so 0.5 becomes 16384 and 1.0 is held at 32767. The limits come before
    // the cast because converting a float outside the range of int16_t is undefined.
    const float scaled = std::nearbyint(value * 32768.0f);
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(scaled);
}

} // namespace

// Members in creation order: the player needs the synth, the synth the settings.
struct SynthRenderer::Data
{
    // Destruction runs in reverse, so the player goes before the synth it drives, and the synth
    // before its settings.
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
    std::unique_ptr<fluid_player_t, PlayerDeleter> player;
    QByteArray midi;     // the player reads from this buffer
    std::vector<float> left, right;
};

QByteArray SynthRenderer::defaultSoundFont()
{
    const QByteArray fromEnvironment = qgetenv("SORVANE_SOUNDFONT");
    return fromEnvironment.isEmpty() ? QByteArray(SORVANE_DEFAULT_SOUNDFONT) : fromEnvironment;
}

SynthRenderer::SynthRenderer(const QByteArray &midiBytes, const QByteArray &soundFontPath)
    : d(std::make_unique<Data>())
{
    // FluidSynth prints warnings and debug chatter on stderr; errors surface
    // through return codes below.
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quietLog, nullptr);

    d->settings.reset(new_fluid_settings());
    if (!d->settings)
        throw MediaDeviceError(QStringLiteral("シンセサイザーを初期化できません"));
    // The synth and player are created from these settings, so they are set first. The rate must
    // be the one that the tail limits in renderBlock() are worked out with.
    fluid_settings_setnum(d->settings.get(), "synth.sample-rate", sampleRate);
    fluid_settings_setint(d->settings.get(), "synth.cpu-cores", 1);
    fluid_settings_setint(d->settings.get(), "synth.threadsafe-api", 0);
    fluid_settings_setstr(d->settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(d->settings.get(), "player.reset-synth", 1);

    d->synth.reset(new_fluid_synth(d->settings.get()));
    if (!d->synth)
        throw MediaDeviceError(QStringLiteral("シンセサイザーを初期化できません"));
    if (!QFile::exists(QFile::decodeName(soundFontPath)))
        throw MediaDeviceError(QStringLiteral("サウンドフォント %1 がありません").arg(displayPath(soundFontPath)));
    if (fluid_synth_sfload(d->synth.get(), soundFontPath.constData(), 1) == FLUID_FAILED)
        throw MediaDeviceError(QStringLiteral("サウンドフォント %1 を読み込めません").arg(displayPath(soundFontPath)));

    d->midi = midiBytes;
    d->player.reset(new_fluid_player(d->synth.get()));
    if (!d->player
        || fluid_player_add_mem(d->player.get(), d->midi.constData(), size_t(d->midi.size())) != FLUID_OK
        || fluid_player_play(d->player.get()) != FLUID_OK)
        throw MediaDeviceError(QStringLiteral("MIDI プレーヤーを初期化できません"));
    d->left.resize(blockFrames);
    d->right.resize(blockFrames);
}

// Defined here, where Data is complete: unique_ptr cannot delete the incomplete type that the
// header declares.
SynthRenderer::~SynthRenderer() = default;

void SynthRenderer::renderBlock(int16_t *out)
{
    fluid_synth_write_float(d->synth.get(), blockFrames, d->left.data(), 0, 1, d->right.data(), 0, 1);
    bool quiet = true;
    for (int i = 0; i < blockFrames; ++i) {
        out[2 * i] = toSample(d->left[size_t(i)]);
        out[2 * i + 1] = toSample(d->right[size_t(i)]);
        quiet = quiet && std::abs(out[2 * i]) <= silenceLevel && std::abs(out[2 * i + 1]) <= silenceLevel;
    }
    framesRendered_ += blockFrames;

    // The player has loaded its file after the first block; from then on the
    // current tick reaching the total means that every event has been sent.
    fluid_player_t *player = d->player.get();
    if (lastEventFrame_ < 0) {
        const int total = fluid_player_get_total_ticks(player);
        if (fluid_player_get_status(player) == FLUID_PLAYER_DONE
            || fluid_player_get_current_tick(player) >= total)
            lastEventFrame_ = framesRendered_;
        // Quiet frames count only from the next block on, so a long rest within the song cannot
        // end it.
        return;
    }
    // One louder sample sets the count back to 0. 0.15 s is 6615 frames, reached after seven quiet
    // blocks in a row (7168 frames); 10 s is 441000 frames, reached after 431 blocks.
    quietFrames_ = quiet ? quietFrames_ + blockFrames : 0;
    if (quietFrames_ >= int64_t(silenceToEndSeconds * sampleRate)
        || framesRendered_ - lastEventFrame_ >= int64_t(maxTailSeconds * sampleRate))
        finished_ = true;
}
