/*
 * Words what a take tells the user. Each sentence is looked up under the context "TakeMessages"
 * when it is asked for, and its numbered places are then filled with paths, reasons and figures;
 * nothing is kept between calls. The numbers, not the order in the text, tie a value to its place,
 * so a translation may move them. Messages that name several presets or files build their list
 * first and cut it short when it is long.
 */
#include "take/TakeMessages.h"

#include "core/UserError.h"
#include "sound/SoundServer.h"
#include "synth/MissingPreset.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace sorvane {

namespace TakeMessages {

QString cannotRecordInto(const QByteArray &outputPath, const QString &why)
{
    // Both texts go in with one arg() call, which replaces them in a single pass: a percent sign
    // and digit inside the path is not taken for the place of the reason.
    return QCoreApplication::translate("TakeMessages", "ファイル %1 に録音できません: %2").arg(displayPath(outputPath), why);
}

QString cannotPlay(const QByteArray &midiPath, const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "ファイル %1 を再生できません: %2").arg(displayPath(midiPath), why);
}

QString voicesRanOut(const QByteArray &midiPath, int64_t notes, int polyphony)
{
    // The count for %n is an int, so a larger number of notes is capped instead of wrapping round:
    // 3000000000 becomes 2147483647.
    const int count = int(std::min<int64_t>(notes, INT_MAX));
    // translate() itself fills %n and picks the plural form by it; the path and the polyphony then
    // go to %1 and %2.
    return QCoreApplication::translate("TakeMessages", "ファイル %1: %n 個の音が最大同時発音数 (%2) を超えたため、ほかの音を途中で止めて鳴りました",
                                       nullptr, count)
        .arg(displayPath(midiPath))
        .arg(polyphony);
}

QString stemsNeedSynthesizer()
{
    return QCoreApplication::translate("TakeMessages", "録音デバイスからは一つの音しか録音できません。楽器ごとのファイルはシンセサイザーの音からだけ作れます");
}

QString noLoopMarked(const QByteArray &midiPath)
{
    return QCoreApplication::translate("TakeMessages", "ファイル %1 にはループの印がないため、書かれたとおりに変換します").arg(displayPath(midiPath));
}

QString loopOutsideRange(const QByteArray &midiPath)
{
    return QCoreApplication::translate("TakeMessages", "ファイル %1 のループは曲の範囲 (--from と --to) に収まらないため、範囲を書かれたとおりに変換します").arg(displayPath(midiPath));
}

QString loopFileNeedsSynthesizer(const QByteArray &outputPath)
{
    return QCoreApplication::translate("TakeMessages", "ループ用のファイル %1 は録音デバイスからは作れません: シンセサイザーの音を録音するか、高速変換を選んでください")
        .arg(displayPath(outputPath));
}

QString presetsMissing(const QByteArray &midiPath, const std::vector<MissingPreset> &missing, bool anyNotePlayed)
{
    // A file of old GS or XG songs may ask for dozens: the first few say
    // enough, the count says the rest.
    constexpr size_t mostNamed = 6;
    // Shared by the preset asked for and the one that played instead, so both read alike.
    const auto presetName = [](int bank, int program) {
        return QCoreApplication::translate("TakeMessages", "バンク %1 プログラム %2").arg(bank).arg(program);
    };
    QStringList named;
    for (size_t i = 0; i < missing.size() && i < mostNamed; ++i) {
        const MissingPreset &preset = missing[i];
        // Silence stands unless another preset took over; that one is shown with its bank, program
        // and name.
        QString played = QCoreApplication::translate("TakeMessages", "無音");
        if (preset.playedInstead)
            played = QCoreApplication::translate("TakeMessages", "%1「%2」")
                         .arg(presetName(preset.playedInstead->bank, preset.playedInstead->program),
                              QString::fromUtf8(preset.playedInstead->name));
        named.append(QStringLiteral("%1 → %2").arg(presetName(preset.bank, preset.program), played));
    }
    QString list = named.join(QCoreApplication::translate("TakeMessages", "、"));
    // With nine missing presets, six are named and the tail counts the other 3; with exactly six
    // there is no tail.
    if (missing.size() > mostNamed)
        list += QCoreApplication::translate("TakeMessages", " ほか %1 個").arg(missing.size() - mostNamed);
    // The list is the same either way. When no note sounded at all, the message says that the file
    // is silent instead of speaking of replacements.
    if (!anyNotePlayed)
        return QCoreApplication::translate("TakeMessages", "ファイル %1: 使う音色がどのサウンドフォントにもないため、音が鳴らず無音になりました (%2)")
            .arg(displayPath(midiPath), list);
    return QCoreApplication::translate("TakeMessages", "ファイル %1: どのサウンドフォントにもない音色を代わりの音色で鳴らしました (%2)")
        .arg(displayPath(midiPath), list);
}

QString notHeard(const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "音は聞こえませんが、録音は続けます (%1)").arg(why);
}

QString limitedToTarget(const QByteArray &outputPath, double targetLufs, double limitedDb, bool lossy)
{
    // Both wordings have the same three places, so one chain of arg() calls below fills either.
    // They differ in the true peak they state: -2.5 dBTP before encoding for a lossy file, -1 dBTP
    // otherwise.
    const QString message =
        lossy ? QCoreApplication::translate("TakeMessages", "ファイル %1 は目標の %2 LUFS にするため、大きな箇所をリミッターで最大 %3 dB 下げました (符号化の前のトゥルーピーク -2.5 dBTP 以下)")
              : QCoreApplication::translate("TakeMessages", "ファイル %1 は目標の %2 LUFS にするため、大きな箇所をリミッターで最大 %3 dB 下げました (トゥルーピーク -1 dBTP 以下)");
    return message.arg(displayPath(outputPath))
        .arg(targetLufs)
        .arg(limitedDb, 0, 'f', 1);
}

