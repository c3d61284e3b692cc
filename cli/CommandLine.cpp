#include "cli/CommandLine.h"

#include "cli/ConversionPlan.h"
#include "core/FileQuality.h"

#include <QCoreApplication>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

QString text(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// The container a file's extension names, as --format words it ("wav",
// "flac", "ogg", "opus", "mp3", whatever the case); empty for any other extension or none.
// The extension is what follows the name's last dot, as the take reads it.
QString containerNamedBy(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    if (dot <= slash)
        return {};
    const QString extension = text(path.mid(dot + 1)).toLower();
    return fileFormatOfExtension(extension.toUtf8()) ? extension : QString();
}

// An amount from 0 to 1.
std::optional<double> amount(const QByteArray &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number >= 0.0 && number <= 1.0))
        return std::nullopt;
    return number;
}

// Seconds from 0 to most, as the settings take them.
std::optional<double> seconds(const QByteArray &value, double most)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number >= 0.0 && number <= most))
        return std::nullopt;
    return number;
}
// The loudness targets --loudness takes, in LUFS: from a whisper to louder
// than any streaming service asks.
constexpr double minLoudness = -40;
constexpr double maxLoudness = -5;

// Whether path is the very file the standard output writes into, however
// it is reached: /dev/stdout, /proc/self/fd/1, or the file that the shell
// redirected the output to. A path that is not there yet is not it.
bool isStandardOutput(const QByteArray &path)
{
    struct stat output;
    struct stat named;
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(path.constData(), &named) == 0
           && output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

std::optional<int> positiveNumber(const QByteArray &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number <= 0)
        return std::nullopt;
    return number;
}

// Reads the options one by one; the first wrong one ends the parse.
class Parser
{
public:
    explicit Parser(const QList<QByteArray> &arguments) : arguments_(arguments) {}

    ParsedCommandLine parse()
    {
        while (next_ < arguments_.size() && !failed()) {
            const QByteArray argument = arguments_[next_++];
            if (argument == "--") {
                while (next_ < arguments_.size())
                    options_.inputs << arguments_[next_++];
            } else if (argument.startsWith("--")) {
                longOption(argument.mid(2));
            } else if (argument.startsWith('-') && argument.size() > 1) {
                shortOptions(argument.mid(1));
            } else {
                options_.inputs << argument;
            }
            if (info_)
                return *info_;
        }
        if (!failed())
            checkTogether();
        if (failed())
            return UsageError{error_};
        options_.sound.fileFormat = *fileFormatFrom(container_, bits_);
        return options_;
    }

private:
    bool failed() const { return !error_.isEmpty(); }
    void fail(const QString &reason)
    {
        if (!failed())
            error_ = reason;
    }

    // The value of an option that takes one: what follows '=' (long) or the
    // rest of the argument (short), else the next argument.
    std::optional<QByteArray> valueOf(const QString &name, std::optional<QByteArray> attached)
    {
        if (attached)
            return attached;
        if (next_ < arguments_.size())
            return arguments_[next_++];
        fail(QCoreApplication::translate("CommandLine", "%1 には値が必要です").arg(name));
        return std::nullopt;
    }

    void longOption(const QByteArray &body)
    {
        const qsizetype equals = body.indexOf('=');
        const QByteArray name = equals < 0 ? body : body.left(equals);
        std::optional<QByteArray> attached;
        if (equals >= 0)
            attached = body.mid(equals + 1);
        const QString shown = QStringLiteral("--") + text(name);

        const auto flag = [&](const std::function<void()> &set) {
            if (attached)
                fail(QCoreApplication::translate("CommandLine", "%1 は値をとりません").arg(shown));
            else
                set();
        };
        if (name == "help")
            flag([this] { info_ = InfoRequest::Help; });
        else if (name == "version")
            flag([this] { info_ = InfoRequest::Version; });
        else if (name == "force")
            flag([this] { options_.force = true; });
        else if (name == "quiet")
            flag([this] { options_.quiet = true; });
        else if (name == "real-time")
            flag([this] { realTime_ = true; });
        else if (name == "device")
            flag([this] { device_ = true; });
        else if (name == "normalize")
            flag([this] { options_.sound.normalize = true; });
        else if (name == "stems")
            flag([this] { options_.sound.stems = StemFiles::WithMix; });
        else if (name == "stems-only")
            flag([this] { options_.sound.stems = StemFiles::Only; });
        else if (name == "skip-existing")
            flag([this] { options_.skipExisting = true; });
        else if (name == "strict")
            flag([this] { options_.strict = true; });
        else if (name == "report")
            valued(shown, valueOf(shown, attached));
        else if (name == "loop-file")
            flag([this] { options_.sound.ending.loop = LoopPlay::LoopFile; });
        else if (name == "list" || name == "jobs" || name == "soundfont" || name == "format" || name == "bits"
                 || name == "rate" || name == "mode" || name == "reverb" || name == "chorus"
                 || name == "polyphony" || name == "tail" || name == "fade" || name == "loops"
                 || name == "quality" || name == "loudness")
            valued(shown, valueOf(shown, attached));
        else
            fail(QCoreApplication::translate("CommandLine", "不明なオプション %1").arg(shown));
    }

