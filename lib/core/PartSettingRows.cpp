/*
 * Describes the settings that act on the channels of a piece, each as a SettingRow whose get and
 * set reach into SoundSettings::parts. Two helpers take a pointer to a member of PieceParts, so
 * the same lambdas serve several fields; the drum kit and the transposition are single numbers and
 * build their rows directly. partRows() strings the rows together for the whole table, where
 * valueOf() checks a written value before a row's set stores it.
 */
#include "core/SettingRowParts.h"

#include <QCoreApplication>
#include <QMap>

// The rows of パート: channels muted, played alone or louder, the
// instruments they play, and the key.

namespace sorvane::settingRowParts {

namespace {

// Makes a row over a bit mask of channels. The text "2,10" arrives in set as 2 + 512 = 514. The
// help pointer is stored as it is, so it must outlive the row, as a string literal does.
SettingRow channelsRow(const char *key, const char *option, const char *control, const char *label, const char *help,
                       uint16_t PieceParts::*field)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.valueName = QStringLiteral("CH,...");
    row.kind = SettingKind::Channels;
    row.minimum = 1;
    row.maximum = PieceParts::channels;
    row.section = SettingSection::Parts;
    row.control = QLatin1String(control);
    row.label = QString::fromUtf8(label);
    row.help = help;
    // The mask travels as an int, the type shownValue() and channelsOf() use for a set; bits 0 to
    // 15 fit the uint16_t, so the cast back in set loses nothing.
    row.get = [field](const SoundSettings &s) { return QVariant(int(s.parts.*field)); };
    row.set = [field](SoundSettings &s, const QVariant &v) { s.parts.*field = uint16_t(v.toInt()); };
    // Given again, the option adds to the channels.
    row.fromCommandLine = [field](SoundSettings &s, const QVariant &v) { s.parts.*field |= uint16_t(v.toInt()); };
    return row;
}

// A number for some channels, kept in an array of the channels where those
// not given hold unset.
template <typename Number>
SettingRow channelValuesRow(const char *key, const char *option, const char *control, const char *label,
                            const char *help, std::array<Number, PieceParts::channels> PieceParts::*field, Number unset)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.kind = SettingKind::ChannelValues;
    row.section = SettingSection::Parts;
    row.control = QLatin1String(control);
    row.label = QString::fromUtf8(label);
    // The same marker goes into the row for the dialog and into the lambdas below, which compare
    // against it and fill with it.
    row.unset = double(unset);
    row.help = help;
    // Channels that hold unset are left out of the map, so settings with none given show as an
    // empty text. A gain given as 0 dB is left out too, being the same as none.
    row.get = [field, unset](const SoundSettings &s) {
        QMap<int, double> values;
        for (int channel = 0; channel < PieceParts::channels; ++channel)
            if ((s.parts.*field)[size_t(channel)] != unset)
                values.insert(channel, double((s.parts.*field)[size_t(channel)]));
        return QVariant::fromValue(values);
    };
    // The fill comes first because set replaces the whole array: a channel missing from the map
    // goes back to unset. The keys index the array directly, so they must be 0 to channels - 1, as
    // channelValuesOf() makes them.
    row.set = [field, unset](SoundSettings &s, const QVariant &v) {
        (s.parts.*field).fill(unset);
        const QMap<int, double> values = v.value<QMap<int, double>>();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            (s.parts.*field)[size_t(it.key())] = Number(it.value());
    };
    // Given again, the option adds its channels to those given before.
    row.fromCommandLine = [field](SoundSettings &s, const QVariant &v) {
        // Without a fill, --gain 1=-6 followed by --gain 10=3 keeps both, while a second value for
        // channel 1 takes the place of the first.
        const QMap<int, double> values = v.value<QMap<int, double>>();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            (s.parts.*field)[size_t(it.key())] = Number(it.value());
    };
    return row;
}

SettingRow gainRow()
{
    SettingRow gain = channelValuesRow<double>(
        "parts/gains", "gain", "gainChannels", "ゲイン (dB)",
        QT_TRANSLATE_NOOP("Settings", "チャンネル CH の音 (リバーブとコーラスの分も) を DB デシベル (-60 から 24) 大きく、負なら小さくします; コンマで区切って複数 (例: --gain 1=-6,10=3)"),
        &PieceParts::gainDb, 0.0);
    gain.valueName = QStringLiteral("CH=DB,...");
    gain.minimum = PieceParts::minGainDb;
    gain.maximum = PieceParts::maxGainDb;
    // More than a display setting: channelValuesOf() takes fractions only where decimals is above
    // 0, so 1=-2.5 is accepted here. It does not count the places.
    gain.decimals = 1;
    return gain;
}

