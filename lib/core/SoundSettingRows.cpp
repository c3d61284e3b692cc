#include "core/SettingRowParts.h"

#include "core/FileQuality.h"

#include <QCoreApplication>

// The rows of 音 and ファイル: the synthesiser, and the file made of it.

namespace sorvane::settingRowParts {

namespace {

const QString stemWords[] = {QStringLiteral("none"), QStringLiteral("with-mix"), QStringLiteral("only")};

std::vector<SettingChoice> formatChoices()
{
    std::vector<SettingChoice> choices;
    for (FileFormat format : allFileFormats())
        choices.push_back({settingNameOf(format), displayNameOf(format)});
    return choices;
}

std::vector<SettingChoice> containerChoices()
{
    std::vector<SettingChoice> choices;
    for (const QByteArray &extension : allFileExtensions())
        choices.push_back({QString::fromLatin1(extension), {}});
    return choices;
}

std::vector<SettingChoice> rateChoices()
{
    std::vector<SettingChoice> choices;
    for (int rate : SoundSettings::sampleRates)
        choices.push_back({QString::number(rate), QStringLiteral("%1 Hz").arg(rate)});
    return choices;
}

std::vector<SettingChoice> loudnessOffered()
{
    std::vector<SettingChoice> offered{{QStringLiteral("0"), QStringLiteral("最大ピーク -1 dBFS")}};
    for (double target : SoundSettings::loudnessTargets)
        offered.push_back({number(target), QStringLiteral("ラウドネス %1 LUFS").arg(target)});
    return offered;
}

// A switch and the amount beside it; the command line's amount of 0 turns
// the effect off and leaves the amount as it was, as the window does.
SettingRow effectSwitch(const char *key, const char *control, const char *label, bool SoundSettings::*on)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.kind = SettingKind::Switch;
    row.control = QLatin1String(control);
    row.label = QString::fromUtf8(label);
    row.get = [on](const SoundSettings &s) { return QVariant(s.*on); };
    row.set = [on](SoundSettings &s, const QVariant &v) { s.*on = v.toBool(); };
    return row;
}

SettingRow effectAmount(const char *key, const char *option, const char *control, const char *help,
                        bool SoundSettings::*on, double SoundSettings::*amount)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.kind = SettingKind::Decimal;
    row.minimum = 0;
    row.maximum = 1;
    row.decimals = 2;
    row.control = QLatin1String(control);
    row.help = help;
    row.get = [amount](const SoundSettings &s) { return QVariant(s.*amount); };
    row.set = [amount](SoundSettings &s, const QVariant &v) { s.*amount = v.toDouble(); };
    row.fromCommandLine = [on, amount](SoundSettings &s, const QVariant &v) {
        s.*on = v.toDouble() > 0.0;
        if (s.*on)
            s.*amount = v.toDouble();
    };
    return row;
}


} // namespace

// A flag of the command line that sets a field the settings file keeps in a
// row of its own (--stems, --loop-file).
SettingRow commandLineFlag(const char *option, SettingSection section, const char *help,
                           std::function<void(SoundSettings &)> apply, std::function<bool(const SoundSettings &)> isOn)
{
    SettingRow row;
    row.option = QLatin1String(option);
    row.kind = SettingKind::Switch;
    row.section = section;
    row.help = help;
    row.get = [isOn](const SoundSettings &s) { return QVariant(isOn(s)); };
    row.set = [apply](SoundSettings &s, const QVariant &v) {
        if (v.toBool())
            apply(s);
    };
    return row;
}

