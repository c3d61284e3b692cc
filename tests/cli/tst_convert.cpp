// The command line as a user runs it: the built program with its arguments,
// its files checked against what the window's take of the same MIDI file
// holds (the offline render after the take's lead-in), its exit status and
// its standard error.
#include "core/UserError.h"
#include "midi/Music.h"
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// A take plays this much silence before the music.
constexpr int leadInFrames = 44100 * 80 / 1000;

// A flute note, a different one per file, so that a file made from the
// wrong input shows.
QByteArray songOf(int note)
{
    return singleNoteMidi(note, 0.5);
}

// Every temporary of a take lies beside its target.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".sorvane-take-*")}, QDir::Files | QDir::Hidden);
}

struct Result
{
    int exitStatus = -1;
    QByteArray out;
    QByteArray err;
};

// A folder of the test's own, in which the program runs.
struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;
    EnvironmentOverride stateHome{"XDG_STATE_HOME", QFile::encodeName(state.path())};

    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        writeFixture(path(name), bytes);
    }

    void prepare(QProcess &process, const QStringList &arguments) const
    {
        process.setProgram(QStringLiteral(SORVANE_CONVERT));
        process.setArguments(arguments);
        process.setWorkingDirectory(dir.path());
    }

    Result run(const QStringList &arguments, int ms = 120000) const
    {
        QProcess process;
        prepare(process, arguments);
        process.start();
        Result result;
        if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitStatus = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Runs with the standard error on a pseudo-terminal: what the terminal got.
    Result runOnTerminal(const QStringList &arguments) const
    {
        int terminal = -1;
        int side = -1;
        Result result;
        if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0)
            return result;
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        QProcess process;
        prepare(process, arguments);
        process.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
        process.start();
        ::close(side);
        const auto drain = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
                result.err.append(buffer, n);
        };
        while (!process.waitForFinished(50))
            drain();
        drain();
        ::close(terminal);
        result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        return result;
    }
};

// Whether the file holds what the window's take of the MIDI file holds:
// the lead-in's silence, then the offline render, sample for sample.
bool isTakeOf(const QString &wavPath, const QByteArray &midi, QString *why)
{
    const WavContents take = readWav(wavPath);
    if (!take.valid) {
        *why = wavPath + QStringLiteral(": ") + take.error;
        return false;
    }
    std::vector<int16_t> expected(size_t(leadInFrames) * 2);
    const WavContents render = renderOffline(midi);
    expected.insert(expected.end(), render.samples.begin(), render.samples.end());
    if (take.sampleRate != 44100 || take.channels != 2 || take.samples != expected) {
        *why = QStringLiteral("%1 is not the take of its MIDI file (%2 samples, %3 expected)")
                   .arg(wavPath).arg(take.samples.size()).arg(expected.size());
        return false;
    }
    return true;
}

#define QVERIFY_TAKE_OF(wav, midi)                                                             \
    do {                                                                                       \
        QString why;                                                                           \
        QVERIFY2(isTakeOf(wav, midi, &why), qPrintable(why));                                 \
    } while (false)

// The message that the window shows when the file cannot be opened.
QString openFailureOf(const QByteArray &midiPath)
{
    try {
        openMusic(midiPath);
    } catch (const UserError &error) {
        return error.message();
    }
    return {};
}

using Files = QMap<QString, int>;   // file name -> the note of its MIDI file

} // namespace