    void shortOptions(const QByteArray &letters)
    {
        for (qsizetype i = 0; i < letters.size() && !failed(); ++i) {
            const char letter = letters[i];
            const QString shown = QStringLiteral("-") + QLatin1Char(letter);
            if (letter == 'f') {
                options_.force = true;
            } else if (letter == 'q') {
                options_.quiet = true;
            } else if (letter == 'o' || letter == 'j') {
                std::optional<QByteArray> attached;
                if (i + 1 < letters.size())
                    attached = letters.mid(i + 1);
                valued(shown, valueOf(shown, attached));
                return;
            } else {
                fail(QCoreApplication::translate("CommandLine", "不明なオプション %1").arg(shown));
            }
        }
    }

    void valued(const QString &name, const std::optional<QByteArray> &value)
    {
        if (!value)
            return;
        const QString wrong = QCoreApplication::translate("CommandLine", "%1 の値 '%2' は使えません").arg(name, text(*value));
        if (value->isEmpty())
            fail(QCoreApplication::translate("CommandLine", "%1 には値が必要です").arg(name));
        else if (name == QLatin1String("-o"))
            options_.output = *value;
        else if (name == QLatin1String("--list"))
            options_.listFile = *value;
        else if (name == QLatin1String("--report"))
            options_.reportFile = *value;
        else if (name == QLatin1String("--soundfont"))
            options_.sound.soundFonts.append(*value);     // repeated: the next in the list
        else if (name == QLatin1String("-j") || name == QLatin1String("--jobs")) {
            if (const std::optional<int> jobs = positiveNumber(*value))
                options_.jobs = *jobs;
            else
                fail(wrong);
        } else if (name == QLatin1String("--format")) {
            container_ = text(*value);
            formatGiven_ = true;
            if (!fileFormatOfExtension(container_.toUtf8()))
                fail(wrong);
        } else if (name == QLatin1String("--bits")) {
            bits_ = positiveNumber(*value).value_or(0);
            if (bits_ != 16 && bits_ != 24 && bits_ != 32)
                fail(wrong);
        } else if (name == QLatin1String("--rate")) {
            const int rate = positiveNumber(*value).value_or(0);
            if (std::find(std::begin(SoundSettings::sampleRates), std::end(SoundSettings::sampleRates), rate)
                == std::end(SoundSettings::sampleRates))
                fail(wrong);
            options_.sound.sampleRate = rate;
            rateGiven_ = true;
        } else if (name == QLatin1String("--mode")) {
            if (const std::optional<SoundMode> mode = SoundSettings::modeNamed(text(*value)))
                options_.sound.mode = *mode;
            else
                fail(wrong);
        } else if (name == QLatin1String("--reverb") || name == QLatin1String("--chorus")) {
            const bool reverb = name == QLatin1String("--reverb");
            const std::optional<double> level = amount(*value);
            if (!level)
                return fail(wrong);
            // 0 is off; the amount stays the default then, as in the window.
            (reverb ? options_.sound.reverb : options_.sound.chorus) = *level > 0.0;
            if (*level > 0.0)
                (reverb ? options_.sound.reverbAmount : options_.sound.chorusAmount) = *level;
        } else if (name == QLatin1String("--polyphony")) {
            const int voices = positiveNumber(*value).value_or(0);
            if (voices < SoundSettings::minPolyphony || voices > SoundSettings::maxPolyphony)
                fail(wrong);
            options_.sound.polyphony = voices;
        } else if (name == QLatin1String("--tail")) {
            const std::optional<double> tail = seconds(*value, PieceEnding::maxTailSeconds);
            if (!tail)
                return fail(wrong);
            options_.sound.ending.tail = TailRule::Fixed;
            options_.sound.ending.tailSeconds = *tail;
            tailGiven_ = true;
        } else if (name == QLatin1String("--fade")) {
            const std::optional<double> fade = seconds(*value, PieceEnding::maxFadeSeconds);
            if (!fade)
                return fail(wrong);
            options_.sound.ending.fadeSeconds = *fade;
            fadeGiven_ = true;
        } else if (name == QLatin1String("--loops")) {
            const int count = positiveNumber(*value).value_or(0);
            if (count < 1 || count > PieceEnding::maxLoopCount)
                return fail(wrong);
            loopsGiven_ = true;
            options_.sound.ending.loopCount = count;
        } else if (name == QLatin1String("--quality")) {
            bool ok = false;
            const int quality = value->toInt(&ok);
            if (!ok || quality < fileQuality::lowest || quality > fileQuality::highest)
                return fail(wrong);
            options_.sound.quality = quality;
        } else if (name == QLatin1String("--loudness")) {
            bool ok = false;
            const double target = value->toDouble(&ok);
            if (!ok || !(target >= minLoudness && target <= maxLoudness))
                return fail(wrong);
            options_.sound.normalize = true;
            options_.sound.loudnessTarget = target;
        }
    }