std::vector<SettingRow> soundRows()
{
    std::vector<SettingRow> rows;
    SettingRow fonts;
    fonts.key = QStringLiteral("sound/soundFonts");
    fonts.option = QStringLiteral("soundfont");
    fonts.valueName = QStringLiteral("FILE");
    fonts.kind = SettingKind::Files;
    fonts.control = QStringLiteral("soundFontList");
    fonts.label = QStringLiteral("サウンドフォント:");
    fonts.help = QT_TRANSLATE_NOOP("Settings", "使う SoundFont (.sf2, .sf3) か DLS (.dls); 繰り返すと、音色を最初に持つファイルから取ります (既定: システムの既定の SoundFont)");
    fonts.get = [](const SoundSettings &s) { return QVariant::fromValue(s.soundFonts); };
    fonts.set = [](SoundSettings &s, const QVariant &v) { s.soundFonts = v.value<QList<QByteArray>>(); };
    fonts.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.soundFonts.append(v.value<QList<QByteArray>>());
    };
    rows.push_back(fonts);

    SettingRow mode;
    mode.key = QStringLiteral("sound/mode");
    mode.option = QStringLiteral("mode");
    mode.kind = SettingKind::Choice;
    for (SoundMode each : SoundSettings::modes)
        mode.choices.push_back({SoundSettings::modeName(each), SoundSettings::modeLabel(each)});
    mode.control = QStringLiteral("modeBox");
    mode.label = QStringLiteral("音源モード:");
    mode.toolTip = QStringLiteral("自動: ファイルの先頭のリセット (GM, GM2, GS, XG) に従います。なければ GS です");
    mode.help = QT_TRANSLATE_NOOP("Settings", "音源モード: バンクセレクトの読み方 (既定: %default = ファイルの先頭の GM/GM2/GS/XG リセットのとおり、なければ GS)");
    mode.get = [](const SoundSettings &s) { return QVariant(SoundSettings::modeName(s.mode)); };
    mode.set = [](SoundSettings &s, const QVariant &v) { s.mode = SoundSettings::modeNamed(v.toString()).value_or(s.mode); };
    rows.push_back(mode);

    rows.push_back(effectSwitch("sound/reverb", "reverbBox", "リバーブ", &SoundSettings::reverb));
    rows.push_back(effectAmount("sound/reverbAmount", "reverb", "reverbAmountBox",
                                QT_TRANSLATE_NOOP("Settings", "リバーブの量 (0 で切ります; 既定: %default)"),
                                &SoundSettings::reverb, &SoundSettings::reverbAmount));
    rows.push_back(effectSwitch("sound/chorus", "chorusBox", "コーラス", &SoundSettings::chorus));
    rows.push_back(effectAmount("sound/chorusAmount", "chorus", "chorusAmountBox",
                                QT_TRANSLATE_NOOP("Settings", "コーラスの量 (0 で切ります; 既定: %default)"),
                                &SoundSettings::chorus, &SoundSettings::chorusAmount));

    SettingRow voices;
    voices.key = QStringLiteral("sound/polyphony");
    voices.option = QStringLiteral("polyphony");
    voices.valueName = QStringLiteral("N");
    voices.kind = SettingKind::Whole;
    voices.minimum = SoundSettings::minPolyphony;
    voices.maximum = SoundSettings::maxPolyphony;
    voices.control = QStringLiteral("polyphonyBox");
    voices.label = QStringLiteral("最大同時発音数:");
    voices.help = QT_TRANSLATE_NOOP("Settings", "最大同時発音数 (%range; 既定: %default)");
    voices.get = [](const SoundSettings &s) { return QVariant(s.polyphony); };
    voices.set = [](SoundSettings &s, const QVariant &v) { s.polyphony = v.toInt(); };
    rows.push_back(voices);
    return rows;
}

