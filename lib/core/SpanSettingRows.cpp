/*
 * Builds the settings rows for the span of a piece: start, end, tempo and the two clip lengths.
 * Each row joins its names, limits and texts to a pair of closures that read and write one field
 * of SoundSettings::span, so code walking the rows needs no knowledge of the field behind them.
 * The start and end come from moment, and clipRow adapts the same builder for the clips. spanRows
 * puts the rows together in a fixed order.
 */
#include "core/SettingRowParts.h"

#include <QCoreApplication>

// The rows of 曲の範囲と速さ: the part of the piece, its tempo, and the
// command line's clips.

namespace sorvane::settingRowParts {

namespace {

// The member pointer says which double of MusicSpan the row edits. No minimum is set here, so it
// stays as SettingRow has it.
SettingRow moment(const char *key, const char *option, const char *control, const char *label, const char *help,
                  double MusicSpan::*field)
{
    SettingRow row;
    row.key = QLatin1String(key);
    row.option = QLatin1String(option);
    row.valueName = QStringLiteral("TIME");
    row.kind = SettingKind::Time;
    row.maximum = MusicSpan::maxSeconds;
    row.decimals = 1;
    row.section = SettingSection::Span;
    row.control = QLatin1String(control);
    row.label = QString::fromUtf8(label);
    row.unit = QStringLiteral(" 秒");
    row.help = help;
    // Both closures copy the member pointer, because they outlive this call and its parameters.
    row.get = [field](const SoundSettings &s) { return QVariant(s.span.*field); };
    row.set = [field](SoundSettings &s, const QVariant &v) { s.span.*field = v.toDouble(); };
    return row;
}

SettingRow tempoRow()
{
    SettingRow tempo;
    tempo.key = QStringLiteral("span/tempo");
    tempo.option = QStringLiteral("tempo");
    tempo.valueName = QStringLiteral("PERCENT");
    tempo.kind = SettingKind::Whole;
    tempo.minimum = MusicSpan::minTempo;
    tempo.maximum = MusicSpan::maxTempo;
    tempo.section = SettingSection::Span;
    tempo.control = QStringLiteral("tempoBox");
    tempo.label = QStringLiteral("テンポ:");
    tempo.unit = QStringLiteral(" %");
    tempo.toolTip = QStringLiteral("曲を速く、または遅く演奏します (50 % で半分の速さ、長さは 2 倍)。音の高さは変わりません");
    // QT_TRANSLATE_NOOP only marks the text for extraction under the context "Settings" and yields
    // the literal unchanged; nothing is translated here.
    tempo.help = QT_TRANSLATE_NOOP("Settings", "曲を PERCENT % の速さ (%range) で演奏します; 音の高さは変わりません (既定: %default)");
    tempo.get = [](const SoundSettings &s) { return QVariant(s.span.tempoPercent); };
    tempo.set = [](SoundSettings &s, const QVariant &v) { s.span.tempoPercent = v.toInt(); };
    return tempo;
}

// Clips are the command line's: no control, not kept.
SettingRow clipRow(const char *option, const char *valueName, const char *help, double MusicSpan::*field)
{
    SettingRow row = moment("", option, "", "", help, field);
    // The empty key keeps clips out of the stored settings: loading and storing both skip a row
    // without one.
    row.key.clear();
    row.control.clear();
    row.valueName = QLatin1String(valueName);
    // These limits replace the 24 hours set by moment with 0.1 to 3600 seconds. The fields'
    // default of 0 lies outside them and means no clips, or for the step, clips one after the
    // other.
    row.minimum = MusicSpan::minClipSeconds;
    row.maximum = MusicSpan::maxClipSeconds;
    return row;
}

} // namespace

std::vector<SettingRow> spanRows()
{
    std::vector<SettingRow> rows;
    rows.push_back(moment("span/from", "from", "fromBox", "始まり:",
                          QT_TRANSLATE_NOOP("Settings", "曲の TIME (秒か 分:秒; 例 90, 1:30.5) から変換します; それまでの音色やペダルなどは引き継ぎ、押さえたままの音も鳴ります (既定: 曲の始め)"),
                          &MusicSpan::fromSeconds));
    rows.push_back(moment("span/to", "to", "toBox", "終わり:",
                          QT_TRANSLATE_NOOP("Settings", "曲の TIME で音を離し、余韻は曲の終わりの設定のとおりにします (既定: 0、曲の終わりまで)"),
                          &MusicSpan::toSeconds));
    rows.push_back(tempoRow());
    rows.push_back(clipRow("clips", "LENGTH",
                           QT_TRANSLATE_NOOP("Settings", "曲を LENGTH 秒 (%range) ずつのファイルに分けて作ります: song (0:00-0:10).wav, song (0:10-0:20).wav, ... (最後は曲の終わりまで)"),
                           &MusicSpan::clipSeconds));
    rows.push_back(clipRow("every", "STEP",
                           QT_TRANSLATE_NOOP("Settings", "--clips の始まりを STEP 秒 (%range) ごとにします (既定: LENGTH と同じ)"),
                           &MusicSpan::clipEverySeconds));
    return rows;
}

} // namespace sorvane::settingRowParts
