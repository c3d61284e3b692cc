#include "synth/Synthesizer.h"

#include "core/UserError.h"
#include "synth/SoundFonts.h"

#include <QCoreApplication>
#include <fluidsynth.h>

#include <unistd.h>
#include <vector>

namespace sorvane {

namespace {

struct SettingsDeleter { void operator()(fluid_settings_t *s) const { delete_fluid_settings(s); } };
struct SynthDeleter { void operator()(fluid_synth_t *s) const { delete_fluid_synth(s); } };

// A synthesiser that plays with soundfonts it only borrows: they are taken
// off before the synthesiser is deleted, which would free them.
struct BorrowingSynthDeleter
{
    const std::vector<fluid_sfont_t *> *soundFonts = nullptr;
    void operator()(fluid_synth_t *s) const
    {
        for (fluid_sfont_t *soundFont : *soundFonts)
            fluid_synth_remove_sfont(s, soundFont);
        delete_fluid_synth(s);
    }
};

using Settings = std::unique_ptr<fluid_settings_t, SettingsDeleter>;

// The device FluidSynth listens to: GS's usual one, and XG's device 0.
constexpr int ownDeviceId = 0x10;

// A GS data set (Roland, device 0x10 to 0x1F, GS, DT1) or an XG message
// (Yamaha, device 0x1n, XG): Sorvane plays one file for one module, so
// every such message is its own, whatever device the file named.
bool isGsDataSet(const uint8_t *d, size_t size)
{
    return size >= 8 && d[0] == 0x41 && (d[1] & 0xF0) == 0x10 && d[2] == 0x42 && d[3] == 0x12;
}

bool isXgMessage(const uint8_t *d, size_t size)
{
    return size >= 3 && d[0] == 0x43 && (d[1] & 0xF0) == 0x10 && d[2] == 0x4C;
}

// GS "use for rhythm part": address 40 1x 15, where x is the part: parts
// 1 to 9 are channels 1 to 9, part 0 channel 10, parts A to F channels 11
// to 16. Returns the channel counted from 0, or -1.
int rhythmPartChannel(const uint8_t *d, size_t size)
{
    if (!isGsDataSet(d, size) || size < 9 || d[4] != 0x40 || (d[5] & 0xF0) != 0x10 || d[6] != 0x15)
        return -1;
    const int part = d[5] & 0x0F;
    return part == 0 ? 9 : part <= 9 ? part - 1 : part;
}

const char *bankSelectName(BankSelectStyle style)
{
    switch (style) {
    case BankSelectStyle::Gm: return "gm";
    case BankSelectStyle::Xg: return "xg";
    case BankSelectStyle::Mma: return "mma";
    case BankSelectStyle::Gs: break;
    }
    return "gs";
}

Settings newSettings(int sampleRate)
{
    Settings settings(new_fluid_settings());
    if (!settings)
        throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
    fluid_settings_setint(settings.get(), "synth.cpu-cores", 1);
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    fluid_settings_setint(settings.get(), "synth.device-id", ownDeviceId);
    return settings;
}

} // namespace

// FluidSynth 2.3's own reset leaves the reverb ringing, and the phases of
// the reverb and chorus modulators running on, so a reset here is a new
// synthesiser. Loading a soundfont takes far longer than making one, so the
// soundfonts are loaded once, into a synthesiser that only keeps them (with
// the loader each was read with: FluidSynth's own for SoundFont files,
// libinstpatch's for DLS), and lent to each one that plays.
//
// Members in creation order: each synthesiser needs its settings, the one
// that plays needs the soundfonts.
struct Synthesizer::Data
{
    Settings keeperSettings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> keeper;
    std::vector<fluid_sfont_t *> soundFonts;    // owned by keeper, in the user's order
    int sampleRate = Synthesizer::defaultSampleRate;
    SynthesizerSetup setup;
    Settings settings;
    std::unique_ptr<fluid_synth_t, BorrowingSynthDeleter> synth;
    // A system exclusive message as it goes to FluidSynth, addressed to it:
    // kept, so that sending one on the render thread allocates nothing once
    // it has held the longest message so far.
    std::vector<uint8_t> sysexMessage = std::vector<uint8_t>(512);

