#include "synth/Synthesizer.h"
#include "synth/Synthesizer_p.h"

#include "synth/ModuleMessages.h"

#include <fluidsynth.h>

#include <vector>

namespace sorvane {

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
        if (d->banks.controller(channel, data1, data2))
            fluid_synth_cc(synth, channel, data1, data2);
        if (const std::optional<double> vibrato = d->modulationDepth.controller(channel, data1, data2))
            fluid_synth_set_gen(synth, channel, GEN_VIBLFOTOPITCH, float(*vibrato));
        break;
    case 0xC0:
        programChange(channel, data1);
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

// The bank GM2 and XG's sound effects choose is given to FluidSynth here,
// which would read it otherwise. An XG sound-effect kit no soundfont has
// plays as the standard kit (FluidSynth would play a melodic sound of bank
// 0 in its place) and is reported by the bank asked for.
void Synthesizer::programChange(int channel, int program)
{
    fluid_synth_t *synth = d->synth.get();
    std::optional<int> &asked = d->askedBanks[size_t(channel)];
    asked.reset();
    d->kitOfAnotherBank[size_t(channel)] = false;
    if (const std::optional<BankSelects::Bank> bank = d->banks.atProgramChange(channel)) {
        // FluidSynth 2.3 plays a drum channel from bank 128 whatever bank it
        // was given: a kit of another bank plays on a melodic one, its keys
        // a map of sounds as any kit's are.
        const bool otherBank = bank->drums && bank->bank != drumBank;
        const bool found = otherBank && d->anySoundFontHas(bank->bank, program);
        fluid_synth_set_channel_type(synth, channel, bank->drums && !found ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fluid_synth_bank_select(synth, channel, unsigned(otherBank && !found ? drumBank : bank->bank));
        d->kitOfAnotherBank[size_t(channel)] = found;
        asked = bank->bank;
    }
    fluid_synth_program_change(synth, channel, program);
    if (d->tuning.shiftsKeys())
        retune(channel);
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
        d->banks.reset();
        d->askedBanks.fill(std::nullopt);
        d->kitOfAnotherBank.reset();
        d->tuning = ModuleTuning();
        d->modulationDepth.reset();
        retuneAll();
        return;
    }
    const ModuleMessage heard = readModuleMessage(data, size);
    // A GS module hears GS messages; FluidSynth 2.3 makes the part a drum
    // part but leaves the kit to the next program change, so the kit is
    // chosen here at once.
    if (heard.kind == ModuleMessage::Kind::RhythmPart) {
        if (d->setup.bankSelect == BankSelectStyle::Gs)
            useForRhythmPart(heard.channel, heard.drums);
        return;
    }
    if (d->tuning.take(heard)) {
        retuneAll();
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

// The standard kit, or the first sound of bank 0.
void Synthesizer::useForRhythmPart(int channel, bool drums)
{
    playInstrument(channel, drums, 0);
}

void Synthesizer::playInstrument(int channel, bool drums, int program)
{
    fluid_synth_t *synth = d->synth.get();
    fluid_synth_set_channel_type(synth, channel, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    // From the first soundfont that has it; a program change afterwards
    // chooses from the same bank as on any other channel.
    d->askedBanks[size_t(channel)].reset();
    d->kitOfAnotherBank[size_t(channel)] = false;
    fluid_synth_bank_select(synth, channel, drums ? drumBank : 0);
    fluid_synth_program_change(synth, channel, program);
    retune(channel);
}

bool Synthesizer::playsDrums(int channel) const
{
    fluid_preset_t *preset = fluid_synth_get_channel_preset(d->synth.get(), channel);
    return (preset && fluid_preset_get_banknum(preset) == drumBank) || d->kitOfAnotherBank[size_t(channel)];
}

// The module's tuning as a FluidSynth octave tuning of the channel's own
// (bank 127, its number as the program), which retunes the notes sounding.
// A channel in tune has none, as it had before any tuning message.
void Synthesizer::retune(int channel)
{
    fluid_synth_t *synth = d->synth.get();
    const bool drums = playsDrums(channel);
    if (d->tuning.inTune(channel, drums)) {
        if (d->retuned[size_t(channel)])
            fluid_synth_deactivate_tuning(synth, channel, 1);
        d->retuned[size_t(channel)] = false;
        return;
    }
    constexpr int tuningBank = 127;
    const ModuleTuning::Octave octave = d->tuning.octave(channel, drums);
    fluid_synth_activate_octave_tuning(synth, tuningBank, channel, "Sorvane", octave.data(), 1);
    fluid_synth_activate_tuning(synth, channel, tuningBank, channel, 1);
    d->retuned[size_t(channel)] = true;
}

void Synthesizer::retuneAll()
{
    for (int channel = 0; channel < midiChannels; ++channel)
        retune(channel);
}

Synthesizer::ChannelPreset Synthesizer::channelPreset(int channel) const
{
    fluid_synth_t *synth = d->synth.get();
    ChannelPreset preset;
    int soundFontId = 0;
    fluid_synth_get_program(synth, channel, &soundFontId, &preset.bank, &preset.program);
    if (const std::optional<int> asked = d->askedBanks[size_t(channel)]) {
        preset.bank = *asked;
        preset.kitOfAnyBank = false;
    }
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

void Synthesizer::holdReverb(bool held)
{
    if (!d->setup.reverb)
        return;
    if (d->setup.separateChannels == 0) {
        fluid_synth_reverb_on(d->synth.get(), -1, !held);
        return;
    }
    // Only the units that were on: those of channels that play nothing stay off.
    for (int channel = 0; channel < midiChannels; ++channel)
        if (d->setup.separateChannels & (1u << channel))
            fluid_synth_reverb_on(d->synth.get(), channel, !held);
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
