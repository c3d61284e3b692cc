/*
 * Turns the argument list into ConvertOptions, an InfoRequest or a UsageError. Parser reads the
 * arguments once from left to right, and parse() and valueOf() both advance next_, so a value
 * taken from the next argument is not read again as an option. Results collect in options_, but
 * the format, the bits, --device and --real-time wait in members of their own until
 * checkTogether(), which runs after the last argument so that the order of options does not
 * matter. The first failure is kept in error_, ends the loop and decides the result.
 */
#include "cli/CommandLine.h"

#include "cli/ConversionPlan.h"
#include "cli/OutputFormat.h"
#include "core/FileQuality.h"
#include "core/SettingsTable.h"

#include <QCoreApplication>
#include <QSet>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// What an option takes, as a refusal says it: a time's forms too.
QString takenText(const SettingRow &row)
{
    if (row.kind != SettingKind::Time)
        return row.rangeText();
    return QCoreApplication::translate("CommandLine", "%1 秒; 90、1:30、1:30.5 のように秒か 分:秒 で").arg(row.rangeText());
}

// For messages, option names and setting values only: paths go into the options as the bytes
// given, since decoding may not be reversible.
QString text(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}


// Whether path is the very file the standard output writes into, however
// it is reached: /dev/stdout, /proc/self/fd/1, or the file that the shell
// redirected the output to. A path that is not there yet is not it.
bool isStandardOutput(const QByteArray &path)
{
    struct stat output;
    struct stat named;
    // Device and inode together identify a file whatever path leads to it. If either call fails,
    // as for a closed standard output, the answer is false.
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(path.constData(), &named) == 0
           && output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

// Nothing for text that is not a number, a number too large for int, zero or less. So "--jobs 0"
// is refused, and the 0 that means one per core comes only from leaving the option out.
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
    // Keeps a reference, not a copy: the list must outlive the parser.
    explicit Parser(const QList<QByteArray> &arguments) : arguments_(arguments) {}

    ParsedCommandLine parse()
    {
        while (next_ < arguments_.size() && !failed()) {
            const QByteArray argument = arguments_[next_++];
            // Everything after "--" is an input, even a name that begins with a dash: "-- -f"
            // reads a file called -f.
            if (argument == "--") {
                while (next_ < arguments_.size())
                    options_.inputs << arguments_[next_++];
            } else if (argument.startsWith("--")) {
                longOption(argument.mid(2));
            } else if (argument.startsWith('-') && argument.size() > 1) {
                // A lone "-" does not come here, because of the size test above. It becomes an
                // input, the standard input.
                shortOptions(argument.mid(1));
            } else {
                options_.inputs << argument;
            }
            // Help or version wins at once, before later arguments are read or checkTogether()
            // runs. "--help --bogus" gives the help, while "--bogus --help" gives the error, as
            // the loop ended before --help.
            if (info_)
                return *info_;
        }
        if (!failed())
            checkTogether();
        if (failed())
            return UsageError{error_};
        return options_;
    }

private:
    bool failed() const { return !error_.isEmpty(); }
    // Keeps the first reason. It must not be empty, since an empty error_ is what says that
    // nothing failed.
    void fail(const QString &reason)
    {
        if (!failed())
            error_ = reason;
    }

    // The value of an option that takes one: what follows '=' (long) or the
    // rest of the argument (short), else the next argument.
    std::optional<QByteArray> valueOf(const QString &name, std::optional<QByteArray> attached)
    {
        // An attached value counts even when empty: "--jobs=" yields an empty value for the caller
        // to refuse, and does not swallow the next argument.
        if (attached)
            return attached;
        // The next argument is taken whatever it looks like, which is what lets "-o -" work; it
        // also means "-o -f" names a file -f.
        if (next_ < arguments_.size())
            return arguments_[next_++];
        fail(QCoreApplication::translate("CommandLine", "%1 には値が必要です").arg(name));
        return std::nullopt;
    }

    void longOption(const QByteArray &body)
    {
        // Split at the first '=' only, so "--list=a=b.txt" has the value a=b.txt.
        const qsizetype equals = body.indexOf('=');
        const QByteArray name = equals < 0 ? body : body.left(equals);
        std::optional<QByteArray> attached;
        if (equals >= 0)
            attached = body.mid(equals + 1);
        const QString shown = QStringLiteral("--") + text(name);

        // For options without a value. "--force=" is refused too: attached is then set, though
        // empty.
        const auto flag = [&](const std::function<void()> &set) {
            if (attached)
                fail(QCoreApplication::translate("CommandLine", "%1 は値をとりません").arg(shown));
            else
                set();
        };
        // The settings table is asked first, so a row there would hide an option of the same name
        // in the chain below.
        if (const SettingRow *row = settingOfOption(text(name))) {
            // Noted even when the value equals the default, which options_ alone could not tell
            // from an option left out. checkTogether() depends on it.
            given_.insert(row->option);
            if (row->kind == SettingKind::Switch)
                flag([this, row] { setting(*row, QVariant(true)); });
            else
                settingValue(*row, valueOf(shown, attached));
        } else if (name == "help")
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
        else if (name == "skip-existing")
            flag([this] { options_.skipExisting = true; });
        else if (name == "strict")
            flag([this] { options_.strict = true; });
        else if (name == "report" || name == "list" || name == "jobs")
            valued(shown, valueOf(shown, attached));
        else
            fail(QCoreApplication::translate("CommandLine", "不明なオプション %1").arg(shown));
    }

    // Walks joined letters until one takes a value: "-fqj4" sets force and quiet, then j takes 4.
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
                // The rest of the letters was the value, so they must not be read as options:
                // "-of" writes to a file f.
                return;
            } else {
                fail(QCoreApplication::translate("CommandLine", "不明なオプション %1").arg(shown));
            }
        }
    }

    // A setting's value, checked against its row; the message says what
    // the option takes.
    void settingValue(const SettingRow &row, const std::optional<QByteArray> &value)
    {
        // valueOf() has already recorded why there is no value.
        if (!value)
            return;
        const QString shown = QStringLiteral("--") + row.option;
        if (value->isEmpty())
            return fail(QCoreApplication::translate("CommandLine", "%1 には値が必要です").arg(shown));
        // A file's path goes in as raw bytes, in a list of one; other kinds are decoded and
        // checked by their row.
        const std::optional<QVariant> checked =
            row.kind == SettingKind::Files ? QVariant::fromValue(QList<QByteArray>{*value}) : row.valueOf(text(*value));
        if (!checked)
            return fail(QCoreApplication::translate("CommandLine", "%1 の値 '%2' は使えません (使える値: %3)")
                            .arg(shown, text(*value), takenText(row)));
        setting(row, *checked);
    }

    // Stores a value already checked. A row's fromCommandLine, where it has one, takes the place
    // of its set. When --format or --bits is repeated, the last one counts.
    void setting(const SettingRow &row, const QVariant &value)
    {
        // The format is made of --format and --bits once -o is known.
        if (row.option == QLatin1String("format"))
            container_ = value.toString();
        else if (row.option == QLatin1String("bits"))
            bits_ = value.toInt();
        else if (row.fromCommandLine)
            row.fromCommandLine(options_.sound, value);
        else
            row.set(options_.sound, value);
    }

    // Serves both spellings, so name is the option as typed, dashes included. The number branch
    // takes whatever the others did not match (-j and --jobs): a new option with a value needs its
    // branch before it.
    void valued(const QString &name, const std::optional<QByteArray> &value)
    {
        if (!value)
            return;
        // Refusing an empty value keeps an empty output, listFile or reportFile meaning "not
        // given".
        if (value->isEmpty())
            fail(QCoreApplication::translate("CommandLine", "%1 には値が必要です").arg(name));
        else if (name == QLatin1String("-o"))
            options_.output = *value;
        else if (name == QLatin1String("--list"))
            options_.listFile = *value;
        else if (name == QLatin1String("--report"))
            options_.reportFile = *value;
        else if (const std::optional<int> jobs = positiveNumber(*value))
            options_.jobs = *jobs;
        else
            fail(QCoreApplication::translate("CommandLine", "%1 の値 '%2' は使えません (使える値: 1 以上の整数)")
                     .arg(name, text(*value)));
    }

    // Knows only options from the settings table, named without dashes; --force or --device are
    // not recorded in given_.
    bool given(const char *option) const { return given_.contains(QLatin1String(option)); }

    // What each option allows alone is checked; this is what they allow together.
    void checkTogether()
    {
        // Comes first because the --list message below takes its extension from
        // options_.sound.fileFormat.
        const QString refused = chooseOutputFormat(
            options_, {container_, bits_, given("format"), given("rate")});
        if (!refused.isEmpty())
            return fail(refused);
        if (device_)
            options_.origin = SoundOrigin::RecordingDevice;
        // --device implies real time, with or without --real-time.
        if (device_ || realTime_)
            options_.pace = Pace::RealTime;
        if (!checkStandardStreams() || !checkSpan())
            return;
        if (given("loops") && given("loop-file"))
            return fail(QCoreApplication::translate("CommandLine", "--loops と --loop-file は一緒に指定できません"));
        if (options_.sound.ending.loop == LoopPlay::LoopFile && device_)
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --device は一緒に指定できません"));
        // A loop-ready file ends where its loop does, neither faded nor
        // held on: both would be dropped without a word.
        if (options_.sound.ending.loop == LoopPlay::LoopFile && given("fade"))
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --fade は一緒に指定できません: ループ用のファイルはループの終わりで終わり、フェードアウトしません"));
        if (options_.sound.ending.loop == LoopPlay::LoopFile && given("tail"))
            return fail(QCoreApplication::translate("CommandLine", "--loop-file と --tail は一緒に指定できません: ループ用のファイルはループの終わりで終わります"));
        if (!options_.listFile.isEmpty()) {
            if (!options_.inputs.isEmpty())
                return fail(QCoreApplication::translate("CommandLine", "--list と MIDI ファイルは一緒に指定できません"));
            // The entries of a list are numbered from one file name, so a folder will not do.
            if (options_.output.isEmpty() || isFolderTarget(options_.output))
                return fail(QCoreApplication::translate("CommandLine", "--list には -o NAME.%1 が必要です").arg(extensionOf(options_.sound.fileFormat)));
            // A list run has no inputs here, and the checks below would refuse it for that.
            return;
        }
        if (options_.inputs.isEmpty())
            return fail(QCoreApplication::translate("CommandLine", "MIDI ファイルが指定されていません"));
        // Two inputs and "-o out.wav" would both be written to out.wav. A folder that exists
        // passes without its final slash.
        if (options_.inputs.size() > 1 && !options_.output.isEmpty() && !isFolderTarget(options_.output))
            fail(QCoreApplication::translate("CommandLine", "-o %1 はフォルダーではありません: 入力が複数のときは -o DIR/ を指定してください")
                     .arg(text(options_.output)));
    }

    // "-": standard input read once, for one file that -o names; -o - is
    // one file, not numbered ones.
    bool checkStandardStreams()
    {
        // Without -o, a file beside the input would be named after the dash itself, hence the
        // demand for one.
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

    // --from, --to and the clips together.
    bool checkSpan()
    {
        const MusicSpan &span = options_.sound.span;
        // An end of 0 is not compared with the start. Equal times are refused as well, since
        // "--from 10 --to 10" leaves nothing to play.
        if (span.toSeconds > 0 && span.toSeconds <= span.fromSeconds)
            fail(QCoreApplication::translate("CommandLine", "--to %1 は --from %2 より後にしてください")
                     .arg(QString::number(span.toSeconds), QString::number(span.fromSeconds)));
        else if (given("every") && !given("clips"))
            fail(QCoreApplication::translate("CommandLine", "--every は --clips と使ってください"));
        else if (given("clips") && options_.output == "-")
            fail(QCoreApplication::translate("CommandLine", "標準出力 (-o -) には一つのファイルしか書けません: --clips は -o FILE か -o DIR/ と使ってください"));
        return !failed();
    }

    const QList<QByteArray> &arguments_;
    // Index of the first argument not yet read.
    qsizetype next_ = 0;
    ConvertOptions options_;
    QString container_ = QStringLiteral("wav");
    int bits_ = 16;
    bool realTime_ = false;
    bool device_ = false;
    QSet<QString> given_;     // the settings' options given
    std::optional<InfoRequest> info_;
    QString error_;
};

} // namespace

ParsedCommandLine parseCommandLine(const QList<QByteArray> &arguments)
{
    return Parser(arguments).parse();
}

QString versionText()
{
    return QStringLiteral("sorvane-convert (Sorvane) %1\n").arg(QCoreApplication::applicationVersion());
}

} // namespace sorvane