class ConvertTest : public QObject
{
    Q_OBJECT

private slots:
    // Each way of naming the files: the inputs are the notes' MIDI files,
    // made is what each output must hold.
    void namesTheFiles_data()
    {
        QTest::addColumn<Files>("inputs");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Files>("made");
        QTest::newRow("one file, beside it") << Files{{"song.mid", 60}} << QStringList{"song.mid"}
                                             << Files{{"song.wav", 60}};
        QTest::newRow("several, each beside its own")
            << Files{{"a/x.mid", 60}, {"b/y.MID", 64}, {"曲 1.midi", 67}} << QStringList{"a/x.mid", "b/y.MID", "曲 1.midi"}
            << Files{{"a/x.wav", 60}, {"b/y.wav", 64}, {"曲 1.wav", 67}};
        QTest::newRow("-o FILE") << Files{{"song.mid", 62}} << QStringList{"-o", "theme.wav", "song.mid"}
                                 << Files{{"theme.wav", 62}};
        QTest::newRow("-oFILE, options after the input") << Files{{"song.mid", 62}} << QStringList{"song.mid", "-otheme.wav"}
                                                         << Files{{"theme.wav", 62}};
        QTest::newRow("-o DIR/, made when missing")
            << Files{{"a.mid", 60}, {"sub/b.mid", 65}} << QStringList{"-j", "1", "-o", "out/", "a.mid", "sub/b.mid"}
            << Files{{"out/a.wav", 60}, {"out/b.wav", 65}};
        QTest::newRow("-o an existing folder without a slash")
            << Files{{"a.mid", 60}, {"b.mid", 65}, {"out/keep.mid", 70}} << QStringList{"--jobs=4", "-o", "out", "a.mid", "b.mid"}
            << Files{{"out/a.wav", 60}, {"out/b.wav", 65}};
        QTest::newRow("-- before a name that starts with a dash")
            << Files{{"-x.mid", 72}} << QStringList{"--", "-x.mid"} << Files{{"-x.wav", 72}};
    }

    void namesTheFiles()
    {
        QFETCH(Files, inputs);
        QFETCH(QStringList, arguments);
        QFETCH(Files, made);
        Rig rig;
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
            rig.write(it.key(), songOf(it.value()));
        const Result result = rig.run(arguments);
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        QVERIFY(result.err.isEmpty());      // not a terminal: no progress
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            QVERIFY_TAKE_OF(rig.path(it.key()), songOf(it.value()));
        QDirIterator all(rig.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        for (; all.hasNext(); all.next())
            files += 1;
        QCOMPARE(files, inputs.size() + made.size());
    }

    // A list saved by the window, CR LF or LF, into the batch's numbered names.
    void recordsAList_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("LF, .wav") << QByteArray("\n") << "take.wav" << QStringList{"take00.wav", "take01.wav", "take02.wav"};
        QTest::newRow("CR LF, .WAV") << QByteArray("\r\n") << "t.WAV" << QStringList{"t00.WAV", "t01.WAV", "t02.WAV"};
    }