    // What each option allows alone is checked; this is what they allow together.
    void checkTogether()
    {
        if (!formatChosen())
            return;
        if (device_)
            options_.origin = SoundOrigin::RecordingDevice;
        if (device_ || realTime_)
            options_.pace = Pace::RealTime;
        if (!checkStandardStreams())
            return;
        if (loopsGiven_) {
            if (options_.sound.ending.loop == LoopPlay::LoopFile)
                return fail(QCoreApplication::translate("CommandLine", "--loops と --loop-file は一緒に指定できません"));
            options_.sound.ending.loop = LoopPlay::Repeat;
        }
        if (options_.sound.ending.loop == LoopPlay::LoopFile && device_)
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --device は一緒に指定できません"));
        // A loop-ready file ends where its loop does, neither faded nor
        // held on: both would be dropped without a word.
        if (options_.sound.ending.loop == LoopPlay::LoopFile && fadeGiven_)
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --fade は一緒に指定できません: ループ用のファイルはループの終わりで終わり、フェードアウトしません"));
        if (options_.sound.ending.loop == LoopPlay::LoopFile && tailGiven_)
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --tail は一緒に指定できません: ループ用のファイルはループの終わりで終わります"));
        if (!options_.listFile.isEmpty()) {
            if (!options_.inputs.isEmpty())
                return fail(QCoreApplication::translate("CommandLine", "--list と MIDI ファイルは一緒に指定できません"));
            if (options_.output.isEmpty() || isFolderTarget(options_.output))
                return fail(QCoreApplication::translate("CommandLine", "--list には -o NAME.%1 が必要です").arg(container_));
            return;
        }
        if (options_.inputs.isEmpty())
            return fail(QCoreApplication::translate("CommandLine", "MIDI ファイルが指定されていません"));
        if (options_.inputs.size() > 1 && !options_.output.isEmpty() && !isFolderTarget(options_.output))
            fail(QCoreApplication::translate("CommandLine", "-o %1 はフォルダーではありません: 入力が複数のときは -o DIR/ を指定してください")
                     .arg(text(options_.output)));
    }

    // "-": standard input read once, for one file that -o names; -o - is
    // one file, not numbered ones.
    bool checkStandardStreams()
    {
        const qsizetype fromInput = options_.inputs.count(QByteArray("-"));
        if (fromInput > 1)
            fail(QCoreApplication::translate("CommandLine", "標準入力 (-) は一度しか読めません"));
        else if (fromInput == 1 && options_.output.isEmpty())
            fail(QCoreApplication::translate("CommandLine", "標準入力 (-) から読むときは -o FILE か -o - を指定してください"));
        else if (options_.output == "-" && !options_.listFile.isEmpty())
            fail(QCoreApplication::translate("CommandLine", "--list の出力は標準出力 (-o -) にできません"));
        else if (options_.output == "-" && options_.sound.stems != StemFiles::None)
            fail(QCoreApplication::translate("CommandLine", "標準出力 (-o -) には一つのファイルしか書けません: --stems と --stems-only は -o FILE か -o DIR/ と使ってください"));
        else if (options_.output == "-" && !options_.reportFile.isEmpty() && isStandardOutput(options_.reportFile))
            fail(QCoreApplication::translate("CommandLine", "--report %1 は標準出力です: -o - の音声に報告が混ざるため、別のファイルを指定してください")
                     .arg(text(options_.reportFile)));
        return !failed();
    }

