#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>

#include <cstdio>

using namespace sorvane;

// A part of the piece, its tempo and its clips as a user asks for them on
// the command line: the lengths of the files made, the report's lines, the
// clips' names and their resume, stems and loops with them, and a real-time
// take of a part, which makes the fast conversion's file.

namespace {

constexpr int rate = 44100;

int64_t framesOf(double seconds) { return int64_t(seconds * rate + 0.5); }

QList<QJsonObject> reportLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

} // namespace

class TimeOptionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString dense_;     // 3 s, three channels
    QString loop_;      // a loop from 0.5 s to 1.5 s

    // What sorvane-convert says, and whether it made what it was asked.
    bool convert(const QStringList &arguments, QString *error = nullptr)
    {
        QProcess program;
        program.start(QStringLiteral(SORVANE_CONVERT), QStringList{"-q"} + arguments);
        const bool ran = program.waitForFinished(120000);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        if (error)
            *error = said;
        if (!ran || program.exitCode() != 0)
            qWarning().noquote() << said;
        return ran && program.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        dense_ = writeFixture(dir_.filePath("dense.mid"), denseMusicMidi(3.0));
        loop_ = writeFixture(dir_.filePath("loop.mid"), loopMidi(LoopMarks::Controllers116And117));
    }

    void fileLengths_data()
    {
        QTest::addColumn<QStringList>("options");
        // The file made: the music's length times this, and this many seconds.
        QTest::addColumn<double>("timesMusic");
        QTest::addColumn<double>("seconds");
        // The music stops at --to; the fixed tail counts from there.
        QTest::newRow("from and to") << QStringList{"--from", "1", "--to", "2.5", "--tail", "0.5"} << 0.0 << 2.0;
        QTest::newRow("minutes and seconds") << QStringList{"--from", "0:01.5", "--to", "0:02", "--tail", "1"} << 0.0 << 1.5;
        QTest::newRow("half the tempo") << QStringList{"--tempo", "50", "--tail", "0.5"} << 2.0 << 0.5;
        QTest::newRow("twice the tempo, a part") << QStringList{"--tempo", "200", "--from", "0.5", "--tail", "0.5"} << 0.5 << 0.0;
    }

    void fileLengths()
    {
        QFETCH(QStringList, options);
        QFETCH(double, timesMusic);
        QFETCH(double, seconds);
        const QString whole = dir_.filePath("whole.wav");
        QVERIFY(convert({"--tail", "0", "-f", "-o", whole, dense_}));
        const int64_t music = readWav(whole).frames();
        const QString out = dir_.filePath("length.wav");
        QVERIFY(convert(options + QStringList{"-f", "-o", out, dense_}));
        const WavContents made = readWav(out);
        QVERIFY(made.valid);
        // Within a block of the renderer.
        const int64_t expected = int64_t(std::llround(music * timesMusic)) + framesOf(seconds);
        QVERIFY2(std::llabs(made.frames() - expected) <= 1024,
                 qPrintable(QStringLiteral("%1 frames, not %2").arg(made.frames()).arg(expected)));
    }

    // Every clip is its length and its tail, the last one to the end; each
    // has its own line, and a second run skips those already made.
    void clips()
    {
        const QString folder = dir_.filePath("clips");
        QDir().mkpath(folder);
        const QString report = dir_.filePath("clips.jsonl");
        QVERIFY(convert({"--clips", "1", "--tail", "0.25", "--report", report, "-o", folder + "/", dense_}));
        // The fixture's last arpeggio ends at 3.08 s: the last clip is short.
        const QStringList names{"dense (0:00-0:01).wav", "dense (0:01-0:02).wav", "dense (0:02-0:03).wav",
                                "dense (0:03-0:03.08).wav"};
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
        for (const QString &name : names.mid(0, 3)) {
            const WavContents clip = readWav(folder + "/" + name);
            QVERIFY(clip.valid);
            QCOMPARE(clip.frames(), framesOf(1.25));
        }
        QVERIFY(readWav(folder + "/" + names.last()).frames() < framesOf(0.5));
        QList<QJsonObject> lines = reportLines(report);
        QCOMPARE(lines.size(), 4);
        QSet<double> starts;
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("status").toString(), QStringLiteral("made"));
            if (line.value("from").toDouble() < 3)
                QCOMPARE(line.value("to").toDouble() - line.value("from").toDouble(), 1.0);
            starts.insert(line.value("from").toDouble());
        }
        QCOMPARE(starts, (QSet<double>{0, 1, 2, 3}));

        QVERIFY(QFile::remove(folder + "/" + names[1]));
        QVERIFY(convert({"--clips", "1", "--tail", "0.25", "--skip-existing", "--report", report, "-o", folder + "/", dense_}));
        lines = reportLines(report).mid(4);
        QCOMPARE(lines.size(), 4);
        int made = 0;
        for (const QJsonObject &line : lines)
            made += line.value("status").toString() == QLatin1String("made");
        QCOMPARE(made, 1);
        QVERIFY(QFile::exists(folder + "/" + names[1]));
    }

    // A clip in a rest is made all the same, so that the numbering stays
    // regular; its line says it holds no note, and warns of nothing.
    // A clip of a file whose name is not UTF-8 is named with its bytes
    // escaped, as every other file is.
    void clipNamesAreEscaped()
    {
        const QByteArray base = QFile::encodeName(dir_.path()) + "/escaped";
        QDir().mkpath(QFile::decodeName(base + "/out"));
        // Written by its bytes: Qt's names are Unicode.
        QFile source(dense_);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        std::FILE *copy = std::fopen((base + "/q\xef.mid").constData(), "wb");
        QVERIFY(copy);
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), copy), size_t(bytes.size()));
        QCOMPARE(std::fclose(copy), 0);
        // The name given by its bytes, through the shell.
        const auto run = [&] {
            QProcess program;
            program.setWorkingDirectory(QFile::decodeName(base));
            program.start(QStringLiteral("/bin/sh"),
                          {"-c", R"sh(exec "$0" -q --clips 1 -o out/ "$(printf 'q\357.mid')")sh", QStringLiteral(SORVANE_CONVERT)});
            program.waitForFinished(120000);
            return std::make_pair(program.exitCode(), program.readAllStandardError());
        };
        QCOMPARE(run().first, 0);
        const auto [status, error] = run();     // there already, without -f
        QCOMPARE(status, 1);
        QVERIFY2(error.contains("q\\xef (0:00-0:01).wav"), error.constData());
        QVERIFY2(!error.contains("\xef\xbf\xbd"), error.toPercentEncoding().constData());     // no U+FFFD
    }

    void silentClip()
    {
        MidiWriter writer;
        const int track = writer.addTrack();
        writer.noteOn(track, 0, 0, 60);
        writer.noteOff(track, ticksFor(0.3), 0, 60);
        writer.noteOn(track, ticksFor(2.2), 0, 64);
        writer.noteOff(track, ticksFor(2.9), 0, 64);
        const QString midi = writeFixture(dir_.filePath("rest.mid"), writer.bytes());
        const QString folder = dir_.filePath("rest");
        QDir().mkpath(folder);
        const QString report = dir_.filePath("rest.jsonl");
        QVERIFY(convert({"--clips", "1", "--report", report, "-o", folder + "/", midi}));
        QVERIFY(QFile::exists(folder + "/rest (0:01-0:02).wav"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        int rests = 0;
        for (const QJsonObject &line : reportLines(report)) {
            if (line.value("from").toDouble() != 1.0)
                continue;
            ++rests;
            QCOMPARE(line.value("status").toString(), QStringLiteral("made"));
            QCOMPARE(line.value("notes").toInt(), 0);
            QVERIFY(line.value("warnings").toArray().isEmpty());
        }
        QCOMPARE(rests, 1);
    }

    // Overlapping clips of a part, with stems: each clip has its mix and
    // its stems.
    void clipsWithStems()
    {
        const QString folder = dir_.filePath("stems");
        QDir().mkpath(folder);
        QVERIFY(convert({"--clips", "1", "--every", "0.5", "--from", "1", "--to", "2.5", "--stems", "--tail", "0.25",
                         "-o", folder + "/song.flac", dense_}));
        const QStringList mixes{"song (0:01-0:02).flac", "song (0:01.5-0:02.5).flac", "song (0:02-0:02.5).flac"};
        for (const QString &mix : mixes)
            QVERIFY2(QFile::exists(folder + "/" + mix), qPrintable(mix));
        // The fixture plays three channels: three stems a clip.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3 * 4);
    }

    void loops_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("loopPlayed");
        QTest::newRow("inside the part") << QStringList{"--from", "0.25", "--loops", "2"} << true;
        QTest::newRow("its start left out") << QStringList{"--from", "0.75", "--loops", "2"} << false;
        QTest::newRow("loop file of a part") << QStringList{"--from", "0.25", "--loop-file"} << true;
    }

    void loops()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, loopPlayed);
        const QString report = dir_.filePath("loops.jsonl");
        QFile::remove(report);
        QVERIFY(convert(options + QStringList{"-f", "--report", report, "-o", dir_.filePath("loop.wav"), loop_}));
        const QList<QJsonObject> lines = reportLines(report);
        QCOMPARE(lines.size(), 1);
        const QJsonArray warnings = lines[0].value("warnings").toArray();
        const bool loopWarned = std::any_of(warnings.begin(), warnings.end(), [](const QJsonValue &warning) {
            return warning.toObject().value("kind").toString() == QLatin1String("no-loop");
        });
        QCOMPARE(loopWarned, !loopPlayed);
        if (loopWarned)
            QVERIFY(warnings[0].toObject().value("message").toString().contains(QLatin1String("--from")));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("named");
        QTest::newRow("to before from") << QStringList{"--from", "2", "--to", "1"} << "--to";
        QTest::newRow("a time that is none") << QStringList{"--from", "1:75"} << "--from";
        QTest::newRow("every without clips") << QStringList{"--every", "2"} << "--every";
        QTest::newRow("tempo past its range") << QStringList{"--tempo", "401"} << "--tempo";
    }

    void refused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, named);
        QString error;
        QVERIFY(!convert(options + QStringList{"-f", "-o", dir_.filePath("no.wav"), dense_}, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY(!QFile::exists(dir_.filePath("no.wav")));
    }

    // A part past the music's end fails that file, naming it.
    void fromPastTheEnd()
    {
        QString error;
        QVERIFY(!convert({"--from", "10", "-f", "-o", dir_.filePath("late.wav"), dense_}, &error));
        QVERIFY2(error.contains(QLatin1String("dense.mid")), qPrintable(error));
    }

    // The listener hears the part from --from; the file is the fast one's.
    void realTimePart()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const QStringList part{"--from", "1.2", "--to", "2.2", "--tail", "0.3", "-f"};
        QVERIFY(convert(part + QStringList{"-o", dir_.filePath("fast.wav"), dense_}));
        QVERIFY(convert(part + QStringList{"--real-time", "-o", dir_.filePath("real.wav"), dense_}));
        const WavContents fast = readWav(dir_.filePath("fast.wav"));
        const WavContents realTime = readWav(dir_.filePath("real.wav"));
        QVERIFY(fast.valid && realTime.valid);
        QCOMPARE(realTime.frames(), framesOf(1.3));
        QVERIFY(realTime.samples == fast.samples);
    }
};

QTEST_MAIN(TimeOptionsTest)
#include "tst_timeoptions.moc"
