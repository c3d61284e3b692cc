/*
 * Builds the setting rows for the file to be made. Formats, containers, rates and loudness targets
 * are listed from the format table and from SoundSettings, so an entry added there is offered here
 * as well. Format and rate depend on each other: the set of either passes the rate through
 * rateFor, so the two fit together after each change. The command line takes other paths: it names
 * the format in two parts, stores the rate as given, and has flags for the stems.
 */
#include "core/SettingRowParts.h"

#include "core/FileQuality.h"

#include <QCoreApplication>

// The rows of ファイル: the format of the file made, its quality, rate and
// loudness, and the files of the channels.

namespace sorvane::settingRowParts {

namespace {

// Indexed by the value of StemFiles in get and searched in set, so the words must keep the order
// of that enum.
const QString stemWords[] = {QStringLiteral("none"), QStringLiteral("with-mix"), QStringLiteral("only")};

// Pairs the name that is stored with the text that is shown. The text is translated when the row
// is built, so it does not follow a later change of translator.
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
    // The second part stays empty: these words serve the command line, and the row has no control
    // to show a text in.
    for (const QByteArray &extension : allFileExtensions())
        choices.push_back({QString::fromLatin1(extension), {}});
    return choices;
}

std::vector<SettingChoice> rateChoices()
{
    std::vector<SettingChoice> choices;
    // The value is the number as text, because the rate row's get returns text as well: 48000 is
    // "48000" on both sides, and set turns it back with toInt.
    for (int rate : SoundSettings::sampleRates)
        choices.push_back({QString::number(rate), QStringLiteral("%1 Hz").arg(rate)});
    return choices;
}

std::vector<SettingChoice> loudnessOffered()
{
    // The first entry, 0, stands for levelling by peak instead of by loudness; the targets follow
    // it.
    std::vector<SettingChoice> offered{{QStringLiteral("0"), QStringLiteral("最大ピーク -1 dBFS")}};
    for (double target : SoundSettings::loudnessTargets)
        offered.push_back({number(target), QStringLiteral("ラウドネス %1 LUFS").arg(target)});
    return offered;
}

SettingRow formatRow()
{
    SettingRow format;
    format.key = QStringLiteral("sound/format");
    format.kind = SettingKind::Choice;
    format.choices = formatChoices();
    format.section = SettingSection::File;
    format.control = QStringLiteral("formatBox");
    format.label = QStringLiteral("形式:");
    format.get = [](const SoundSettings &s) { return QVariant(settingNameOf(s.fileFormat)); };
    format.set = [](SoundSettings &s, const QVariant &v) {
        // An unknown name leaves the format as it was.
        s.fileFormat = fileFormatFromSettingName(v.toString()).value_or(s.fileFormat);
        // The rate has to follow the format: going from WAV at 44100 to Opus makes it 48000. The
        // old rate is not kept, so going back to WAV leaves 48000.
        s.sampleRate = rateFor(s.fileFormat, s.sampleRate);
    };
    return format;
}

SettingRow containerRow()
{
    // This row has neither a key nor a set. A container word cannot pick a format by itself, since
    // "wav" fits three of them, so the row only describes the option and reports the current
    // extension as its default.
    SettingRow container;
    container.option = QStringLiteral("format");
    container.kind = SettingKind::Choice;
    container.choices = containerChoices();
    container.section = SettingSection::File;
    container.help = QT_TRANSLATE_NOOP("Settings", "ファイル形式 (既定: -o FILE の拡張子、なければ %default; -o FILE の拡張子と違う形式は指定できません)");
    container.get = [](const SoundSettings &s) { return QVariant(extensionOf(s.fileFormat)); };
    return container;
}

SettingRow bitsRow()
{
    SettingRow bits;
    // Whether a depth is possible depends on the container, as fileFormatFrom finds nothing for
    // "flac" with 32. All three are therefore listed here and the pair is judged together
    // elsewhere.
    bits.option = QStringLiteral("bits");
    bits.kind = SettingKind::Choice;
    bits.choices = {{QStringLiteral("16"), {}}, {QStringLiteral("24"), {}}, {QStringLiteral("32"), {}}};
    bits.section = SettingSection::File;
    bits.help = QT_TRANSLATE_NOOP("Settings", "サンプルのビット数 (既定: %default; 32 は WAV の浮動小数点)");
    bits.get = [](const SoundSettings &s) { return QVariant(QString::number(bitsOf(s.fileFormat))); };
    return bits;
}

SettingRow qualityRow()
{
    SettingRow quality;
    quality.key = QStringLiteral("sound/quality");
    quality.option = QStringLiteral("quality");
    quality.kind = SettingKind::Whole;
    // The range is 0 to 10 and leaves out formatDefault, -1, which get can still return when the
    // setting holds it: it stands for the format's own default, not for a step on the scale.
    quality.minimum = fileQuality::lowest;
    quality.maximum = fileQuality::highest;
    quality.section = SettingSection::File;
    quality.control = QStringLiteral("qualityBox");
    quality.label = QStringLiteral("品質:");
    quality.toolTip = QStringLiteral("0 (小さいファイル) から 10 (最良の音)");
    quality.help = QT_TRANSLATE_NOOP("Settings", "Ogg Vorbis, Opus, MP3 の品質 (10 が最良; 既定: Ogg 4 ≈ 128 kbps, Opus 6 = 128 kbps, MP3 8 = VBR V2 ≈ 190 kbps)");
    quality.get = [](const SoundSettings &s) { return QVariant(s.quality); };
    quality.set = [](SoundSettings &s, const QVariant &v) { s.quality = v.toInt(); };
    return quality;
}

SettingRow rateRow()
{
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
    // The rate is fitted to the format set at that moment, so the format should be applied first.
    // With Opus still set, 44100 is stored as 48000, and a later change to WAV would not bring
    // 44100 back.
    rate.set = [](SoundSettings &s, const QVariant &v) { s.sampleRate = rateFor(s.fileFormat, v.toInt()); };
    // Unlike set, this keeps the rate as given, because the format is not settled while the
    // options are being read. With --rate 44100 and Opus, 44100 stays visible to the code that
    // settles the format.
    rate.fromCommandLine = [](SoundSettings &s, const QVariant &v) { s.sampleRate = v.toInt(); };
    return rate;
}

SettingRow normalizeRow()
{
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
    return normalize;
}

SettingRow loudnessRow()
{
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
    loudness.toolTip = QStringLiteral("ラウドネス (EBU R128) をそろえます。ピークが -1 dBFS を超えるファイルは、"
                                      "リミッターでトゥルーピークを -1 dBTP 以下に保って目標に届かせます");
    loudness.help = QT_TRANSLATE_NOOP("Settings", "ラウドネスを LUFS にそろえます (%range、例: -14, -16, -23; ピークが -1 dBFS を超えるファイルはリミッターでトゥルーピークを -1 dBTP 以下に保ち、レポートの limited_db に下げた dB を書きます)");
    loudness.get = [](const SoundSettings &s) { return QVariant(s.loudnessTarget); };
    loudness.set = [](SoundSettings &s, const QVariant &v) { s.loudnessTarget = v.toDouble(); };
    // Asking for a loudness implies normalising: --loudness -14 leaves normalize true and the
    // target at -14. With set alone, the target would change while the switch stayed as it was.
    loudness.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.normalize = true;
        s.loudnessTarget = v.toDouble();
    };
    return loudness;
}

SettingRow stemsRow()
{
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
    // "only" stands at index 2 and gives StemFiles(2).
    stems.set = [](SoundSettings &s, const QVariant &v) { s.stems = StemFiles(indexOf(stemWords, v)); };
    return stems;
}

} // namespace

// The format row comes before the rate row, so setting the rows in this order fits the rate to the
// new format, not to the old one.
std::vector<SettingRow> fileRows()
{
    std::vector<SettingRow> rows;
    rows.push_back(formatRow());
    // The command line names the format by its container and bits; its
    // parser makes the two one format once -o's extension is known.
    rows.push_back(containerRow());
    rows.push_back(bitsRow());
    rows.push_back(qualityRow());
    rows.push_back(rateRow());
    rows.push_back(normalizeRow());
    rows.push_back(loudnessRow());
    rows.push_back(stemsRow());
    // The stems row has no option, so this flag and the next one stand for two of its choices on
    // the command line. Both write the same field: the one applied last wins, and at most one of
    // them reads as set.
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