    void createPlayer(const SynthesizerSetup &setup);
};

// Takes the new synthesiser in place of the present one only once it is
// ready: a failure leaves the present one as it was.
void Synthesizer::Data::createPlayer(const SynthesizerSetup &setup)
{
    Settings playerSettings = newSettings(sampleRate);
    fluid_settings_setstr(playerSettings.get(), "synth.midi-bank-select", bankSelectName(setup.bankSelect));
    // What is left at its default is not set at all: the sound stays
    // FluidSynth's, sample for sample.
    if (!setup.reverb)
        fluid_settings_setint(playerSettings.get(), "synth.reverb.active", 0);
    else if (setup.reverbLevel != SynthesizerSetup::defaultReverbLevel)
        fluid_settings_setnum(playerSettings.get(), "synth.reverb.level", setup.reverbLevel);
    if (!setup.chorus)
        fluid_settings_setint(playerSettings.get(), "synth.chorus.active", 0);
    else if (setup.chorusLevel != SynthesizerSetup::defaultChorusLevel)
        fluid_settings_setnum(playerSettings.get(), "synth.chorus.level", setup.chorusLevel);
    if (setup.polyphony != SynthesizerSetup::defaultPolyphony)
        fluid_settings_setint(playerSettings.get(), "synth.polyphony", setup.polyphony);
    // Channels apart: an output and an effects unit per MIDI channel
    // (FluidSynth sends channel n to both n modulo their count).
    if (setup.separateChannels != 0) {
        for (const char *name : {"synth.audio-channels", "synth.audio-groups", "synth.effects-groups"})
            fluid_settings_setint(playerSettings.get(), name, Synthesizer::midiChannels);
    }
    std::unique_ptr<fluid_synth_t, BorrowingSynthDeleter> player(new_fluid_synth(playerSettings.get()),
                                                                 BorrowingSynthDeleter{&soundFonts});
    if (!player)
        throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    // FluidSynth looks for a preset in the soundfont added last first: the
    // user's first is added last.
    for (auto font = soundFonts.rbegin(); font != soundFonts.rend(); ++font)
        if (fluid_synth_add_sfont(player.get(), *font) == FLUID_FAILED)
            throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    if (setup.separateChannels != 0) {
        // An effects unit costs as much as many voices: those of channels
        // that play nothing are turned off.
        for (int channel = 0; channel < Synthesizer::midiChannels; ++channel) {
            if (setup.separateChannels & (1u << channel))
                continue;
            fluid_synth_reverb_on(player.get(), channel, 0);
            fluid_synth_chorus_on(player.get(), channel, 0);
        }
    }
    synth = std::move(player);      // the old one goes before its settings
    settings = std::move(playerSettings);
    this->setup = setup;
}

QByteArray Synthesizer::defaultSoundFont()
{
    const QByteArray fromEnvironment = qgetenv("SORVANE_SOUNDFONT");
    return fromEnvironment.isEmpty() ? QByteArray(SORVANE_DEFAULT_SOUNDFONT) : fromEnvironment;
}

Synthesizer::Synthesizer(const QByteArray &soundFontPath, int sampleRate)
    : Synthesizer(QList<QByteArray>{soundFontPath}, sampleRate)
{
}

Synthesizer::Synthesizer(const QList<QByteArray> &soundFontPaths, int sampleRate)
    : d(std::make_unique<Data>()), sampleRate_(sampleRate)
{
    // Errors surface through return codes below.
    prepareSoundFontLoading();

    d->sampleRate = sampleRate;
    // The soundfont's samples are kept at their own rate whatever the
    // synthesiser's, so the keeper's rate does not matter.
    d->keeperSettings = newSettings(sampleRate);
    fluid_settings_setint(d->keeperSettings.get(), "synth.polyphony", 1);
    d->keeper.reset(new_fluid_synth(d->keeperSettings.get()));
    if (!d->keeper)
        throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    for (const QByteArray &path : soundFontPaths.isEmpty() ? QList<QByteArray>{defaultSoundFont()} : soundFontPaths) {
        if (::access(path.constData(), F_OK) != 0)
            throw UserError(QCoreApplication::translate("Synthesizer", "サウンドフォント %1 がありません").arg(displayPath(path)));
        const int id = fluid_synth_sfload(d->keeper.get(), path.constData(), 1);
        if (id == FLUID_FAILED)
            throw UserError(QCoreApplication::translate("Synthesizer", "サウンドフォント %1 を読み込めません").arg(displayPath(path)));
        d->soundFonts.push_back(fluid_synth_get_sfont_by_id(d->keeper.get(), id));
    }
    d->createPlayer(SynthesizerSetup());
}

Synthesizer::~Synthesizer() = default;

void Synthesizer::reset(const SynthesizerSetup &setup)
{
    d->createPlayer(setup);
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
    // FluidSynth 2.3 switches its way of reading bank selects on a reset it
    // hears; the take's setup (the file's first reset, or the user's
    // choice) decides instead.
    if (modeResetIn(data, size) != MidiMode::Unspecified) {
        fluid_synth_system_reset(d->synth.get());
        return;
    }
    // A GS module hears GS messages; FluidSynth 2.3 makes the part a drum
    // part but leaves the kit to the next program change, so the kit is
    // chosen here at once.
    if (const int channel = rhythmPartChannel(data, size); channel >= 0) {
        if (d->setup.bankSelect == BankSelectStyle::Gs)
            useForRhythmPart(channel, data[7] != 0);
        return;
    }
    std::vector<uint8_t> &message = d->sysexMessage;
    message.assign(data, data + size);
    if (isGsDataSet(data, size) || isXgMessage(data, size))
        message[1] = ownDeviceId;
    else if ((data[0] == 0x7E || data[0] == 0x7F) && size >= 2 && data[1] == 0x00)
        message[1] = ownDeviceId;     // universal messages to device 0, heard as they always were
    fluid_synth_sysex(d->synth.get(), reinterpret_cast<const char *>(message.data()), int(message.size()),
                      nullptr, nullptr, nullptr, 0);
}

void Synthesizer::useForRhythmPart(int channel, bool drums)
{
    fluid_synth_t *synth = d->synth.get();
    fluid_synth_set_channel_type(synth, channel, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    // The standard kit, or the first sound of bank 0, from the first
    // soundfont that has it; a program change afterwards chooses from the
    // same bank as on any other channel.
    fluid_synth_bank_select(synth, channel, drums ? drumBank : 0);
    fluid_synth_program_change(synth, channel, 0);
}

Synthesizer::ChannelPreset Synthesizer::channelPreset(int channel) const
{
    fluid_synth_t *synth = d->synth.get();
    ChannelPreset preset;
    int soundFontId = 0;
    fluid_synth_get_program(synth, channel, &soundFontId, &preset.bank, &preset.program);
    if (fluid_preset_t *played = fluid_synth_get_channel_preset(synth, channel)) {
        preset.found = true;
        preset.playedBank = fluid_preset_get_banknum(played);
        preset.playedProgram = fluid_preset_get_num(played);
        preset.playedName = fluid_preset_get_name(played);
    }
    return preset;
}

int Synthesizer::polyphony() const
{
    return fluid_synth_get_polyphony(d->synth.get());
}

int Synthesizer::activeVoices() const
{
    return fluid_synth_get_active_voice_count(d->synth.get());
}

void Synthesizer::render(float *left, float *right, int frames)
{
    fluid_synth_write_float(d->synth.get(), frames, left, 0, 1, right, 0, 1);
}

void Synthesizer::renderChannels(float *const *channels, int frames)
{
    // Each effects unit has a reverb and a chorus, each a left and a right
    // buffer; all four go into the dry sound of their channel.
    float *effects[midiChannels * 4];
    for (int channel = 0; channel < midiChannels; ++channel)
        for (int i = 0; i < 4; ++i)
            effects[channel * 4 + i] = channels[2 * channel + i % 2];
    fluid_synth_process(d->synth.get(), frames, midiChannels * 4, effects, midiChannels * 2,
                        const_cast<float **>(channels));
}

QByteArray Synthesizer::presetName(int channel) const
{
    fluid_preset_t *preset = fluid_synth_get_channel_preset(d->synth.get(), channel);
    if (!preset)
        return {};
    const char *name = fluid_preset_get_name(preset);
    return name ? QByteArray(name).trimmed() : QByteArray();
}

} // namespace sorvane
