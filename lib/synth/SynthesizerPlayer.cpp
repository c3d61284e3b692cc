#include "synth/Synthesizer_p.h"

#include "core/UserError.h"
#include "synth/SoundFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace sorvane {

namespace {

const char *bankSelectName(BankSelectStyle style)
{
    switch (style) {
    case BankSelectStyle::Gm: return "gm";
    case BankSelectStyle::Xg: return "xg";
    // GM2's bank selects never reach FluidSynth (BankSelects reads them).
    case BankSelectStyle::Gm2:
    case BankSelectStyle::Gs: break;
    }
    return "gs";
}

FluidSettings newSettings(int sampleRate)
{
    FluidSettings settings(new_fluid_settings());
    if (!settings)
        throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
    fluid_settings_setint(settings.get(), "synth.cpu-cores", 1);
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    fluid_settings_setint(settings.get(), "synth.device-id", ownDeviceId);
    return settings;
}

// The settings of a synthesiser that plays with setup.
FluidSettings settingsFor(const SynthesizerSetup &setup, int sampleRate)
{
    FluidSettings playerSettings = newSettings(sampleRate);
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
    return playerSettings;
}

} // namespace

// Takes the new synthesiser in place of the present one only once it is
// ready: a failure leaves the present one as it was.
void Synthesizer::Data::createPlayer(const SynthesizerSetup &setup)
{
    FluidSettings playerSettings = settingsFor(setup, sampleRate);
    BorrowingSynth player(new_fluid_synth(playerSettings.get()));
    if (!player)
        throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    useInterpolation(player.get(), setup);
    // FluidSynth looks for a preset in the soundfont added last first: the
    // user's first is added last, and the file's own bank after it.
    for (auto font = soundFonts.rbegin(); font != soundFonts.rend(); ++font)
        if (fluid_synth_add_sfont(player.get(), *font) == FLUID_FAILED)
            throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
    std::unique_ptr<EmbeddedBank> fileBank;
    if (!setup.embeddedBank.isEmpty()) {
        const bool loaded = embeddedBank && embeddedBank->bytes() == setup.embeddedBank;
        if (!loaded)
            fileBank = std::make_unique<EmbeddedBank>(keeper.get(), setup.embeddedBank);
        fluid_sfont_t *font = loaded ? embeddedBank->font() : fileBank->font();
        if (fluid_synth_add_sfont(player.get(), font) == FLUID_FAILED)
            throw UserError(QCoreApplication::translate("Synthesizer", "シンセサイザーを初期化できません"));
        fluid_synth_set_bank_offset(player.get(), fluid_sfont_get_id(font), setup.embeddedBankOffset);
    }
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
    // A bank no synthesiser plays any more is let go.
    if (fileBank || setup.embeddedBank.isEmpty())
        embeddedBank = std::move(fileBank);
    this->setup = setup;
    banks = BankSelects(setup.bankSelect);
    askedBanks.fill(std::nullopt);
    kitOfAnotherBank.reset();
    tuning = ModuleTuning();
    retuned.reset();
    modulationDepth.reset();
}

EmbeddedBank::EmbeddedBank(fluid_synth_t *keeper, const QByteArray &bytes)
    : keeper_(keeper), bytes_(bytes), file_(QDir::temp().filePath(QStringLiteral("sorvane-bank-XXXXXX")))
{
    const UserError cannotLoad(QCoreApplication::translate("Synthesizer", "MIDI ファイルに含まれる音色バンクを読み込めません"));
    if (!file_.open() || file_.write(bytes_) != bytes_.size() || !file_.flush())
        throw cannotLoad;
    prepareSoundFontLoading();
    const int id = fluid_synth_sfload(keeper_, QFile::encodeName(file_.fileName()).constData(), 0);
    if (id == FLUID_FAILED)
        throw cannotLoad;
    font_ = fluid_synth_get_sfont_by_id(keeper_, id);
}

// Every synthesiser that played it has been deleted, and taken it off.
EmbeddedBank::~EmbeddedBank()
{
    if (!font_)
        return;
    fluid_synth_remove_sfont(keeper_, font_);
    delete_fluid_sfont(font_);
}

bool Synthesizer::Data::anySoundFontHas(int bank, int program) const
{
    if (!setup.embeddedBank.isEmpty() && embeddedBank
        && fluid_sfont_get_preset(embeddedBank->font(), bank - setup.embeddedBankOffset, program))
        return true;
    for (fluid_sfont_t *soundFont : soundFonts)
        if (fluid_sfont_get_preset(soundFont, bank, program))
            return true;
    return false;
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

} // namespace sorvane