    void recordsAList()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(QString, chosen);
        QFETCH(QStringList, made);
        Rig rig;
        const QList<int> notes{60, 64, 67};
        QByteArray list;
        for (int i = 0; i < notes.size(); ++i) {
            const QString name = QStringLiteral("曲%1.mid").arg(i);
            rig.write(name, songOf(notes[i]));
            list += QFile::encodeName(rig.path(name)) + lineEnd;
        }
        rig.write("list.txt", list);
        const Result result = rig.run({"--list", "list.txt", "-o", chosen});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        for (int i = 0; i < notes.size(); ++i)
            QVERIFY_TAKE_OF(rig.path(made[i]), songOf(notes[i]));
    }

    // A number goes before the extension, whatever its length.
    void numbersListNamesBeforeTheExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("first");
        QTest::newRow("flac") << "a.flac" << "a00.flac";
        QTest::newRow("ogg") << "a.ogg" << "a00.ogg";
    }

    void numbersListNamesBeforeTheExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, first);
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("list.txt", QFile::encodeName(rig.path("a.mid")) + "\n");
        const QString container = QFileInfo(chosen).suffix();
        const Result result = rig.run({"--format", container, "--list", "list.txt", "-o", chosen});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        QVERIFY(QFile::exists(rig.path(first)));
    }

    // The file format and rate of the flags.
    void writesTheFormatAsked_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("made");
        QTest::addColumn<int>("format");        // libsndfile's major|minor
        QTest::addColumn<int>("rate");
        QTest::newRow("WAV 24") << QStringList{"--bits", "24"} << "s.wav" << (0x010000 | 0x0003) << 44100;
        QTest::newRow("WAV float") << QStringList{"--bits", "32"} << "s.wav" << (0x010000 | 0x0006) << 44100;
        QTest::newRow("48 kHz") << QStringList{"--rate", "48000"} << "s.wav" << (0x010000 | 0x0002) << 48000;
        QTest::newRow("FLAC 24") << QStringList{"--format", "flac", "--bits", "24"} << "s.flac" << (0x170000 | 0x0003)
                                 << 44100;
        QTest::newRow("Ogg Vorbis") << QStringList{"--format=ogg"} << "s.ogg" << (0x200000 | 0x0060) << 44100;
    }

    void writesTheFormatAsked()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, made);
        QFETCH(int, format);
        QFETCH(int, rate);
        Rig rig;
        rig.write("s.mid", songOf(69));
        const Result result = rig.run(flags << "s.mid");
        const WavContents file = readWav(rig.path(made));
        QVERIFY2(result.exitStatus == 0 && file.valid && file.format == format && file.sampleRate == rate,
                 qPrintable(QStringLiteral("exit %1, format %2, rate %3: %4")
                                .arg(result.exitStatus).arg(file.format, 0, 16).arg(file.sampleRate)
                                .arg(QString::fromUtf8(result.err) + file.error)));
    }

    // A file that cannot be made is named on stderr; the others are made.
    void goesOnAfterAFailure_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("existingOutput");  // b.wav before the run; empty: none
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<bool>("bReplaced");
        QTest::addColumn<QString>("said");              // on stderr; "OPEN missing.mid": openMusic's message
        QTest::newRow("a missing file among good ones")
            << QStringList{"a.mid", "missing.mid", "b.mid"} << QByteArray() << 1 << true << "OPEN missing.mid";
        QTest::newRow("a file that is not MIDI")
            << QStringList{"a.mid", "bad.mid", "b.mid"} << QByteArray() << 1 << true << "OPEN bad.mid";
        QTest::newRow("an existing file without -f")
            << QStringList{"a.mid", "b.mid"} << QByteArray("mine") << 1 << false << "b.wav";
        QTest::newRow("an existing file with -f")
            << QStringList{"-f", "a.mid", "b.mid"} << QByteArray("mine") << 0 << true << "";
        QTest::newRow("two inputs of one name into a folder")
            << QStringList{"-o", "out/", "a.mid", "sub/a.mid", "b.mid"} << QByteArray() << 1 << true << "out/a.wav";
    }

    void goesOnAfterAFailure()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, existingOutput);
        QFETCH(int, exitStatus);
        QFETCH(bool, bReplaced);
        QFETCH(QString, said);
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("sub/a.mid", songOf(62));
        rig.write("b.mid", songOf(64));
        rig.write("bad.mid", "RIFF, not a MIDI file");
        const bool intoFolder = arguments.contains("out/");
        const QString b = intoFolder ? "out/b.wav" : "b.wav";
        if (!existingOutput.isEmpty())
            rig.write(b, existingOutput);
        if (said.startsWith("OPEN ")) {
            // Named as the command is given it, relative to its folder.
            const QString here = QDir::currentPath();
            QDir::setCurrent(rig.dir.path());
            said = openFailureOf(QFile::encodeName(said.mid(5)));
            QDir::setCurrent(here);
        }
        QVERIFY(!said.isNull());

        const Result result = rig.run(arguments);
        QCOMPARE(result.exitStatus, exitStatus);
        QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
        QVERIFY_TAKE_OF(rig.path(intoFolder ? "out/a.wav" : "a.wav"), songOf(60));
        if (bReplaced)
            QVERIFY_TAKE_OF(rig.path(b), songOf(64));
        else
            QCOMPARE(fileBytes(rig.path(b)), existingOutput);
        QVERIFY(!QFile::exists(rig.path("missing.wav")));
        QVERIFY(!QFile::exists(rig.path("bad.wav")));
        QVERIFY(leftovers(rig.dir.path()).isEmpty());
    }

    void listThatCannotBeRead()
    {
        Rig rig;
        const Result result = rig.run({"--list", "nolist.txt", "-o", "t.wav"});
        QCOMPARE(result.exitStatus, 1);
        QVERIFY2(QString::fromUtf8(result.err).contains("nolist.txt"), result.err.constData());
    }

    void refusesAWrongCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--loud", "song.mid"};
        QTest::newRow("unknown short option") << QStringList{"-x", "song.mid"};
        QTest::newRow("no input") << QStringList{"-f"};
        QTest::newRow("-o FILE with two inputs") << QStringList{"-o", "one.wav", "song.mid", "song.mid"};
        QTest::newRow("--list without -o") << QStringList{"--list", "list.txt"};
        QTest::newRow("--list with inputs") << QStringList{"--list", "list.txt", "-o", "t.wav", "song.mid"};
        QTest::newRow("-o without a value") << QStringList{"song.mid", "-o"};
        QTest::newRow("-j 0") << QStringList{"-j", "0", "song.mid"};
        QTest::newRow("--jobs=many") << QStringList{"--jobs=many", "song.mid"};
        QTest::newRow("--bits 20") << QStringList{"--bits", "20", "song.mid"};
        QTest::newRow("--rate 22050") << QStringList{"--rate", "22050", "song.mid"};
        QTest::newRow("--format mp3") << QStringList{"--format", "mp3", "song.mid"};
        QTest::newRow("FLAC of 32 bits") << QStringList{"--format", "flac", "--bits", "32", "song.mid"};
        QTest::newRow("a flag with a value") << QStringList{"--force=yes", "song.mid"};
    }

    void refusesAWrongCommandLine()
    {
        QFETCH(QStringList, arguments);
        Rig rig;
        rig.write("song.mid", songOf(60));
        rig.write("list.txt", QFile::encodeName(rig.path("song.mid")) + "\n");
        const Result result = rig.run(arguments);
        QCOMPARE(result.exitStatus, 2);
        QVERIFY2(result.err.contains("使い方: sorvane-convert"), result.err.constData());
        QVERIFY(result.out.isEmpty());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files).size(), 2);
    }

    void printsHelpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("said");
        QTest::newRow("--help") << "--help" << "--real-time";
        QTest::newRow("--version") << "--version" << "sorvane-convert (Sorvane) 0.";
        QTest::newRow("--help among other options") << "-fq --help" << "使い方: sorvane-convert";
    }

    void printsHelpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, said);
        Rig rig;
        const Result result = rig.run(option.split(' '));
        QCOMPARE(result.exitStatus, 0);
        QVERIFY2(QString::fromUtf8(result.out).contains(said), result.out.constData());
        QVERIFY(result.err.isEmpty());
    }

    // One line kept up to date on a terminal, none with --quiet; on a pipe
    // (every other test) nothing at all.
    void showsProgressOnATerminal_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << false;
        QTest::newRow("terminal, --quiet") << true;
    }

    void showsProgressOnATerminal()
    {
        QFETCH(bool, quiet);
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("b.mid", songOf(64));
        QStringList arguments{"-j", "1", "a.mid", "b.mid"};
        if (quiet)
            arguments.prepend("-q");
        const Result result = rig.runOnTerminal(arguments);
        QCOMPARE(result.exitStatus, 0);
        if (quiet) {
            QVERIFY2(result.err.isEmpty(), result.err.constData());
            return;
        }
        QVERIFY2(result.err.startsWith("\r[0/2] "), result.err.constData());
        QVERIFY2(result.err.contains("\r[2/2]  100%"), result.err.constData());
        QVERIFY(result.err.endsWith("\n"));
        QCOMPARE(result.err.count('\n'), 1);    // the one line, redrawn in place
    }

    // A signal ends the run as closing the window does: a fast conversion
    // leaves no half-made file, a real-time take keeps what it recorded.
    void stopsOnASignal_data()
    {
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("fast conversion, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("real time, SIGINT") << true << int(SIGINT);
    }

    void stopsOnASignal()
    {
        QFETCH(bool, realTime);
        QFETCH(int, signalNumber);
        if (realTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        // Long enough that a fast conversion is still under way when its
        // temporary appears.
        rig.write("long.mid", singleNoteMidi(69, realTime ? 6.0 : 1800.0));
        QProcess process;
        rig.prepare(process, realTime ? QStringList{"--real-time", "long.mid"} : QStringList{"long.mid"});
        process.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList found = leftovers(rig.dir.path());
                return found.size() == 1 && QFileInfo(rig.path(found[0])).size() > (realTime ? 44100 * 4 : 0);
            },
            60000));
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signalNumber);
        QVERIFY(leftovers(rig.dir.path()).isEmpty());
        if (!realTime) {
            QVERIFY(!QFile::exists(rig.path("long.wav")));
            return;
        }
        const WavContents kept = readWav(rig.path("long.wav"));
        QVERIFY2(kept.valid, qPrintable(kept.error));
        QVERIFY(kept.seconds() >= 1.0 && kept.seconds() < 6.0);
    }

    // As the window records: played on the server, the file is the render.
    void recordsInRealTime()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        rig.write("song.mid", melodyMidi(1.2));
        const Result result = rig.run({"--real-time", "song.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        QVERIFY_TAKE_OF(rig.path("song.wav"), melodyMidi(1.2));
    }
};

QTEST_GUILESS_MAIN(ConvertTest)
#include "tst_convert.moc"