std::vector<SettingRow> fileRows()
{
    std::vector<SettingRow> rows;
    SettingRow format;
    format.key = QStringLiteral("sound/format");
    format.kind = SettingKind::Choice;
    format.choices = formatChoices();
    format.section = SettingSection::File;
    format.control = QStringLiteral("formatBox");
    format.label = QStringLiteral("形式:");
    format.get = [](const SoundSettings &s) { return QVariant(settingNameOf(s.fileFormat)); };
    format.set = [](SoundSettings &s, const QVariant &v) {
        s.fileFormat = fileFormatFromSettingName(v.toString()).value_or(s.fileFormat);
        s.sampleRate = rateFor(s.fileFormat, s.sampleRate);
    };
    rows.push_back(format);

    // The command line names the format by its container and bits; its
    // parser makes the two one format once -o's extension is known.
    SettingRow container;
    container.option = QStringLiteral("format");
    container.kind = SettingKind::Choice;
    container.choices = containerChoices();
    container.section = SettingSection::File;
    container.help = QT_TRANSLATE_NOOP("Settings", "ファイル形式 (既定: -o FILE の拡張子、なければ %default; -o FILE の拡張子と違う形式は指定できません)");
    container.get = [](const SoundSettings &s) { return QVariant(extensionOf(s.fileFormat)); };
    rows.push_back(container);

    SettingRow bits;
    bits.option = QStringLiteral("bits");
    bits.kind = SettingKind::Choice;
    bits.choices = {{QStringLiteral("16"), {}}, {QStringLiteral("24"), {}}, {QStringLiteral("32"), {}}};
    bits.section = SettingSection::File;
    bits.help = QT_TRANSLATE_NOOP("Settings", "サンプルのビット数 (既定: %default; 32 は WAV の浮動小数点)");
    bits.get = [](const SoundSettings &s) { return QVariant(QString::number(bitsOf(s.fileFormat))); };
    rows.push_back(bits);

    SettingRow quality;
    quality.key = QStringLiteral("sound/quality");
    quality.option = QStringLiteral("quality");
    quality.kind = SettingKind::Whole;
    quality.minimum = fileQuality::lowest;
    quality.maximum = fileQuality::highest;
    quality.section = SettingSection::File;
    quality.control = QStringLiteral("qualityBox");
    quality.label = QStringLiteral("品質:");
    quality.toolTip = QStringLiteral("0 (小さいファイル) から 10 (最良の音)");
    quality.help = QT_TRANSLATE_NOOP("Settings", "Ogg Vorbis, Opus, MP3 の品質 (10 が最良; 既定: Ogg 4 ≈ 128 kbps, Opus 6 = 128 kbps, MP3 8 = VBR V2 ≈ 190 kbps)");
    quality.get = [](const SoundSettings &s) { return QVariant(s.quality); };
    quality.set = [](SoundSettings &s, const QVariant &v) { s.quality = v.toInt(); };
    rows.push_back(quality);

    SettingRow rate;
    rate.key = QStringLiteral("sound/sampleRate");
    rate.option = QStringLiteral("rate");
    rate.kind = SettingKind::Choice;
    rate.choices = rateChoices();
    rate.section = SettingSection::File;
    rate.control = QStringLiteral("sampleRateBox");
    rate.label = QStringLiteral("サンプリング周波数:");
    rate.help = QT_TRANSLATE_NOOP("Settings", "サンプリング周波数 (既定: %default; Opus は 48000 のみ)");
    rate.get = [](const SoundSettings &s) { return QVariant(QString::number(s.sampleRate)); };
    rate.set = [](SoundSettings &s, const QVariant &v) { s.sampleRate = rateFor(s.fileFormat, v.toInt()); };
    rate.fromCommandLine = [](SoundSettings &s, const QVariant &v) { s.sampleRate = v.toInt(); };
    rows.push_back(rate);

    SettingRow normalize;
    normalize.key = QStringLiteral("sound/normalize");
    normalize.option = QStringLiteral("normalize");
    normalize.kind = SettingKind::Switch;
    normalize.section = SettingSection::File;
    normalize.control = QStringLiteral("normalizeBox");
    normalize.label = QStringLiteral("音量をそろえる");
    normalize.help = QT_TRANSLATE_NOOP("Settings", "最大ピークを -1 dBFS にそろえます");
    normalize.get = [](const SoundSettings &s) { return QVariant(s.normalize); };
    normalize.set = [](SoundSettings &s, const QVariant &v) { s.normalize = v.toBool(); };
    rows.push_back(normalize);

    SettingRow loudness;
    loudness.key = QStringLiteral("sound/loudness");
    loudness.option = QStringLiteral("loudness");
    loudness.valueName = QStringLiteral("LUFS");
    loudness.kind = SettingKind::Decimal;
    loudness.minimum = SoundSettings::minLoudness;
    loudness.maximum = SoundSettings::maxLoudness;
    loudness.decimals = 1;
    loudness.offered = loudnessOffered();
    loudness.section = SettingSection::File;
    loudness.control = QStringLiteral("loudnessBox");
    loudness.toolTip = QStringLiteral("ラウドネス (EBU R128) をそろえます。ピークは -1 dBFS を超えません");
    loudness.help = QT_TRANSLATE_NOOP("Settings", "ラウドネスを LUFS にそろえます (%range、例: -14, -16, -23; ピークは -1 dBFS を超えません)");
    loudness.get = [](const SoundSettings &s) { return QVariant(s.loudnessTarget); };
    loudness.set = [](SoundSettings &s, const QVariant &v) { s.loudnessTarget = v.toDouble(); };
    loudness.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.normalize = true;
        s.loudnessTarget = v.toDouble();
    };
    rows.push_back(loudness);

    SettingRow stems;
    stems.key = QStringLiteral("sound/stems");
    stems.kind = SettingKind::Choice;
    stems.choices = {{stemWords[0], QStringLiteral("作らない")},
                     {stemWords[1], QStringLiteral("ミックスのそばに作る")},
                     {stemWords[2], QStringLiteral("チャンネルごとのファイルだけ作る")}};
    stems.section = SettingSection::File;
    stems.control = QStringLiteral("stemsBox");
    stems.label = QStringLiteral("チャンネルごとのファイル:");
    stems.toolTip = QStringLiteral("音のある MIDI チャンネルごとに、そのチャンネルの音だけのファイルを作ります "
                                   "(例: 曲 (ch01 Acoustic Grand Piano).wav)。足し合わせるとミックスになります");
    stems.get = [](const SoundSettings &s) { return QVariant(stemWords[int(s.stems)]); };
    stems.set = [](SoundSettings &s, const QVariant &v) { s.stems = StemFiles(indexOf(stemWords, v)); };
    rows.push_back(stems);
    rows.push_back(commandLineFlag(
        "stems", SettingSection::File,
        QT_TRANSLATE_NOOP("Settings", "ミックスのそばに、音のある MIDI チャンネルごとのファイルも作ります (song (ch01 Acoustic Grand Piano).wav, ...; リバーブとコーラスも各チャンネルの分を含み、足すとミックスになります)"),
        [](SoundSettings &s) { s.stems = StemFiles::WithMix; },
        [](const SoundSettings &s) { return s.stems == StemFiles::WithMix; }));
    rows.push_back(commandLineFlag(
        "stems-only", SettingSection::File,
        QT_TRANSLATE_NOOP("Settings", "チャンネルごとのファイルだけを作り、ミックスは作りません"),
        [](SoundSettings &s) { s.stems = StemFiles::Only; },
        [](const SoundSettings &s) { return s.stems == StemFiles::Only; }));
    return rows;
}


} // namespace sorvane::settingRowParts
