#include "core/SettingsTable.h"

#include "core/FileQuality.h"

#include <QCoreApplication>

namespace sorvane {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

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

const QString stemWords[] = {QStringLiteral("none"), QStringLiteral("with-mix"), QStringLiteral("only")};
const QString tailWords[] = {QStringLiteral("silent"), QStringLiteral("fixed")};
const QString loopWords[] = {QStringLiteral("written"), QStringLiteral("repeat"), QStringLiteral("file")};

// The index of word among words, for the enums stored by word.
template <size_t N>
int indexOf(const QString (&words)[N], const QVariant &word)
{
    for (size_t i = 0; i < N; ++i)
        if (words[i] == word.toString())
            return int(i);
    return 0;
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

SettingRow seconds(const char *key, const char *option, const char *control, double most, const char *help,
                   double PieceEnding::*field)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.valueName = QStringLiteral("SECONDS");
    row.kind = SettingKind::Decimal;
    row.maximum = most;
    row.decimals = 1;
    row.section = SettingSection::Ending;
    row.control = QLatin1String(control);
    row.unit = QStringLiteral(" 秒");
    row.help = help;
    row.get = [field](const SoundSettings &s) { return QVariant(s.ending.*field); };
    row.set = [field](SoundSettings &s, const QVariant &v) { s.ending.*field = v.toDouble(); };
    return row;
}

std::vector<SettingRow> endingRows()
{
    std::vector<SettingRow> rows;
    SettingRow tail;
    tail.key = QStringLiteral("ending/tail");
    tail.kind = SettingKind::Choice;
    tail.choices = {{tailWords[0], QStringLiteral("音が消えるまで")}, {tailWords[1], QStringLiteral("最後の音が終わってから")}};
    tail.section = SettingSection::Ending;
    tail.control = QStringLiteral("tailBox");
    tail.label = QStringLiteral("終わり:");
    tail.get = [](const SoundSettings &s) { return QVariant(tailWords[int(s.ending.tail)]); };
    tail.set = [](SoundSettings &s, const QVariant &v) { s.ending.tail = TailRule(indexOf(tailWords, v)); };
    rows.push_back(tail);

    SettingRow tailSeconds = seconds(
        "ending/tailSeconds", "tail", "tailSecondsBox", PieceEnding::maxTailSeconds,
        QT_TRANSLATE_NOOP("Settings", "最後の音が終わってから SECONDS 秒 (%range) で終えます (既定: 音が消えるまで; トラックの終わりより前には終えません)"),
        &PieceEnding::tailSeconds);
    tailSeconds.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.ending.tail = TailRule::Fixed;
        s.ending.tailSeconds = v.toDouble();
    };
    rows.push_back(tailSeconds);

    SettingRow fade = seconds("ending/fadeSeconds", "fade", "fadeSecondsBox", PieceEnding::maxFadeSeconds,
                              QT_TRANSLATE_NOOP("Settings", "ファイルの最後の SECONDS 秒 (%range) をフェードアウトします"),
                              &PieceEnding::fadeSeconds);
    fade.label = QStringLiteral("最後をフェードアウト");
    rows.push_back(fade);

    SettingRow loop;
    loop.key = QStringLiteral("ending/loop");
    loop.kind = SettingKind::Choice;
    loop.choices = {{loopWords[0], QStringLiteral("ループの印を無視 (書かれたとおり)")},
                    {loopWords[1], QStringLiteral("N 回繰り返してフェードアウト")},
                    {loopWords[2], QStringLiteral("ループ用のファイル")}};
    loop.section = SettingSection::Ending;
    loop.control = QStringLiteral("loopBox");
    loop.label = QStringLiteral("ループ:");
    loop.toolTip = QStringLiteral(
        "ループの印: コントロールチェンジ 111 (ループの始まり)、116 と 117 (始まりと終わり)、"
        "マーカーかテキストの loopStart と loopEnd。\n"
        "ループ用のファイルは、イントロとループ 1 回分を作り、ループの終わりで鳴り続ける音を"
        "ループの始まりに重ねて、ループの位置を書きます (WAV: smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH)");
    loop.get = [](const SoundSettings &s) { return QVariant(loopWords[int(s.ending.loop)]); };
    loop.set = [](SoundSettings &s, const QVariant &v) { s.ending.loop = LoopPlay(indexOf(loopWords, v)); };
    rows.push_back(loop);