    // The format is --format's, else the one -o FILE's extension names (as
    // sox and ffmpeg choose), else WAV; a file is never named for one format
    // and made in another. An extension that names none is left to the take,
    // which refuses it.
    bool formatChosen()
    {
        const bool namesAFile = !options_.output.isEmpty() && !isFolderTarget(options_.output);
        const QString named = namesAFile ? containerNamedBy(options_.output) : QString();
        QString chosenBy = QStringLiteral("--format %1").arg(container_);
        if (!named.isEmpty()) {
            if (formatGiven_ && named != container_) {
                fail(QCoreApplication::translate("CommandLine", "--format %1 と -o %2 の拡張子が合いません: どちらかを変えてください")
                         .arg(container_, text(options_.output)));
                return false;
            }
            container_ = named;
            chosenBy = QStringLiteral("-o %1").arg(text(options_.output));
        }
        const std::optional<FileFormat> format = fileFormatFrom(container_, bits_);
        if (!format) {
            fail(QCoreApplication::translate("CommandLine", "%1 に --bits %2 は使えません").arg(chosenBy).arg(bits_));
            return false;
        }
        const FileFormatRow &row = rowOf(*format);
        if (options_.sound.ending.loop == LoopPlay::LoopFile && !row.holdsLoop) {
            fail(QCoreApplication::translate("CommandLine", "%1 に --loop-file は使えません: ループの位置を書けるのは WAV, FLAC, Ogg Vorbis のファイルだけです").arg(chosenBy));
            return false;
        }
        if (options_.sound.quality != fileQuality::formatDefault && !row.lossy) {
            fail(QCoreApplication::translate("CommandLine", "%1 に --quality は使えません: Ogg Vorbis, Opus, MP3 だけのものです").arg(chosenBy));
            return false;
        }
        if (row.onlyRate > 0) {
            if (rateGiven_ && options_.sound.sampleRate != row.onlyRate) {
                fail(QCoreApplication::translate("CommandLine", "%1 は %2 Hz でしか作れません: --rate %3 は使えません")
                         .arg(chosenBy)
                         .arg(row.onlyRate)
                         .arg(options_.sound.sampleRate));
                return false;
            }
            options_.sound.sampleRate = row.onlyRate;
        }
        return true;
    }

    const QList<QByteArray> &arguments_;
    qsizetype next_ = 0;
    ConvertOptions options_;
    QString container_ = QStringLiteral("wav");
    bool formatGiven_ = false;
    bool rateGiven_ = false;
    int bits_ = 16;
    bool realTime_ = false;
    bool device_ = false;
    bool loopsGiven_ = false;
    bool fadeGiven_ = false;
    bool tailGiven_ = false;
    std::optional<InfoRequest> info_;
    QString error_;
};

} // namespace

