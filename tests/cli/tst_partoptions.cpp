#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>

#include <cmath>

using namespace sorvane;

// The parts' options (--mute, --solo, --gain, --program, --drum-kit,
// --transpose) as a user gives them to sorvane-convert, with the rest of
// what it makes: stems (none of a channel not heard, each with its gain, all
// adding up to the mix), a loop played twice and a loop-ready file, the
// report's line, a batch of the recording list, and a real-time take making
// the fast conversion's file.

namespace {

// A flute's tune, strings and drums with a loop from 0.5 s (controller 111),
// the melody written some keys up.
QByteArray loopedPiece(int shift = 0, int fluteProgram = 73, int kit = 0)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, fluteProgram);
    writer.program(track, 0, 9, kit);
    writer.program(track, 0, 1, 48);
    writer.raw(track, ticksFor(0.5), bytesOf({0xB0, 111, 0}));
    for (int i = 0; i < 6; ++i) {
        const int at = ticksFor(0.25 * i);
        writer.noteOn(track, at, 0, 69 + 2 * (i % 3) + shift);
        writer.noteOff(track, at + ticksFor(0.2), 0, 69 + 2 * (i % 3) + shift);
        writer.noteOn(track, at, 9, i % 2 ? 38 : 36);
        writer.noteOff(track, at + ticksFor(0.1), 9, i % 2 ? 38 : 36);
    }
    writer.noteOn(track, 0, 1, 48 + shift);
    writer.noteOff(track, ticksFor(1.4), 1, 48 + shift);
    return writer.bytes();
}

double differenceDb(const FloatSound &played, const std::vector<float> &expected)
{
    double difference = 0, reference = 0;
    for (size_t i = 0; i < std::max(played.samples.size(), expected.size()); ++i) {
        const double a = i < played.samples.size() ? played.samples[i] : 0;
        const double b = i < expected.size() ? expected[i] : 0;
        difference += (a - b) * (a - b);
        reference += b * b;
    }
    return difference == 0 ? -std::numeric_limits<double>::infinity() : 10 * std::log10(difference / reference);
}

} // namespace

class PartOptionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString midi_;

    // Runs sorvane-convert on midi with these options into name; the files
    // it made (by name) or none.
    bool convert(const QStringList &options, const QString &name, const QString &midi = {})
    {
        QProcess program;
        program.start(QStringLiteral(SORVANE_CONVERT),
                      options + QStringList{"-q", "-f", "-o", dir_.filePath(name), midi.isEmpty() ? midi_ : midi});
        if (!program.waitForFinished(120000) || program.exitCode() != 0) {
            qWarning().noquote() << program.readAllStandardError();
            return false;
        }
        return true;
    }

    // The stems beside name: its files whose names begin like it, but it.
    QStringList stemsOf(const QString &name) const
    {
        const QString base = QFileInfo(name).completeBaseName();
        return QDir(dir_.path()).entryList({base + " (ch*"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        midi_ = writeFixture(dir_.filePath("looped.mid"), loopedPiece());
    }

    // Strings muted, the flute 6 dB down, the loop twice and faded: the
    // strings make no stem, the flute's stem is the plain one scaled, and
    // the stems still add up to the mix.
    void stemsFollowTheParts()
    {
        const QStringList common{"--stems", "--bits", "32", "--loops", "2", "--fade", "1"};
        QVERIFY(convert(common, "plain.wav"));
        QVERIFY(convert(common + QStringList{"--mute", "2", "--gain", "1=-6"}, "practice.wav"));
        QCOMPARE(stemsOf("plain.wav").size(), 3);
        const QStringList stems = stemsOf("practice.wav");
        QCOMPARE(stems.size(), 2);
        QVERIFY(stems[0].contains("(ch01 ") && stems[1].contains("(ch10 "));

        const FloatSound mix = readFloats(dir_.filePath("practice.wav"));
        const FloatSound flute = readFloats(dir_.filePath(stems[0]));
        const FloatSound drums = readFloats(dir_.filePath(stems[1]));
        QVERIFY(mix.valid && flute.valid && drums.valid);
        QVERIFY(double(mix.frames) / mix.sampleRate > 3.0);
        std::vector<float> sum(mix.samples.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = flute.samples[i] + drums.samples[i];
        QVERIFY(differenceDb(mix, sum) <= -80);

        std::vector<float> scaled = readFloats(dir_.filePath(stemsOf("plain.wav")[0])).samples;
        scaled.resize(flute.samples.size());
        for (float &sample : scaled)
            sample *= float(std::pow(10.0, -6.0 / 20.0));
        QVERIFY2(differenceDb(flute, scaled) <= -80, qPrintable(QString::number(differenceDb(flute, scaled))));
    }

    // A stem is named after the instrument its channel plays: the one chosen.
    void stemsAreNamedAfterTheInstrumentsChosen()
    {
        const QString written = writeFixture(dir_.filePath("violin.mid"), loopedPiece(0, 40, 25));
        QVERIFY(convert({"--stems", "--program", "1=40", "--drum-kit", "25"}, "chosen.wav"));
        QVERIFY(convert({"--stems"}, "written.wav", written));
        QStringList chosen = stemsOf("chosen.wav");
        QStringList names = stemsOf("written.wav");
        QCOMPARE(chosen.size(), 3);
        chosen.replaceInStrings("chosen (", "(");
        names.replaceInStrings("written (", "(");
        QCOMPARE(chosen, names);
        QVERIFY(convert({"--stems"}, "as-written.wav"));
        QVERIFY(chosen != stemsOf("as-written.wav").replaceInStrings("as-written (", "("));
    }

    // A loop-ready file of the piece transposed is byte for byte the one of
    // the piece written in the other key, loop points and all.
    void loopFileOfTheTransposedPiece_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("WAV") << "wav";
        QTest::newRow("FLAC") << "flac";
    }

    void loopFileOfTheTransposedPiece()
    {
        QFETCH(QString, extension);
        const QString upMidi = writeFixture(dir_.filePath("up.mid"), loopedPiece(12));
        QVERIFY(convert({"--loop-file", "--transpose", "12"}, "transposed." + extension));
        QVERIFY(convert({"--loop-file"}, "written." + extension, upMidi));
        const QByteArray transposed = fileBytes(dir_.filePath("transposed." + extension));
        QVERIFY(transposed.size() > 10000);
        QVERIFY(transposed == fileBytes(dir_.filePath("written." + extension)));
    }

    // A batch of the recording list plays every file with the parts, as a
    // single conversion does.
    void batchPlaysTheParts()
    {
        const QString list = writeFixture(dir_.filePath("list.txt"), (midi_ + "\n" + midi_ + "\n").toUtf8());
        const QStringList parts{"--transpose", "-3", "--mute", "10"};
        QProcess program;
        program.start(QStringLiteral(SORVANE_CONVERT), parts + QStringList{"-q", "-f", "--list", list, "-o", dir_.filePath("batch.wav")});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(convert(parts, "single.wav"));
        const WavContents single = readWav(dir_.filePath("single.wav"));
        QVERIFY(single.valid && single.frames() > 44100);
        QVERIFY(convert({}, "as-written.wav"));
        QVERIFY(single.samples != readWav(dir_.filePath("as-written.wav")).samples);
        for (const char *made : {"batch00.wav", "batch01.wav"})
            QVERIFY2(readWav(dir_.filePath(QLatin1String(made))).samples == single.samples, made);
    }

    // A run stopped and given again with --skip-existing skips an input whose
    // files are all there: the stems of the channels heard, and no others.
    void rerunSkipsWhatThePartsMade_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("muted, with the mix") << QStringList{"--mute", "2", "--stems"};
        QTest::newRow("alone, stems only") << QStringList{"--solo", "1", "--stems-only"};
        QTest::newRow("none heard plays") << QStringList{"--solo", "3", "--stems-only"};
    }

    void rerunSkipsWhatThePartsMade()
    {
        QFETCH(QStringList, options);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
        const QString name = QStringLiteral("rerun-%1.wav").arg(tag);
        QVERIFY(convert(options, name));
        const QString report = dir_.filePath(QStringLiteral("rerun-%1.jsonl").arg(tag));
        QProcess again;
        again.start(QStringLiteral(SORVANE_CONVERT),
                    options + QStringList{"-q", "--skip-existing", "--report", report, "-o", dir_.filePath(name), midi_});
        QVERIFY(again.waitForFinished(120000));
        QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
        const QString line = QString::fromUtf8(fileBytes(report));
        QVERIFY2(line.contains(R"("status":"skipped")"), qPrintable(line));
    }

    // A mix in which no channel heard plays is silent, and its warning says
    // why: the parts, not the soundfont.
    void silenceOfThePartsSaysWhy()
    {
        const QString report = dir_.filePath("silent.jsonl");
        QVERIFY(convert({"--solo", "5", "--report", report}, "nothing heard.wav"));
        const QString line = QString::fromUtf8(fileBytes(report));
        QVERIFY2(line.contains(R"("kind":"silent")"), qPrintable(line));
        QVERIFY2(line.contains("ミュート") || line.contains("muted"), qPrintable(line));
        QVERIFY2(!line.contains("SoundFont"), qPrintable(line));
    }

    void reportSaysWhatWasChanged_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("parts");     // the line's member, or none
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("all") << QStringList{"--mute", "2", "--solo", "1,10", "--gain", "10=-3.5", "--program", "1=40",
                                            "--drum-kit", "25", "--transpose", "-2"}
                             << R"("parts":{"drum_kit":25,"gain_db":{"10":-3.5},"muted":[2],"program":{"1":40},"solo":[1,10],"transpose":-2})";
        QTest::newRow("a gain of 0 dB is none") << QStringList{"--gain", "1=0"} << QString();
    }

    void reportSaysWhatWasChanged()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, parts);
        const QString report = dir_.filePath(QStringLiteral("report-%1.jsonl").arg(QTest::currentDataTag()));
        QVERIFY(convert(options + QStringList{"--report", report}, "reported.wav"));
        const QString line = QString::fromUtf8(fileBytes(report));
        QVERIFY(line.contains(R"("status":"made")"));
        if (parts.isEmpty())
            QVERIFY2(!line.contains("parts"), qPrintable(line));
        else
            QVERIFY2(line.contains(parts), qPrintable(line));
    }

    void realTimeMakesTheFastFile()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const QStringList parts{"--transpose", "5", "--solo", "1,10", "--gain", "10=-3", "--drum-kit", "16"};
        QVERIFY(convert(parts, "fast.wav"));
        QVERIFY(convert(parts + QStringList{"--real-time"}, "real-time.wav"));
        const WavContents fast = readWav(dir_.filePath("fast.wav"));
        const WavContents realTime = readWav(dir_.filePath("real-time.wav"));
        QVERIFY(fast.valid && realTime.valid && fast.frames() > 44100);
        QVERIFY(realTime.samples == fast.samples);
        QVERIFY(convert({}, "default.wav"));
        QVERIFY(fast.samples != readWav(dir_.filePath("default.wav")).samples);
    }
};

QTEST_MAIN(PartOptionsTest)
#include "tst_partoptions.moc"