    SettingRow count;
    count.key = QStringLiteral("ending/loopCount");
    count.option = QStringLiteral("loops");
    count.valueName = QStringLiteral("N");
    count.kind = SettingKind::Whole;
    count.minimum = 1;
    count.maximum = PieceEnding::maxLoopCount;
    count.section = SettingSection::Ending;
    count.control = QStringLiteral("loopCountBox");
    count.unit = QStringLiteral(" 回");
    count.help = QT_TRANSLATE_NOOP("Settings", "ファイルのループ (コントロールチェンジ 111、116/117、マーカー loopStart/loopEnd) を N 回 (%range) 繰り返し、--fade の秒数でフェードアウトします (既定: ループの印は無視します)");
    count.get = [](const SoundSettings &s) { return QVariant(s.ending.loopCount); };
    count.set = [](SoundSettings &s, const QVariant &v) { s.ending.loopCount = v.toInt(); };
    count.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.ending.loop = LoopPlay::Repeat;
        s.ending.loopCount = v.toInt();
    };
    rows.push_back(count);
    rows.push_back(commandLineFlag(
        "loop-file", SettingSection::Ending,
        QT_TRANSLATE_NOOP("Settings", "イントロとループ 1 回分を作り、ループの位置を書きます (WAV: smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH; ループの終わりで鳴り続ける音は始まりに重ねます; Opus と MP3 には書けず、--fade と --tail とは使えません)"),
        [](SoundSettings &s) { s.ending.loop = LoopPlay::LoopFile; },
        [](const SoundSettings &s) { return s.ending.loop == LoopPlay::LoopFile; }));
    return rows;
}

std::vector<SettingRow> allRows()
{
    std::vector<SettingRow> rows = soundRows();
    for (auto part : {fileRows(), endingRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

} // namespace

QString SettingRow::shownValue(const QVariant &value) const
{
    switch (kind) {
    case SettingKind::Switch: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case SettingKind::Whole: return QString::number(value.toInt());
    case SettingKind::Decimal: return number(value.toDouble());
    case SettingKind::Choice: return value.toString();
    case SettingKind::Files: break;
    }
    QStringList paths;
    for (const QByteArray &path : value.value<QList<QByteArray>>())
        paths << QString::fromLocal8Bit(path);
    return paths.join(QLatin1Char(' '));
}

std::optional<QVariant> SettingRow::valueOf(const QString &written) const
{
    bool ok = false;
    switch (kind) {
    case SettingKind::Switch:
        if (written == QLatin1String("true") || written == QLatin1String("false"))
            return QVariant(written == QLatin1String("true"));
        return std::nullopt;
    case SettingKind::Whole: {
        const int value = written.toInt(&ok);
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Decimal: {
        const double value = written.toDouble(&ok);
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Choice:
        // The word as the user types it: GS is gs.
        for (const SettingChoice &choice : choices)
            if (choice.word.compare(written, Qt::CaseInsensitive) == 0)
                return QVariant(choice.word);
        return std::nullopt;
    case SettingKind::Files:
        if (written.isEmpty())
            return std::nullopt;
        return QVariant::fromValue(QList<QByteArray>{written.toLocal8Bit()});
    }
    return std::nullopt;
}

QString SettingRow::valueText() const
{
    if (!valueName.isEmpty() || kind == SettingKind::Switch)
        return valueName;
    if (kind == SettingKind::Choice)
        return rangeText();
    return number(minimum) + QStringLiteral("..") + number(maximum);
}

QString SettingRow::rangeText() const
{
    if (kind == SettingKind::Choice) {
        QStringList words;
        for (const SettingChoice &choice : choices)
            words << choice.word;
        return words.join(QLatin1Char('|'));
    }
    if (kind != SettingKind::Whole && kind != SettingKind::Decimal)
        return {};
    return QCoreApplication::translate("Settings", "%1 から %2").arg(number(minimum), number(maximum));
}

QString SettingRow::helpText() const
{
    if (!help)
        return {};
    return QCoreApplication::translate("Settings", help)
        .replace(QLatin1String("%range"), rangeText())
        .replace(QLatin1String("%default"), shownValue(defaultValue()));
}

const std::vector<SettingRow> &settingRows()
{
    static const std::vector<SettingRow> rows = allRows();
    return rows;
}

const SettingRow *settingOfOption(const QString &option)
{
    for (const SettingRow &row : settingRows())
        if (!row.option.isEmpty() && row.option == option)
            return &row;
    return nullptr;
}

const SettingRow *settingOfKey(const QString &key)
{
    for (const SettingRow &row : settingRows())
        if (!row.key.isEmpty() && row.key == key)
            return &row;
    return nullptr;
}

} // namespace sorvane