ParsedCommandLine parseCommandLine(const QList<QByteArray> &arguments)
{
    return Parser(arguments).parse();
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
    return QCoreApplication::translate("CommandLine",
        "使い方: sorvane-convert [OPTION]... FILE...\n"
        "  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav\n"
        "MIDI ファイルを FluidSynth で演奏し、WAV、FLAC、Ogg Vorbis、Opus または MP3 のファイルにします。\n"
        "song.mid は、-o がなければ、そのそばの song.wav になります。\n"
        "\n"
        "出力:\n"
        "  -o FILE              入力が一つのとき、FILE に書きます (形式は FILE の\n"
        "                       拡張子 .wav, .flac, .ogg, .opus, .mp3 のとおり)\n"
        "  -o DIR/              各入力を DIR の中に、入力の名前で書きます\n"
        "                       (末尾が / か、既にあるフォルダーのとき)\n"
        "      --list LIST.txt  リストファイルの MIDI ファイルを、ウィンドウの一括録音と\n"
        "                       同じく -o NAME.wav から NAME00.wav, NAME01.wav, ... に書きます\n"
        "  -f, --force          既にあるファイルを置き換えます\n"
        "  -                    入力に - を指定すると、標準入力から MIDI ファイルを読みます\n"
        "  -o -                 できたファイルを標準出力に書きます (形式は --format)\n"
        "\n"
        "多数のファイル:\n"
        "      --skip-existing  既にある出力は作り終えたものとして飛ばします (中断した\n"
        "                       変換を同じコマンドでやり直すと、足りないものだけを作ります)\n"
        "      --report FILE    入力ごとに結果を JSON の 1 行で FILE に追記します (状態、\n"
        "                       長さ、音符数、ピーク、ラウドネス、警告; -o - のときは標準出力\n"
        "                       でないファイル)\n"
        "      --strict         警告 (無音、音割れ、発音数不足など) のあるファイルを失敗とします\n"
        "\n"
        "速さと音源:\n"
        "  -j, --jobs N         同時に N 個まで変換します (既定: コア数; 多くてもコア数の\n"
        "                       4 倍と、開けるファイルの数に収まる数まで)\n"
        "      --real-time      ウィンドウと同じく、演奏しながら録音します\n"
        "      --device         録音デバイスから録音します (--real-time を含みます)\n"
        "\n"
        "音:\n"
        "      --soundfont FILE   使う SoundFont (.sf2, .sf3) か DLS (.dls); 繰り返すと、\n"
        "                         音色を最初に持つファイルから取ります (既定: システムの\n"
        "                         既定の SoundFont)\n"
        "      --format wav|flac|ogg|opus|mp3  ファイル形式 (既定: -o FILE の拡張子、なければ\n"
        "                         wav; -o FILE の拡張子と違う形式は指定できません)\n"
        "      --bits 16|24|32    サンプルのビット数 (既定: 16; 32 は WAV の浮動小数点)\n"
        "      --quality 0..10    Ogg Vorbis, Opus, MP3 の品質 (10 が最良; 既定: Ogg 4 ≈ 128 kbps,\n"
        "                         Opus 6 = 128 kbps, MP3 8 = VBR V2 ≈ 190 kbps)\n"
        "      --rate 44100|48000 サンプリング周波数 (既定: 44100; Opus は 48000 のみ)\n"
        "      --normalize        最大ピークを -1 dBFS にそろえます\n"
        "      --loudness LUFS    ラウドネスを LUFS にそろえます (例: -14, -16, -23; ピークは\n"
        "                         -1 dBFS を超えません)\n"
        "      --mode auto|gm|gs|xg  音源モード: バンクセレクトの読み方 (既定: auto = ファイルの\n"
        "                         先頭の GM/GM2/GS/XG リセットのとおり、なければ GS)\n"
        "      --reverb 0..1      リバーブの量 (0 で切ります; 既定: 0.9)\n"
        "      --chorus 0..1      コーラスの量 (0 で切ります; 既定: 0.5)\n"
        "      --polyphony N      最大同時発音数 (16 から 4096; 既定: 256)\n"
        "      --stems            ミックスのそばに、音のある MIDI チャンネルごとのファイルも\n"
        "                         作ります (song (ch01 Acoustic Grand Piano).wav, ...;\n"
        "                         リバーブとコーラスも各チャンネルの分を含み、足すとミックスになります)\n"
        "      --stems-only       チャンネルごとのファイルだけを作り、ミックスは作りません\n"
        "\n"
        "曲の終わりとループ:\n"
        "      --tail SECONDS     最後の音が終わってから SECONDS 秒 (0 から 30) で終えます\n"
        "                         (既定: 音が消えるまで; トラックの終わりより前には終えません)\n"
        "      --fade SECONDS     ファイルの最後の SECONDS 秒 (0 から 30) をフェードアウトします\n"
        "      --loops N          ファイルのループ (コントロールチェンジ 111、116/117、\n"
        "                         マーカー loopStart/loopEnd) を N 回繰り返し、--fade の秒数で\n"
        "                         フェードアウトします (既定: ループの印は無視します)\n"
        "      --loop-file        イントロとループ 1 回分を作り、ループの位置を書きます (WAV:\n"
        "                         smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH; ループの\n"
        "                         終わりで鳴り続ける音は始まりに重ねます; Opus と MP3 には書けず、\n"
        "                         --fade と --tail とは使えません)\n"
        "\n"
        "メッセージ:\n"
        "  -q, --quiet          進み具合を表示しません\n"
        "      --help           このヘルプを表示して終了します\n"
        "      --version        バージョンを表示して終了します\n"
        "\n"
        "終了ステータス:\n"
        "  0    すべてのファイルを作りました\n"
        "  1    作れなかったファイルがあります (エラー、または -f なしで既にあるファイル;\n"
        "       --strict では警告も)\n"
        "  2    コマンドラインが正しくありません\n"
        "  129, 130, 143  SIGHUP, SIGINT, SIGTERM で中断しました (128 + シグナル番号);\n"
        "       実時間の録音はそこまでを保存し、高速変換は作りかけのファイルを残しません\n"
        "\n"
        "詳しくは man sorvane-convert を見てください。\n");
}

QString versionText()
{
    return QStringLiteral("sorvane-convert (Sorvane) %1\n").arg(QCoreApplication::applicationVersion());
}

} // namespace sorvane