QString fadeLongerThanFile(const QByteArray &outputPath, double fadeSeconds, double fileSeconds)
{
    // Each arg() call fills the lowest number still open, so the calls must follow the numbers:
    // the fade, the path, then the file's length. Swapping two of them would put a value in the
    // wrong place.
    return QCoreApplication::translate("TakeMessages", "フェードアウト %1 秒はファイル %2 の長さ %3 秒より長いため、ファイル全体がフェードアウトしています")
        .arg(fadeSeconds, 0, 'f', 1)
        .arg(displayPath(outputPath))
        .arg(fileSeconds, 0, 'f', 1);
}

QString loopPastMusic(const QByteArray &midiPath, double seconds)
{
    // %2 stands twice in the sentence, and the single arg() call for the seconds fills both.
    return QCoreApplication::translate("TakeMessages", "ファイル %1 のループの終わりの印は曲の終わりより %2 秒後にあるため、ループの各回の終わりに %2 秒の無音があります (印のとおりに使いました)")
        .arg(displayPath(midiPath))
        .arg(seconds, 0, 'f', 1);
}

QString loopMarksIgnored(const QByteArray &midiPath, int marks, bool loopUsed, double fromSeconds, double toSeconds)
{
    // Without a loop, fromSeconds and toSeconds are not read, so their values do not matter then.
    if (!loopUsed)
        return QCoreApplication::translate("TakeMessages", "ファイル %1 のループの印 %n 個は使えないため無視しました (ループにならないため、書かれたとおりに作りました)",
                                           nullptr, marks)
            .arg(displayPath(midiPath));
    // Here %n counts the ignored marks, while %2 and %3 give the loop's bounds with two decimals:
    // 1.5 is shown as 1.50.
    return QCoreApplication::translate("TakeMessages", "ファイル %1 のループの印 %n 個は使えないため無視しました (ループは %2 秒から %3 秒までとしました)",
                                       nullptr, marks)
        .arg(displayPath(midiPath))
        .arg(fromSeconds, 0, 'f', 2)
        .arg(toSeconds, 0, 'f', 2);
}

QString stopped()
{
    return QCoreApplication::translate("TakeMessages", "中止しました");
}

QString playbackStopped(const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "音を再生できなくなりました (%1)").arg(why);
}

QString deviceLost(const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "録音デバイス %1 との接続が切れました (%2)").arg(recordingDeviceName(), why);
}

QString deviceSilent(int seconds)
{
    return QCoreApplication::translate("TakeMessages", "録音デバイス %1 から %2 秒間音が届きません").arg(recordingDeviceName()).arg(seconds);
}

QString diskStalled(const QByteArray &outputPath, int seconds)
{
    return QCoreApplication::translate("TakeMessages", "ファイル %1 への書き込みが %2 秒以上止まっています").arg(displayPath(outputPath)).arg(seconds);
}

QString cannotWrite(const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "録音データを書き込めません (%1)").arg(why);
}

QString cannotSave(const QByteArray &outputPath, const QString &why)
{
    return QCoreApplication::translate("TakeMessages", "ファイル %1 に録音を保存できません (%2)").arg(displayPath(outputPath), why);
}

QString brokeOff(const QString &why, const QList<QByteArray> &savedPaths, const QByteArray &outputPath,
                 const QString &saveProblem)
{
    // The plain case, one file and nothing that failed, gets a single sentence. Otherwise the
    // lines are gathered one by one, since saved files and a failure to save can come together.
    if (savedPaths.size() == 1 && saveProblem.isEmpty())
        return QCoreApplication::translate("TakeMessages", "録音が途中で切れました。\n%1\nファイル %2 にはそこまでの録音を保存しました。")
            .arg(why, displayPath(savedPaths.front()));
    QStringList said;
    if (savedPaths.size() == 1) {
        said << QCoreApplication::translate("TakeMessages", "ファイル %1 にはそこまでの録音を保存しました。")
                    .arg(displayPath(savedPaths.front()));
    } else if (savedPaths.size() > 1) {
        // The stems of a take: each partial one has to be found. A long
        // list is cut short; the rest lie beside the ones named.
        constexpr qsizetype mostNamed = 8;
        // At most eight lines follow the heading. Eight paths are all named; nine give seven names
        // and a last line for the other 2, so that last line never stands for a single file that
        // could have been named in its place.
        const qsizetype named = savedPaths.size() <= mostNamed ? savedPaths.size() : mostNamed - 1;
        said << QCoreApplication::translate("TakeMessages", "そこまでの録音を次の %1 個のファイルに保存しました:")
                    .arg(savedPaths.size());
        for (qsizetype i = 0; i < named; ++i)
            said << QStringLiteral("  ") + displayPath(savedPaths[i]);
        if (named < savedPaths.size())
            said << QStringLiteral("  ")
                        + QCoreApplication::translate("TakeMessages", "ほか %1 個 (同じフォルダーにあります)")
                              .arg(savedPaths.size() - named);
    }
    // Comes after the saved files, so that the reader learns first what there is to find and then
    // what could not be saved.
    if (!saveProblem.isEmpty())
        said << cannotSave(outputPath, saveProblem);
    return QCoreApplication::translate("TakeMessages", "録音が途中で切れました。\n%1\n%2").arg(why, said.join(QLatin1Char('\n')));
}

} // namespace TakeMessages

} // namespace sorvane
