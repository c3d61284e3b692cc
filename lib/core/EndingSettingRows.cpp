/*
 * Builds the setting rows for how a piece ends, each a description with small functions that read
 * and write SoundSettings::ending. The choice rows turn an enum into a word by indexing a word
 * array and back again through indexOf, so the order of each array must match its enum. The rows
 * for the tail's seconds and the loop count also have a fromCommandLine, which switches on the
 * mode their number belongs to; their plain set leaves the mode alone. endingRows puts the rows in
 * order and adds a flag for the loop mode that takes no number.
 */
#include "core/SettingRowParts.h"

#include <QCoreApplication>

// The rows of 曲の終わり: the tail, the fade-out and the loop.

namespace sorvane::settingRowParts {

namespace {

const QString tailWords[] = {QStringLiteral("silent"), QStringLiteral("fixed")};
const QString loopWords[] = {QStringLiteral("written"), QStringLiteral("repeat"), QStringLiteral("file")};

// Shared by the tail and the fade. The pointer to member is captured by value in both functions,
// so each row stays bound to its own field after this returns. The label, and a fromCommandLine
// where one is needed, are left to the caller.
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

SettingRow tailRow()
{
    SettingRow tail;
    tail.key = QStringLiteral("ending/tail");
    tail.kind = SettingKind::Choice;
    tail.choices = {{tailWords[0], QStringLiteral("音が消えるまで")}, {tailWords[1], QStringLiteral("最後の音が終わってから")}};
    tail.section = SettingSection::Ending;
    tail.control = QStringLiteral("tailBox");
    tail.label = QStringLiteral("終わり:");
    tail.get = [](const SoundSettings &s) { return QVariant(tailWords[int(s.ending.tail)]); };
    // The position of the word becomes the enum's value: "fixed" stands at index 1 and gives
    // TailRule(1). Reordering tailWords alone would change what a word selects.
    tail.set = [](SoundSettings &s, const QVariant &v) { s.ending.tail = TailRule(indexOf(tailWords, v)); };
    return tail;
}

SettingRow tailSecondsRow()
{
    SettingRow tailSeconds = seconds(
        "ending/tailSeconds", "tail", "tailSecondsBox", PieceEnding::maxTailSeconds,
        QT_TRANSLATE_NOOP("Settings", "最後の音が終わってから SECONDS 秒 (%range) で終えます (既定: 音が消えるまで; トラックの終わりより前には終えません)"),
        &PieceEnding::tailSeconds);
    // Seconds given on the command line imply the fixed tail. With set alone the number would be
    // stored while the rule stayed as it was, perhaps waiting for silence.
    tailSeconds.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.ending.tail = TailRule::Fixed;
        s.ending.tailSeconds = v.toDouble();
    };
    return tailSeconds;
}

SettingRow fadeRow()
{
    SettingRow fade = seconds("ending/fadeSeconds", "fade", "fadeSecondsBox", PieceEnding::maxFadeSeconds,
                              QT_TRANSLATE_NOOP("Settings", "ファイルの最後の SECONDS 秒 (%range) をフェードアウトします"),
                              &PieceEnding::fadeSeconds);
    fade.label = QStringLiteral("最後をフェードアウト");
    return fade;
}

SettingRow loopRow()
{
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
    // Same mapping as for the tail: "file" stands at index 2 and gives LoopPlay(2).
    loop.set = [](SoundSettings &s, const QVariant &v) { s.ending.loop = LoopPlay(indexOf(loopWords, v)); };
    return loop;
}

SettingRow countRow()
{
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
    // A count on the command line also asks for the repeating: --loops 3 leaves loop at Repeat and
    // loopCount at 3. Through set, the count changes without touching the loop choice.
    count.fromCommandLine = [](SoundSettings &s, const QVariant &v) {
        s.ending.loop = LoopPlay::Repeat;
        s.ending.loopCount = v.toInt();
    };
    return count;
}

} // namespace

std::vector<SettingRow> endingRows()
{
    std::vector<SettingRow> rows;
    rows.push_back(tailRow());

    rows.push_back(tailSecondsRow());

    rows.push_back(fadeRow());

    rows.push_back(loopRow());

    rows.push_back(countRow());
    // The loop row has no option of its own, so the command line reaches its modes through --loops
    // and this flag. Both write ending.loop, so whichever is applied last decides the mode.
    rows.push_back(commandLineFlag(
        "loop-file", SettingSection::Ending,
        QT_TRANSLATE_NOOP("Settings", "イントロとループ 1 回分を作り、ループの位置を書きます (WAV: smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH; ループの終わりで鳴り続ける音は始まりに重ねます; Opus と MP3 には書けず、--fade と --tail とは使えません)"),
        [](SoundSettings &s) { s.ending.loop = LoopPlay::LoopFile; },
        [](const SoundSettings &s) { return s.ending.loop == LoopPlay::LoopFile; }));
    return rows;
}


} // namespace sorvane::settingRowParts