SettingRow programRow()
{
    SettingRow program = channelValuesRow<int>(
        "parts/programs", "program", "programChannels", "音色",
        QT_TRANSLATE_NOOP("Settings", "チャンネル CH を音色 N (0 から 127、報告と同じ番号) で鳴らします; ファイルのプログラムチェンジ、バンクセレクト、リセットでは変わりません (ドラムのチャンネルではドラムキット N; 例: --program 1=0,2=40)"),
        &PieceParts::program, -1);
    // decimals stays 0 for this row, so 1=2.5 is refused. The unset value of -1 lies below the
    // minimum of 0, which makes noneBelowRange() true, unlike a marker inside the range.
    program.valueName = QStringLiteral("CH=N,...");
    program.minimum = 0;
    program.maximum = 127;
    program.toolTip = QStringLiteral("音色の番号 (0 から 127)。「-」はファイルのとおりです");
    return program;
}

SettingRow drumKitRow()
{
    SettingRow kit;
    kit.key = QStringLiteral("parts/drumKit");
    kit.option = QStringLiteral("drum-kit");
    kit.valueName = QStringLiteral("N");
    kit.kind = SettingKind::Whole;
    kit.minimum = 0;
    kit.maximum = 127;
    // Stands for the file's own kit. It is outside 0 to 127, so valueOf() refuses a written -1.
    kit.unset = -1;
    kit.section = SettingSection::Parts;
    kit.control = QStringLiteral("drumKitBox");
    kit.label = QStringLiteral("ドラムキット:");
    kit.toolTip = QStringLiteral("すべてのドラムのチャンネルで鳴らすキットの番号 (0 がスタンダード)");
    kit.help = QT_TRANSLATE_NOOP("Settings", "すべてのドラムのチャンネルをドラムキット N (%range; 0 がスタンダード) で鳴らします; ファイルのプログラムチェンジとリセットでは変わりません");
    kit.get = [](const SoundSettings &s) { return QVariant(s.parts.drumKit); };
    kit.set = [](SoundSettings &s, const QVariant &v) { s.parts.drumKit = v.toInt(); };
    return kit;
}

SettingRow transposeRow()
{
    SettingRow transpose;
    transpose.key = QStringLiteral("parts/transpose");
    transpose.option = QStringLiteral("transpose");
    transpose.valueName = QStringLiteral("N");
    transpose.kind = SettingKind::Whole;
    // 0 is an ordinary value in this range and means no shift, so the row needs no unset.
    transpose.minimum = -PieceParts::maxTranspose;
    transpose.maximum = PieceParts::maxTranspose;
    transpose.section = SettingSection::Parts;
    transpose.control = QStringLiteral("transposeBox");
    transpose.label = QStringLiteral("移調:");
    transpose.unit = QStringLiteral(" 半音");
    transpose.toolTip = QStringLiteral("旋律のチャンネルの音符を動かします。ドラムはそのままです");
    transpose.help = QT_TRANSLATE_NOOP("Settings", "旋律のチャンネルの音符を N 半音 (%range) 上げ、負なら下げます; ドラムはそのまま、0 から 127 の外に出る音符は鳴らしません (既定: %default)");
    transpose.get = [](const SoundSettings &s) { return QVariant(s.parts.transpose); };
    transpose.set = [](SoundSettings &s, const QVariant &v) { s.parts.transpose = v.toInt(); };
    return transpose;
}

} // namespace

std::vector<SettingRow> partRows()
{
    // The order of these calls is the order of the rows within their section.
    std::vector<SettingRow> rows;
    rows.push_back(channelsRow("parts/muted", "mute", "mutedChannels", "ミュート",
                               QT_TRANSLATE_NOOP("Settings", "チャンネル CH (1 から 16、ステムの名前の chNN のとおり) を鳴らしません; コンマで区切って複数 (例: --mute 2,10)"),
                               &PieceParts::muted));
    rows.push_back(channelsRow("parts/solo", "solo", "soloChannels", "ソロ",
                               QT_TRANSLATE_NOOP("Settings", "チャンネル CH だけを (リバーブとコーラスの分も) 鳴らします; コンマで区切って複数 (例: --solo 1,10)"),
                               &PieceParts::solo));
    rows.push_back(gainRow());
    rows.push_back(programRow());
    rows.push_back(drumKitRow());
    rows.push_back(transposeRow());
    return rows;
}

} // namespace sorvane::settingRowParts
