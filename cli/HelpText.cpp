#include "cli/HelpText.h"

#include "core/SettingsTable.h"

#include <QCoreApplication>
#include <QStringList>

namespace sorvane {

namespace {

constexpr int lineWidth = 80;
constexpr int textColumn = 24;      // where an option's text begins

// An option of a run that is no setting, as --help shows it.
struct RunOption
{
    const char *shown;      // "-f, --force", "--list LIST.txt"
    const char *help;       // translated in the context "CommandLine"
};

struct HelpSection
{
    const char *heading;
    std::vector<RunOption> options;
    std::optional<SettingSection> settings[2];
};

const std::vector<HelpSection> &sections()
{
    static const std::vector<HelpSection> all = {
        {QT_TRANSLATE_NOOP("CommandLine", "出力:"),
         {{"-o FILE", QT_TRANSLATE_NOOP("CommandLine", "入力が一つのとき、FILE に書きます (形式は FILE の拡張子 .wav, .flac, .ogg, .opus, .mp3 のとおり)")},
          {"-o DIR/", QT_TRANSLATE_NOOP("CommandLine", "各入力を DIR の中に、入力の名前で書きます (末尾が / か、既にあるフォルダーのとき)")},
          {"--list LIST.txt", QT_TRANSLATE_NOOP("CommandLine", "リストファイルの MIDI ファイルを、ウィンドウの一括録音と同じく -o NAME.wav から NAME00.wav, NAME01.wav, ... に書きます")},
          {"-f, --force", QT_TRANSLATE_NOOP("CommandLine", "既にあるファイルを置き換えます")},
          {"-", QT_TRANSLATE_NOOP("CommandLine", "入力に - を指定すると、標準入力から MIDI ファイルを読みます")},
          {"-o -", QT_TRANSLATE_NOOP("CommandLine", "できたファイルを標準出力に書きます (形式は --format)")}},
         {}},
        {QT_TRANSLATE_NOOP("CommandLine", "多数のファイル:"),
         {{"--skip-existing", QT_TRANSLATE_NOOP("CommandLine", "既にある出力は作り終えたものとして飛ばします (中断した変換を同じコマンドでやり直すと、足りないものだけを作ります)")},
          {"--report FILE", QT_TRANSLATE_NOOP("CommandLine", "入力ごとに結果を JSON の 1 行で FILE に追記します (状態、長さ、音符数、ピーク、ラウドネス、警告; -o - のときは標準出力でないファイル)")},
          {"--strict", QT_TRANSLATE_NOOP("CommandLine", "警告 (無音、音割れ、発音数不足など) のあるファイルを失敗とします")}},
         {}},
        {QT_TRANSLATE_NOOP("CommandLine", "速さと音源:"),
         {{"-j, --jobs N", QT_TRANSLATE_NOOP("CommandLine", "同時に N 個まで変換します (既定: コア数; 多くてもコア数の 4 倍と、開けるファイルの数に収まる数まで)")},
          {"--real-time", QT_TRANSLATE_NOOP("CommandLine", "ウィンドウと同じく、演奏しながら録音します")},
          {"--device", QT_TRANSLATE_NOOP("CommandLine", "録音デバイスから録音します (--real-time を含みます)")}},
         {}},
        {QT_TRANSLATE_NOOP("CommandLine", "音:"), {}, {SettingSection::Sound, SettingSection::File}},
        {QT_TRANSLATE_NOOP("CommandLine", "曲の範囲と速さ:"), {}, {SettingSection::Span, std::nullopt}},
        {QT_TRANSLATE_NOOP("CommandLine", "曲の終わりとループ:"), {}, {SettingSection::Ending, std::nullopt}},
        {QT_TRANSLATE_NOOP("CommandLine", "パート (チャンネル CH は 1 から 16):"), {}, {SettingSection::Parts, std::nullopt}},
        {QT_TRANSLATE_NOOP("CommandLine", "メッセージ:"),
         {{"-q, --quiet", QT_TRANSLATE_NOOP("CommandLine", "進み具合を表示しません")},
          {"--help", QT_TRANSLATE_NOOP("CommandLine", "このヘルプを表示して終了します")},
          {"--version", QT_TRANSLATE_NOOP("CommandLine", "バージョンを表示して終了します")}},
         {}},
    };
    return all;
}

bool isWide(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
           || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
           || (u >= 0xFFE0 && u <= 0xFFE6);
}

// Japanese punctuation that never begins a line.
bool closesAText(QChar c)
{
    return QStringLiteral("、。，．）」』・ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ").contains(c);
}

// Narrow punctuation that never begins a line either.
bool closesAWord(QChar c)
{
    return QStringLiteral(";:),.").contains(c);
}

// The pieces a line may break between: a run of narrow letters (a word),
// or one wide character, each with the punctuation that follows it; a piece
// that opens a parenthesis keeps to the one after it.
QStringList pieces(const QString &text)
{
    QStringList result;
    QString piece;
    bool opens = false;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        if (opens)
            result.last() += piece;
        else
            result << piece;
        opens = piece.endsWith(QLatin1Char('(')) || piece.endsWith(QLatin1Char('['));
        piece.clear();
    };
    for (QChar c : text) {
        const bool afterWide = !piece.isEmpty() && (isWide(piece.back()) || closesAText(piece.back()));
        if (c == QLatin1Char(' ')) {
            flush();
            opens = false;
            result << QStringLiteral(" ");
        } else if (closesAText(c) || (afterWide && closesAWord(c))) {
            piece += c;
        } else if (isWide(c) || afterWide) {
            flush();
            piece = c;
        } else {
            piece += c;
        }
    }
    flush();
    return result;
}

QString optionHelp(const QString &shown, const QString &text)
{
    const QString indent(textColumn, QLatin1Char(' '));
    QString first = QStringLiteral("  ") + shown;
    QStringList lines = wrappedLines(text, lineWidth - textColumn);
    QString out;
    if (displayWidth(first) + 1 < textColumn) {
        out = first + QString(textColumn - displayWidth(first), QLatin1Char(' ')) + lines.value(0) + QLatin1Char('\n');
        lines.removeFirst();
    } else {
        out = first + QLatin1Char('\n');
    }
    for (const QString &line : lines)
        out += indent + line + QLatin1Char('\n');
    return out;
}

// "-f, --force" stands at the left; a long option alone lines up with the
// long options of those.
QString shownOption(const char *shown)
{
    const QString text = QString::fromUtf8(shown);
    return text.startsWith(QLatin1String("--")) ? QStringLiteral("    ") + text : text;
}

QString settingsHelp(SettingSection section)
{
    QString out;
    for (const SettingRow &row : settingRows()) {
        if (row.section != section || row.option.isEmpty() || !row.help)
            continue;
        QString shown = QStringLiteral("    --") + row.option;
        if (!row.valueText().isEmpty())
            shown += QLatin1Char(' ') + row.valueText();
        out += optionHelp(shown, row.helpText());
    }
    return out;
}

} // namespace

int displayWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text)
        width += isWide(c) ? 2 : 1;
    return width;
}

QStringList wrappedLines(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &piece : pieces(text)) {
        if (piece == QLatin1String(" ")) {
            if (!line.isEmpty())
                line += piece;
            continue;
        }
        if (!line.isEmpty() && displayWidth(line) + displayWidth(piece) > width) {
            lines << line.trimmed();
            line.clear();
        }
        line += piece;
    }
    if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines;
}

QString usageText()
{
    return QCoreApplication::translate("CommandLine",
                                       "使い方: sorvane-convert [OPTION]... FILE...\n"
                                       "  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav\n"
                                       "詳しくは 'sorvane-convert --help' を実行してください。\n");
}

QString helpText()
{
    QString out = QCoreApplication::translate("CommandLine",
                                              "使い方: sorvane-convert [OPTION]... FILE...\n"
                                              "  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav\n");
    for (const QString &line : wrappedLines(
             QCoreApplication::translate("CommandLine", "MIDI ファイルを FluidSynth で演奏し、WAV、FLAC、Ogg Vorbis、Opus または MP3 のファイルにします。"),
             lineWidth))
        out += line + QLatin1Char('\n');
    out += QCoreApplication::translate("CommandLine", "song.mid は、-o がなければ、そのそばの song.wav になります。\n");
    for (const HelpSection &section : sections()) {
        out += QLatin1Char('\n') + QCoreApplication::translate("CommandLine", section.heading) + QLatin1Char('\n');
        for (const RunOption &option : section.options)
            out += optionHelp(shownOption(option.shown), QCoreApplication::translate("CommandLine", option.help));
        for (const std::optional<SettingSection> &settings : section.settings)
            if (settings)
                out += settingsHelp(*settings);
    }
    out += QLatin1Char('\n') + QCoreApplication::translate("CommandLine",
        "終了ステータス:\n"
        "  0    すべてのファイルを作りました\n"
        "  1    作れなかったファイルがあります (エラー、または -f なしで既にある\n"
        "       ファイル; --strict では警告も)\n"
        "  2    コマンドラインが正しくありません\n"
        "  129, 130, 143  SIGHUP, SIGINT, SIGTERM で中断しました (128 + シグナル番号);\n"
        "       実時間の録音はそこまでを保存し、高速変換は作りかけのファイルを\n"
        "       残しません\n"
        "\n"
        "詳しくは man sorvane-convert を見てください。\n");
    return out;
}

} // namespace sorvane
