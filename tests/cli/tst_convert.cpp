// The command line as a user runs it: the built program with its arguments,
// its files checked against what the window's take of the same MIDI file
// holds (the offline render, from the file's first frame), its exit status and
// its standard error.
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/Music.h"
#include "support/DlsWriter.h"
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"
#include "synth/Synthesizer.h"

#include <QtTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace sorvane;

namespace {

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

// The records of takes under way that a run left in the state folder.
QStringList takeRecords(const QString &stateHome)
{
    return QDir(stateHome + QStringLiteral("/sorvane")).entryList({QStringLiteral("*.take")}, QDir::Files);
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

    // Run in the child just before the program starts (a limit of its own).
    std::function<void()> inChild;

    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        writeFixture(path(name), bytes);
    }

    // A file whose name is bytes that need not be UTF-8, which a QString
    // cannot carry (nor QTemporaryDir remove).
    QList<QByteArray> rawFiles;
    ~Rig()
    {
        for (const QByteArray &file : rawFiles)
            ::unlink(file.constData());
    }

    void writeRaw(const QByteArray &name, const QByteArray &bytes)
    {
        const QByteArray whole = QFile::encodeName(dir.path()) + '/' + name;
        const int fd = ::open(whole.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) >= 0)
            ::close(fd);
        rawFiles << whole;
    }

    void prepare(QProcess &process, const QStringList &arguments) const
    {
        process.setProgram(QStringLiteral(SORVANE_CONVERT));
        process.setArguments(arguments);
        process.setWorkingDirectory(dir.path());
        if (inChild)
            process.setChildProcessModifier(inChild);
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

    // Runs with its standard output and error on a pipe that nobody reads
    // any more, as `sorvane-convert … 2>&1 | head -1` leaves them once head
    // has read its line: the exit status, nothing read.
    Result runIntoClosedPipe(const QStringList &arguments) const
    {
        int ends[2];
        Result result;
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return result;
        ::close(ends[0]);
        const int writeEnd = ends[1];
        QProcess process;
        prepare(process, arguments);
        process.setChildProcessModifier([writeEnd] {
            // As a shell starts it, whatever this test ignores.
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(writeEnd, STDOUT_FILENO);
            ::dup2(writeEnd, STDERR_FILENO);
        });
        process.start();
        ::close(writeEnd);
        if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
            result.exitStatus = process.exitCode();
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
// the offline render, sample for sample.
bool isTakeOf(const QString &outputPath, const QByteArray &midi, QString *why, const SoundSettings &sound = SoundSettings())
{
    const WavContents take = readWav(outputPath);
    if (!take.valid) {
        *why = outputPath + QStringLiteral(": ") + take.error;
        return false;
    }
    const std::vector<int16_t> expected = renderOffline(midi, sound).samples;
    if (take.sampleRate != 44100 || take.channels != 2 || take.samples != expected) {
        *why = QStringLiteral("%1 is not the take of its MIDI file (%2 samples, %3 expected)")
                   .arg(outputPath).arg(take.samples.size()).arg(expected.size());
        return false;
    }
    return true;
}

#define QVERIFY_TAKE_OF(wav, midi, ...)                                                           \
    do {                                                                                       \
        QString why;                                                                           \
        QVERIFY2(isTakeOf(wav, midi, &why, ##__VA_ARGS__), qPrintable(why));                  \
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

// How a file's name reaches the command: a list carries any bytes, an
// argument (a QString here) only UTF-8.
enum class Given { Argument, InList };
// What stands at the soundfont's name.
enum class FontFile { None, Folder, Bytes };
// Where the program's standard output goes: the test's pipe, or a file of
// the folder (out.bin) as `> out.bin` sends it.
enum class StandardOutput { Pipe, File };

// Whether the process has set its own handler for the signal, as its
// /proc status says (SigCgt, a mask in hex: bit n - 1 for signal n).
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(FontFile)
Q_DECLARE_METATYPE(StandardOutput)
Q_DECLARE_METATYPE(SoundSettings)

Q_DECLARE_METATYPE(LoopMarks)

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

    void makesAFilePerChannel_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("made");     // the files in the folder, stems by their start
        QTest::newRow("--stems over a list")
            << QStringList{"--stems", "--list", "list.txt", "-o", "x.wav"}
            << QStringList{"a.mid", "b.mid", "list.txt", "x00 (ch01 ", "x00.wav", "x01 (ch01 ", "x01.wav"};
        QTest::newRow("--stems-only, FLAC")
            << QStringList{"--stems-only", "a.mid", "-o", "a.flac"}
            << QStringList{"a (ch01 ", "a.mid", "b.mid", "list.txt"};
    }

    // Each file's channel goes into a file of its own beside the mix, the
    // batch's numbered names included; with --stems-only the mix is not made.
    void makesAFilePerChannel()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, made);
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("b.mid", songOf(64));
        rig.write("list.txt", QFile::encodeName(rig.path("a.mid")) + "\n" + QFile::encodeName(rig.path("b.mid")) + "\n");
        const Result result = rig.run(arguments);
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        const QStringList files = QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(files.size(), made.size());
        for (int i = 0; i < made.size(); ++i)
            QVERIFY2(files[i].startsWith(made[i]), qPrintable(files.join(" | ")));
    }

    // A stem already at its name is the user's file, as the mix is: without
    // -f the input fails before any of its files is written, naming the stem.
    void keepsAStemThere_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("--stems-only") << QStringList{"--stems-only"} << false;
        QTest::newRow("--stems, the mix not there") << QStringList{"--stems"} << false;
        QTest::newRow("--stems-only -f") << QStringList{"--stems-only", "-f"} << true;
    }

    void keepsAStemThere()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, replaced);
        Rig rig;
        rig.write("a.mid", songOf(60));
        const Result earlier = rig.run({"--stems-only", "a.mid"});
        QVERIFY2(earlier.exitStatus == 0, earlier.err.constData());
        const QStringList stems = QDir(rig.dir.path()).entryList({"a (ch01 *"}, QDir::Files);
        QCOMPARE(stems.size(), 1);
        const QString stem = stems.first();
        rig.write(stem, "mine");

        const Result result = rig.run(options + QStringList{"a.mid"});
        QCOMPARE(result.exitStatus, replaced ? 0 : 1);
        QStringList files = QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{stem, "a.mid"}));      // no mix, no temporary
        if (replaced) {
            QVERIFY(readWav(rig.path(stem)).valid);
            return;
        }
        const QString err = QString::fromUtf8(result.err);
        QVERIFY2(err.contains(stem + " は既にあるため置き換えません"), qPrintable(err));
        QCOMPARE(fileBytes(rig.path(stem)), QByteArray("mine"));
    }

    // Two inputs of one run whose stems have one name: the first makes it,
    // the second is refused before it writes anything.
    void stemsOfTwoInputsDoNotReplaceEachOther()
    {
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("sub/a.mid", songOf(62));
        const Result alone = rig.run({"--stems-only", "-o", "alone/", "a.mid"});
        QVERIFY2(alone.exitStatus == 0, alone.err.constData());

        const Result result = rig.run({"--stems-only", "-o", "out/", "a.mid", "sub/a.mid"});
        QCOMPARE(result.exitStatus, 1);
        const QStringList made = QDir(rig.path("out")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(made.size(), 1);
        const QString err = QString::fromUtf8(result.err);
        QVERIFY2(err.contains("out/" + made.first() + " は、ほかの MIDI ファイルから作るファイルと同じ名前のため作りません"),
                 qPrintable(err));
        QCOMPARE(fileBytes(rig.path("out/" + made.first())), fileBytes(rig.path("alone/" + made.first())));
    }

    // The file format and rate of the flags, and without --format the one
    // that -o FILE's extension names: a file's name and its contents agree.
    void writesTheFormatAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("made");
        QTest::addColumn<int>("format");        // libsndfile's major|minor
        QTest::addColumn<int>("rate");
        const int wav = 0x010000, flac = 0x170000, ogg = 0x200000 | 0x0060;
        const int pcm16 = 0x0002, pcm24 = 0x0003, float32 = 0x0006;
        QTest::newRow("WAV 24") << QStringList{"--bits", "24", "s.mid"} << "s.wav" << (wav | pcm24) << 44100;
        QTest::newRow("WAV float") << QStringList{"--bits", "32", "s.mid"} << "s.wav" << (wav | float32) << 44100;
        QTest::newRow("48 kHz") << QStringList{"--rate", "48000", "s.mid"} << "s.wav" << (wav | pcm16) << 48000;
        QTest::newRow("FLAC 24") << QStringList{"--format", "flac", "--bits", "24", "s.mid"} << "s.flac"
                                 << (flac | pcm24) << 44100;
        QTest::newRow("Ogg Vorbis") << QStringList{"--format=ogg", "s.mid"} << "s.ogg" << ogg << 44100;
        QTest::newRow("-o NAME.flac") << QStringList{"-o", "t.flac", "s.mid"} << "t.flac" << (flac | pcm16) << 44100;
        QTest::newRow("-o NAME.ogg") << QStringList{"s.mid", "-ot.ogg"} << "t.ogg" << ogg << 44100;
        QTest::newRow("-o NAME.FLAC, --bits 24") << QStringList{"-o", "T.FLAC", "--bits", "24", "s.mid"} << "T.FLAC"
                                                 << (flac | pcm24) << 44100;
        QTest::newRow("-o NAME.wav, --bits 24") << QStringList{"-o", "t.wav", "--bits", "24", "s.mid"} << "t.wav"
                                                << (wav | pcm24) << 44100;
        QTest::newRow("--format agreeing with -o") << QStringList{"--format", "flac", "-o", "t.flac", "s.mid"}
                                                   << "t.flac" << (flac | pcm16) << 44100;
        QTest::newRow("-o DIR/: --format decides") << QStringList{"--format", "ogg", "-o", "out.wav/", "s.mid"}
                                                   << "out.wav/s.ogg" << ogg << 44100;
        QTest::newRow("--list -o NAME.flac") << QStringList{"--list", "list.txt", "-o", "x.flac"} << "x00.flac"
                                             << (flac | pcm16) << 44100;
        const int opus = 0x200000 | 0x0064, mp3 = 0x230000 | 0x0082;
        QTest::newRow("Opus: at 48 kHz unasked") << QStringList{"--format", "opus", "s.mid"} << "s.opus" << opus << 48000;
        QTest::newRow("-o NAME.opus, --rate 48000") << QStringList{"--rate", "48000", "-o", "t.opus", "s.mid"} << "t.opus"
                                                    << opus << 48000;
        QTest::newRow("-o NAME.mp3") << QStringList{"-o", "t.mp3", "s.mid"} << "t.mp3" << mp3 << 44100;
        QTest::newRow("MP3, --quality 10, 48 kHz") << QStringList{"--format=mp3", "--quality", "10", "--rate", "48000", "s.mid"}
                                                  << "s.mp3" << mp3 << 48000;
        QTest::newRow("Ogg, --quality=0") << QStringList{"--quality=0", "-o", "t.ogg", "s.mid"} << "t.ogg" << ogg << 44100;
        QTest::newRow("--loudness -16 (a value that starts with -)") << QStringList{"--loudness", "-16", "s.mid"} << "s.wav"
                                                                    << (wav | pcm16) << 44100;
    }

    void writesTheFormatAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, made);
        QFETCH(int, format);
        QFETCH(int, rate);
        Rig rig;
        rig.write("s.mid", songOf(69));
        rig.write("list.txt", QFile::encodeName(rig.path("s.mid")) + "\n");
        const Result result = rig.run(arguments);
        const WavContents file = readWav(rig.path(made));
        QVERIFY2(result.exitStatus == 0 && file.valid && file.format == format && file.sampleRate == rate,
                 qPrintable(QStringLiteral("exit %1, format %2, rate %3: %4")
                                .arg(result.exitStatus).arg(file.format, 0, 16).arg(file.sampleRate)
                                .arg(QString::fromUtf8(result.err) + file.error)));
    }

    // The synthesiser's options: the file is the offline render with the
    // same settings, and differs from the one made without them.
    void soundOptionsReachTheSynthesizer_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<SoundSettings>("sound");
        QTest::addColumn<bool>("changesTheSound");   // of this music
        SoundSettings xg;
        xg.mode = SoundMode::Xg;
        QTest::newRow("--mode xg") << QStringList{"--mode", "xg"} << xg << true;
        SoundSettings gm;
        gm.mode = SoundMode::Gm;
        QTest::newRow("--mode=gm") << QStringList{"--mode=gm"} << gm << false;
        SoundSettings dry;
        dry.reverb = false;
        QTest::newRow("--reverb 0") << QStringList{"--reverb", "0"} << dry << true;
        SoundSettings chorus;
        chorus.chorusAmount = 0.8;
        QTest::newRow("--chorus 0.8") << QStringList{"--chorus", "0.8"} << chorus << true;
        SoundSettings both;
        both.reverbAmount = 0.3;
        both.chorus = false;
        QTest::newRow("--reverb=0.3 --chorus=0") << QStringList{"--reverb=0.3", "--chorus=0"} << both << true;
    }

    void soundOptionsReachTheSynthesizer()
    {
        QFETCH(QStringList, options);
        QFETCH(SoundSettings, sound);
        QFETCH(bool, changesTheSound);
        // Drums as XG selects them (MSB 127), ringing together: a piano in
        // GS and GM, a kit in XG.
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.raw(track, 0, bytesOf({0xB0, 0, 127}));
        writer.raw(track, 0, bytesOf({0xB0, 91, 100}));     // reverb and chorus sends
        writer.raw(track, 0, bytesOf({0xB0, 93, 100}));
        writer.program(track, 0, 0, 0);
        for (int i = 0; i < 24; ++i) {
            writer.noteOn(track, ticksFor(i * 0.05), 0, 36 + i % 16, 120);
            writer.noteOff(track, ticksFor(i * 0.05 + 0.4), 0, 36 + i % 16);
        }
        const QByteArray midi = writer.bytes();
        Rig rig;
        rig.write("s.mid", midi);
        const Result result = rig.run(options + QStringList{"s.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        QVERIFY_TAKE_OF(rig.path("s.wav"), midi, sound);
        QCOMPARE(renderOffline(midi, sound).samples != renderOffline(midi).samples, changesTheSound);
    }

    // How a piece ends and its loop, through the options: the length of
    // the file made (at 44100 Hz, the music from its first frame) and what is
    // said. The loop runs from 0.5 s to 1.5 s.
    void endingOptionsReachTheTake_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<LoopMarks>("marks");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("saysNoLoop");
        QTest::newRow("--tail 2") << QStringList{"--tail", "2"} << LoopMarks::None << 3.5 << false;
        QTest::newRow("--tail=0 --fade=0.5") << QStringList{"--tail=0", "--fade=0.5"} << LoopMarks::None << 1.5 << false;
        QTest::newRow("--loops 3 --fade 2") << QStringList{"--loops", "3", "--fade", "2"} << LoopMarks::Markers
                                            << 5.5 << false;
        QTest::newRow("--loop-file") << QStringList{"--loop-file"} << LoopMarks::Controller111 << 1.5 << false;
        QTest::newRow("--loops 2 --tail 0, no loop marked") << QStringList{"--loops", "2", "--tail", "0"}
                                                          << LoopMarks::None << 1.5 << true;
    }

    void endingOptionsReachTheTake()
    {
        QFETCH(QStringList, options);
        QFETCH(LoopMarks, marks);
        QFETCH(double, seconds);
        QFETCH(bool, saysNoLoop);
        Rig rig;
        rig.write("loop.mid", loopMidi(marks));
        const Result result = rig.run(options + QStringList{"-q", "loop.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        const WavContents take = readWav(rig.path("loop.wav"));
        QCOMPARE(take.frames(), qRound64(seconds * 44100));
        QCOMPARE(QString::fromUtf8(result.err).contains(QStringLiteral("ファイル loop.mid にはループの印がない")),
                 saysNoLoop);
    }

    // Notes beyond the polyphony are said once the file is made, naming it.
    void saysWhenVoicesRanOut_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("polyphony");
        QTest::addColumn<bool>("said");
        QTest::newRow("--polyphony 16") << QStringList{"--polyphony", "16"} << 16 << true;
        QTest::newRow("--polyphony=4096") << QStringList{"--polyphony=4096"} << 4096 << false;
        QTest::newRow("the default") << QStringList() << 256 << false;
    }

    void saysWhenVoicesRanOut()
    {
        QFETCH(QStringList, options);
        QFETCH(int, polyphony);
        QFETCH(bool, said);
        MidiWriter writer;
        const int track = writer.addTrack();
        for (int i = 0; i < 40; ++i) {
            writer.noteOn(track, ticksFor(0.05), i % 4, 40 + i, 90);
            writer.noteOff(track, ticksFor(0.5), i % 4, 40 + i);
        }
        const QByteArray midi = writer.bytes();
        Rig rig;
        rig.write("chords.mid", midi);
        const Result result = rig.run(options + QStringList{"chords.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        SoundSettings sound;
        sound.polyphony = polyphony;
        QVERIFY_TAKE_OF(rig.path("chords.wav"), midi, sound);
        const QString err = QString::fromUtf8(result.err);
        const bool saysIt = err.contains(QStringLiteral("最大同時発音数 (%1)").arg(polyphony));
        QVERIFY2(saysIt == said, qPrintable(err));
        if (said)
            QVERIFY2(err.contains(QStringLiteral("chords.mid")) && err.count(QStringLiteral("最大同時発音数")) == 1,
                     qPrintable(err));
    }

    // An extension that names no format is the take's to refuse, as it is in
    // the window: the file is not made, the others are.
    void leavesAnUnknownExtensionToTheTake_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("-o NAME.aiff") << QStringList{"-o", "b.aiff", "s.mid"} << "拡張子 .aiff の形式は作れません";
        QTest::newRow("-o NAME.aiff with --format") << QStringList{"--format", "flac", "-o", "b.aiff", "s.mid"}
                                                    << "拡張子 .aiff の形式は作れません";
        QTest::newRow("-o NAME") << QStringList{"-o", "b", "s.mid"} << "拡張子がないため";
    }

    void leavesAnUnknownExtensionToTheTake()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        Rig rig;
        rig.write("s.mid", songOf(69));
        const Result result = rig.run(arguments);
        QCOMPARE(result.exitStatus, 1);
        QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.mid"});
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

    // A list that gives nothing to make says so, naming itself: one that
    // cannot be read is a failure, an empty one is nothing to do.
    void listWithNothingToMake_data()
    {
        QTest::addColumn<QByteArray>("list");       // empty: no list file at all
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such list") << QByteArray() << 1 << "nolist.txt";
        QTest::newRow("an empty list") << QByteArray("") << 0 << "録音リスト nolist.txt は空です";
        QTest::newRow("only empty lines") << QByteArray("\n\r\n\n") << 0 << "録音リスト nolist.txt は空です";
    }

    void listWithNothingToMake()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, exitStatus);
        QFETCH(QString, said);
        Rig rig;
        if (!list.isNull())
            rig.write("nolist.txt", list);
        const Result result = rig.run({"--list", "nolist.txt", "-o", "t.wav"});
        QCOMPARE(result.exitStatus, exitStatus);
        QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
        QCOMPARE(result.err.count('\n'), 1);
    }

    void refusesAWrongCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("named");     // what the reason must name
        QTest::newRow("unknown option") << QStringList{"--loud", "song.mid"} << QStringList{"--loud"};
        QTest::newRow("unknown short option") << QStringList{"-x", "song.mid"} << QStringList{"-x"};
        QTest::newRow("no input") << QStringList{"-f"} << QStringList();
        QTest::newRow("-o FILE with two inputs") << QStringList{"-o", "one.wav", "song.mid", "song.mid"}
                                                 << QStringList{"one.wav"};
        QTest::newRow("--list without -o") << QStringList{"--list", "list.txt"} << QStringList{"--list"};
        QTest::newRow("--list with inputs") << QStringList{"--list", "list.txt", "-o", "t.wav", "song.mid"}
                                            << QStringList{"--list"};
        QTest::newRow("-o without a value") << QStringList{"song.mid", "-o"} << QStringList{"-o"};
        QTest::newRow("-j 0") << QStringList{"-j", "0", "song.mid"} << QStringList{"-j"};
        QTest::newRow("--jobs=many") << QStringList{"--jobs=many", "song.mid"} << QStringList{"--jobs", "many"};
        QTest::newRow("--bits 20") << QStringList{"--bits", "20", "song.mid"} << QStringList{"--bits", "20"};
        QTest::newRow("--rate 22050") << QStringList{"--rate", "22050", "song.mid"} << QStringList{"--rate", "22050"};
        QTest::newRow("--reverb 1.5") << QStringList{"--reverb", "1.5", "song.mid"} << QStringList{"--reverb", "1.5"};
        QTest::newRow("--chorus=loud") << QStringList{"--chorus=loud", "song.mid"} << QStringList{"--chorus", "loud"};
        QTest::newRow("--polyphony 8") << QStringList{"--polyphony", "8", "song.mid"} << QStringList{"--polyphony", "8"};
        QTest::newRow("--polyphony=5000") << QStringList{"--polyphony=5000", "song.mid"}
                                          << QStringList{"--polyphony", "5000"};
        QTest::newRow("--mode gs2") << QStringList{"--mode", "gs2", "song.mid"} << QStringList{"--mode", "gs2"};
        QTest::newRow("--format aiff") << QStringList{"--format", "aiff", "song.mid"} << QStringList{"--format", "aiff"};
        QTest::newRow("--format opus, --rate 44100") << QStringList{"--format", "opus", "--rate", "44100", "song.mid"}
                                                     << QStringList{"--format opus", "48000 Hz", "--rate 44100"};
        QTest::newRow("-o NAME.opus, --rate 44100") << QStringList{"--rate=44100", "-o", "b.opus", "song.mid"}
                                                    << QStringList{"b.opus", "48000 Hz"};
        QTest::newRow("--quality 11") << QStringList{"--format", "mp3", "--quality", "11", "song.mid"}
                                      << QStringList{"--quality", "11"};
        QTest::newRow("--quality of a lossless file") << QStringList{"--quality", "5", "-o", "b.flac", "song.mid"}
                                                      << QStringList{"b.flac", "--quality"};
        QTest::newRow("--loudness -3") << QStringList{"--loudness", "-3", "song.mid"} << QStringList{"--loudness", "-3"};
        QTest::newRow("--loudness=loud") << QStringList{"--loudness=loud", "song.mid"} << QStringList{"--loudness", "loud"};
        QTest::newRow("FLAC of 32 bits") << QStringList{"--format", "flac", "--bits", "32", "song.mid"}
                                         << QStringList{"--format flac", "--bits 32"};
        QTest::newRow("a flag with a value") << QStringList{"--force=yes", "song.mid"} << QStringList{"--force"};
        QTest::newRow("--tail 31") << QStringList{"--tail", "31", "song.mid"} << QStringList{"--tail", "31"};
        QTest::newRow("--fade=-1") << QStringList{"--fade=-1", "song.mid"} << QStringList{"--fade", "-1"};
        QTest::newRow("--loops 0") << QStringList{"--loops", "0", "song.mid"} << QStringList{"--loops", "0"};
        QTest::newRow("--loops with --loop-file") << QStringList{"--loops", "2", "--loop-file", "song.mid"}
                                                  << QStringList{"--loops", "--loop-file"};
        QTest::newRow("--loop-file of the device") << QStringList{"--loop-file", "--device", "song.mid"}
                                                   << QStringList{"--loop-file", "--device"};
        // A name that says one format and a --format that says another.
        QTest::newRow("--format ogg, -o NAME.wav") << QStringList{"--format", "ogg", "-o", "b.wav", "song.mid"}
                                                   << QStringList{"--format ogg", "b.wav"};
        QTest::newRow("--format wav, -o NAME.FLAC") << QStringList{"-o", "b.FLAC", "--format=wav", "song.mid"}
                                                    << QStringList{"--format wav", "b.FLAC"};
        QTest::newRow("--format flac, --list -o NAME.ogg")
            << QStringList{"--format", "flac", "--list", "list.txt", "-o", "t.ogg"} << QStringList{"--format flac", "t.ogg"};
        QTest::newRow("-o NAME.flac of 32 bits") << QStringList{"-o", "b.flac", "--bits", "32", "song.mid"}
                                                 << QStringList{"b.flac", "--bits 32"};
    }

    void refusesAWrongCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, named);
        Rig rig;
        rig.write("song.mid", songOf(60));
        rig.write("list.txt", QFile::encodeName(rig.path("song.mid")) + "\n");
        const Result result = rig.run(arguments);
        QCOMPARE(result.exitStatus, 2);
        QVERIFY2(result.err.contains("使い方: sorvane-convert"), result.err.constData());
        const QString reason = QString::fromUtf8(result.err).section(QLatin1Char('\n'), 0, 0);
        for (const QString &name : named)
            QVERIFY2(reason.contains(name), qPrintable(reason));
        QVERIFY(result.out.isEmpty());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files).size(), 2);
    }

    // What cannot be made as asked is refused before anything is made, not
    // found out once the music is rendered: exit status 2, the options
    // named, no file, no hidden temporary, no record of a take. Their
    // neighbours that can be made still are.
    void refusesBeforeMakingAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<StandardOutput>("output");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("named");     // what the reason names; when made, the files made
        const auto pipe = StandardOutput::Pipe;
        // A loop's position has no place in an Opus or MP3 file.
        QTest::newRow("--loop-file -o NAME.opus") << QStringList{"--loop-file", "-o", "m.opus", "loop.mid"} << pipe << 2
                                                  << QStringList{"--loop-file", "m.opus"};
        QTest::newRow("--loop-file -o NAME.MP3") << QStringList{"-o", "m.MP3", "--loop-file", "loop.mid"} << pipe << 2
                                                 << QStringList{"--loop-file", "m.MP3"};
        QTest::newRow("--format opus --loop-file") << QStringList{"--format", "opus", "--loop-file", "loop.mid"} << pipe << 2
                                                   << QStringList{"--loop-file", "--format opus"};
        QTest::newRow("--format=mp3 --loop-file, two inputs into a folder")
            << QStringList{"--format=mp3", "--loop-file", "-o", "out/", "loop.mid", "song.mid"} << pipe << 2
            << QStringList{"--loop-file", "--format mp3"};
        QTest::newRow("--loop-file --list -o NAME.opus") << QStringList{"--loop-file", "--list", "list.txt", "-o", "x.opus"}
                                                         << pipe << 2 << QStringList{"--loop-file", "x.opus"};
        // A loop-ready file ends where its loop ends: a fade or a tail would be dropped.
        QTest::newRow("--loop-file --fade") << QStringList{"--loop-file", "--fade", "2", "loop.mid"} << pipe << 2
                                            << QStringList{"--loop-file", "--fade"};
        QTest::newRow("--fade=0 --loop-file, FLAC") << QStringList{"--fade=0", "--loop-file", "-o", "m.flac", "loop.mid"}
                                                    << pipe << 2 << QStringList{"--loop-file", "--fade"};
        QTest::newRow("--tail --loop-file") << QStringList{"--tail", "1", "--loop-file", "loop.mid"} << pipe << 2
                                            << QStringList{"--loop-file", "--tail"};
        // The report would be written into the audio.
        QTest::newRow("--report /dev/stdout -o -") << QStringList{"--report", "/dev/stdout", "-o", "-", "song.mid"} << pipe
                                                   << 2 << QStringList{"--report /dev/stdout", "-o -"};
        QTest::newRow("--report=/proc/self/fd/1 -o -") << QStringList{"--report=/proc/self/fd/1", "-o", "-", "song.mid"}
                                                       << pipe << 2 << QStringList{"--report /proc/self/fd/1"};
        QTest::newRow("--report onto the file the output goes to")
            << QStringList{"-o", "-", "--report", "out.bin", "song.mid"} << StandardOutput::File << 2
            << QStringList{"--report out.bin", "-o -"};
        // Still made.
        QTest::newRow("--loop-file -o NAME.wav") << QStringList{"--loop-file", "-o", "m.wav", "loop.mid"} << pipe << 0
                                                 << QStringList{"m.wav"};
        QTest::newRow("--loop-file -o NAME.flac") << QStringList{"--loop-file", "-o", "m.flac", "loop.mid"} << pipe << 0
                                                  << QStringList{"m.flac"};
        QTest::newRow("--format ogg --loop-file") << QStringList{"--format", "ogg", "--loop-file", "loop.mid"} << pipe << 0
                                                  << QStringList{"loop.ogg"};
        QTest::newRow("--loops 2 --fade 1") << QStringList{"--loops", "2", "--fade", "1", "-o", "m.opus", "loop.mid"}
                                            << pipe << 0 << QStringList{"m.opus"};
        QTest::newRow("--report FILE -o -, the output into another file")
            << QStringList{"--report", "report.jsonl", "-o", "-", "song.mid"} << StandardOutput::File << 0
            << QStringList{"report.jsonl"};
        QTest::newRow("--report /dev/stdout -o FILE") << QStringList{"--report", "/dev/stdout", "-o", "m.wav", "song.mid"}
                                                      << pipe << 0 << QStringList{"m.wav"};
    }

    void refusesBeforeMakingAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(StandardOutput, output);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, named);
        Rig rig;
        rig.write("loop.mid", loopMidi(LoopMarks::Controller111));
        rig.write("song.mid", songOf(60));
        rig.write("list.txt", QFile::encodeName(rig.path("loop.mid")) + "\n");
        QStringList fixtures{"list.txt", "loop.mid", "song.mid"};
        QProcess process;
        rig.prepare(process, arguments);
        if (output == StandardOutput::File) {
            rig.write("out.bin", QByteArray());
            fixtures << "out.bin";
            fixtures.sort();
            process.setStandardOutputFile(rig.path("out.bin"));
        }
        process.start();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(process.exitCode() == exitStatus, err.constData());
        const QByteArray out = output == StandardOutput::File ? fileBytes(rig.path("out.bin")) : process.readAllStandardOutput();
        const QStringList there = QDir(rig.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY(takeRecords(rig.state.path()).isEmpty());
        if (exitStatus == 2) {
            QVERIFY2(err.contains("使い方: sorvane-convert"), err.constData());
            const QString reason = QString::fromUtf8(err).section(QLatin1Char('\n'), 0, 0);
            for (const QString &name : named)
                QVERIFY2(reason.contains(name), qPrintable(reason));
            QVERIFY(out.isEmpty());
            QCOMPARE(there, fixtures);
            return;
        }
        QStringList expected = fixtures + named;
        expected.sort();
        QCOMPARE(there, expected);
        if (named.contains(QStringLiteral("report.jsonl"))) {
            // The audio alone on the standard output, the line in the report.
            QVERIFY(out.startsWith("RIFF"));
            QVERIFY(!out.contains("\"status\""));
            QVERIFY(fileBytes(rig.path("report.jsonl")).contains("\"status\":\"made\""));
        } else if (arguments.contains(QStringLiteral("/dev/stdout"))) {
            QVERIFY2(out.contains("\"status\":\"made\""), out.constData());
        }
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

    // The progress line shows the file's name as the messages do.
    void escapesTheNameInTheProgressLine()
    {
        Rig rig;
        const QString name = QStringLiteral("\x1b]0;title\x07曲.mid");
        // Long enough to be the file under way at a few redraws.
        rig.write(name, singleNoteMidi(69, 60.0));
        const Result result = rig.runOnTerminal({"--", name});
        QCOMPARE(result.exitStatus, 0);
        QVERIFY2(QString::fromUtf8(result.err).contains(QStringLiteral("] \\e]0;title\\a曲.mid ")), result.err.constData());
        QVERIFY(!result.err.contains("\x1b]0;"));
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

    // A signal that comes while a very large MIDI file is read stops the
    // reading there, rather than once the whole file is read: the run ends
    // as a stopped one, with nothing made. The time it takes is held
    // against the time the whole file takes to read, measured here, and
    // must be well within it.
    void stopsWhileReading()
    {
        Rig rig;
        // 8 million notes: 48 MB, within the 64 MB a MIDI file may have.
        rig.write("huge.mid", hugeMidi(8'000'000));
        QElapsedTimer reading;
        reading.start();
        const size_t events = readMidiFile(QFile::encodeName(rig.path("huge.mid"))).events.size();
        const qint64 wholeRead = reading.elapsed();
        QCOMPARE(events, size_t(16'000'000));

        QProcess process;
        rig.prepare(process, {"-j", "1", "huge.mid"});
        process.start();
        QVERIFY(process.waitForStarted(30000));
        // Once the program listens for the signal, it is about to read
        // the file or reading it.
        QVERIFY(QTest::qWaitFor([&] { return catches(process.processId(), SIGTERM); }, 30000));
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        const qint64 stopped = stopping.elapsed();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        QVERIFY2(stopped < wholeRead / 2,
                 qPrintable(QStringLiteral("stopped in %1 ms; the whole file reads in %2 ms").arg(stopped).arg(wholeRead)));
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"huge.mid"});
        QVERIFY(takeRecords(rig.state.path()).isEmpty());
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err == "中止しました\n", err.constData());
    }

    // A reader that goes away ends no run: every file is made as if the
    // messages had been read, nothing is left behind, the status is the same.
    void survivesAClosedPipe_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("made");      // each the take of its MIDI file
        // The missing file's message is written while a.mid's take runs.
        QTest::newRow("a batch with a message") << QStringList{"-j", "3", "a.mid", "missing.mid", "b.mid", "c.mid"} << 1
                                                << QStringList{"a", "b", "c"};
        QTest::newRow("--help | head -1") << QStringList{"--help"} << 0 << QStringList();
    }

    void survivesAClosedPipe()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, made);
        Rig rig;
        const QList<int> notes{60, 64, 67};
        const QStringList songs{"a", "b", "c"};
        for (int i = 0; i < songs.size(); ++i)
            rig.write(songs[i] + ".mid", songOf(notes[i]));
        const Result result = rig.runIntoClosedPipe(arguments);
        QCOMPARE(result.exitStatus, exitStatus);
        for (const QString &song : made)
            QVERIFY_TAKE_OF(rig.path(song + ".wav"), songOf(notes[songs.indexOf(song)]));
        QVERIFY(leftovers(rig.dir.path()).isEmpty());
        QVERIFY(takeRecords(rig.state.path()).isEmpty());
    }

    // A file's name reaches the standard error with its control characters
    // escaped, on a terminal or not: it can neither drive the terminal nor
    // forge a line of its own. Printable UTF-8 stays as it is.
    void escapesNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Given>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("terminal sequences") << QByteArray("\x1b]0;pwned\x07\x1b[2J.mid") << Given::Argument
                                            << "\\e]0;pwned\\a\\e[2J.mid";
        QTest::newRow("a newline forging a line") << QByteArray("a\nsorvane-convert: done.mid") << Given::Argument
                                                  << "a\\nsorvane-convert: done.mid";
        QTest::newRow("Japanese, a tab, a carriage return") << QByteArray("曲\t1\r.mid") << Given::Argument
                                                           << "曲\\t1\\r.mid";
        QTest::newRow("a C1 control, a backslash") << QByteArray("x\xc2\x9b" "31my\\z.mid") << Given::Argument
                                                   << "x\\xc2\\x9b31my\\\\z.mid";
        QTest::newRow("bytes that are not UTF-8") << QByteArray("caf\xe9 \xff.mid") << Given::InList
                                                  << "caf\\xe9 \\xff.mid";
        QTest::newRow("in a folder's name") << QByteArray("d\x1b[31m/\xe9.mid") << Given::InList
                                            << "d\\e[31m/\\xe9.mid";
    }

    void escapesNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(Given, given);
        QFETCH(QString, shown);
        Rig rig;
        if (name.contains('/'))
            QDir(rig.dir.path()).mkpath(QFile::decodeName(name.left(name.indexOf('/'))));
        rig.writeRaw(name, "not a MIDI file");
        rig.write("list.txt", name + "\n");
        const Result result = given == Given::Argument ? rig.run({"--", QString::fromUtf8(name)})
                                                       : rig.run({"--list", "list.txt", "-o", "t.wav"});
        QCOMPARE(result.exitStatus, 1);
        QVERIFY2(QString::fromUtf8(result.err).contains(shown), result.err.constData());
        QCOMPARE(result.err.count('\n'), 1);      // the one message, one line
        for (const char *raw : {"\x1b", "\x07", "\r", "\t", "\xc2\x9b", "\xe9", "\xff"})
            QVERIFY2(!result.err.contains(raw), result.err.toPercentEncoding().constData());
    }

    // -j is held to what the machine can hold: a few per core, and no more
    // than the open-file limit leaves room for. It says so, and every file
    // is made.
    void holdsJobsToTheMachine_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<int>("openFiles");      // RLIMIT_NOFILE; 0: as it is
        QTest::addColumn<bool>("held");
        QTest::newRow("-j 99999") << "99999" << 0 << true;
        QTest::newRow("-j 99999, 32 files open at the most") << "99999" << 32 << true;
        QTest::newRow("-j 2") << "2" << 0 << false;
    }

    void holdsJobsToTheMachine()
    {
        QFETCH(QString, jobs);
        QFETCH(int, openFiles);
        QFETCH(bool, held);
        Rig rig;
        if (openFiles > 0) {
            rig.inChild = [openFiles] {
                struct rlimit files{};
                ::getrlimit(RLIMIT_NOFILE, &files);
                files.rlim_cur = rlim_t(openFiles);
                ::setrlimit(RLIMIT_NOFILE, &files);
            };
        }
        QStringList arguments{"-j", jobs, "-o", "out/"};
        for (int i = 0; i < 12; ++i) {
            rig.write(QStringLiteral("s%1.mid").arg(i), songOf(60 + i));
            arguments << QStringLiteral("s%1.mid").arg(i);
        }
        const Result result = rig.run(arguments);
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        for (int i = 0; i < 12; ++i)
            QVERIFY_TAKE_OF(rig.path(QStringLiteral("out/s%1.wav").arg(i)), songOf(60 + i));
        const QString said = QString::fromUtf8(result.err);
        if (!held) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        QVERIFY2(said.startsWith(QStringLiteral("-j %1 は多すぎるため、同時に ").arg(jobs)), qPrintable(said));
        QCOMPARE(result.err.count('\n'), 1);
    }

    // A soundfont that cannot be used is refused once, before anything is
    // made, with the cause.

    void refusesASoundFontWithItsCause_data()
    {
        QTest::addColumn<FontFile>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");      // %1: the system's words for EISDIR
        QTest::newRow("missing") << FontFile::None << QByteArray() << "サウンドフォント font.sf2 がありません";
        QTest::newRow("a folder") << FontFile::Folder << QByteArray() << "サウンドフォント font.sf2 を読み込めません (%1)";
        QTest::newRow("a text file") << FontFile::Bytes << QByteArray("not a soundfont\n")
                                     << "サウンドフォント font.sf2 を読み込めません (SoundFont でも DLS ファイルでもありません)";
        QTest::newRow("a WAV file") << FontFile::Bytes << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)
                                    << "サウンドフォント font.sf2 を読み込めません (SoundFont でも DLS ファイルでもありません)";
        QTest::newRow("a soundfont's first bytes") << FontFile::Bytes
                                                   << QByteArray("RIFF\x20\x00\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 24)
                                                   << "サウンドフォント font.sf2 を読み込めません (SoundFont が途中で切れています: 40 バイトのうち 24 バイトしかありません)";
    }

    void refusesASoundFontWithItsCause()
    {
        QFETCH(FontFile, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        Rig rig;
        rig.write("a.mid", songOf(60));
        rig.write("b.mid", songOf(64));
        if (file == FontFile::Folder)
            QDir(rig.dir.path()).mkdir("font.sf2");
        else if (file == FontFile::Bytes)
            rig.write("font.sf2", bytes);
        said.replace(QStringLiteral("%1"), QString::fromLocal8Bit(std::strerror(EISDIR)));
        const Result result = rig.run({"--soundfont", "font.sf2", "a.mid", "b.mid"});
        QCOMPARE(result.exitStatus, 1);
        const QStringList lines = QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.filter(QStringLiteral("サウンドフォント")).size() == 1 && lines.filter(said).size() == 1,
                 result.err.constData());
        QVERIFY(!QFile::exists(rig.path("a.wav")) && !QFile::exists(rig.path("b.wav")));
    }

    // --soundfont again and again makes a list, a preset taken from the
    // first that has it; a preset none has is said once the file is made,
    // with what played instead, or that the file is silent (and then the
    // silent file's own warning follows).
    void soundFontsInOrder_data()
    {
        QTest::addColumn<QStringList>("fonts");     // "tiny.dls" is made in the test
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("said");          // empty: nothing
        const QString standard = QFile::decodeName(Synthesizer::defaultSoundFont());
        QTest::newRow("a DLS over the default: its sine") << QStringList{"tiny.dls", standard} << 0 << "";
        QTest::newRow("a DLS over the default: the default's violin") << QStringList{"tiny.dls", standard} << 40 << "";
        QTest::newRow("the DLS alone has no violin")
            << QStringList{"tiny.dls"} << 40
            << "ファイル song.mid: どのサウンドフォントにもない音色を代わりの音色で鳴らしました "
               "(バンク 0 プログラム 40 → バンク 0 プログラム 0「Tiny Sine」)";
        QTest::newRow("the GS variations alone on a GM file") << QStringList{"/usr/share/sounds/sf2/FluidR3_GS.sf2"} << 0
                                                              << "ファイル song.mid: 使う音色がどのサウンドフォントにもないため、"
                                                                 "音が鳴らず無音になりました (バンク 0 プログラム 0 → 無音)\n"
                                                                 "ファイル song.mid には音符 1 個がありますが、song.wav は無音です "
                                                                 "(SoundFont にその音色がないのかもしれません)";
    }

    void soundFontsInOrder()
    {
        QFETCH(QStringList, fonts);
        QFETCH(int, program);
        QFETCH(QString, said);
        Rig rig;
        rig.write("tiny.dls", tinyDls());
        const QByteArray midi = singleNoteMidi(69, 0.5, program);
        rig.write("song.mid", midi);
        QStringList arguments;
        SoundSettings sound;
        for (const QString &font : fonts) {
            if (!QFile::exists(font) && font != QLatin1String("tiny.dls"))
                QSKIP("needs fluid-soundfont-gs (scripts/deps.sh installs it)");
            arguments << "--soundfont" << font;
            sound.soundFonts << QFile::encodeName(font.startsWith('/') ? font : rig.path(font));
        }
        const Result result = rig.run(arguments + QStringList{"song.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        QVERIFY_TAKE_OF(rig.path("song.wav"), midi, sound);
        const QString err = QString::fromUtf8(result.err).trimmed();
        QCOMPARE(err, said);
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
