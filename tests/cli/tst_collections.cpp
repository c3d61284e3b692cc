// The command line for collections: re-running a run makes only what is
// missing (--skip-existing), one JSON line per input says how it ended and
// what its take measured (--report), --strict fails a file with a warning,
// and "-" reads MIDI from a pipe or writes the audio into one.
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/WavAnalysis.h"
#include "audiofile/LoudnessMeter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;

namespace {

// A soundfont that lacks the presets of a GM file (its melodic sounds are
// elsewhere): such a file played through it alone is silent.
const QString gsOnlySoundFont = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GS.sf2");

struct Result
{
    int exitStatus = -1;
    QByteArray out;
    QByteArray err;
};

struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        writeFixture(path(name), bytes);
    }

    Result run(const QStringList &arguments, const QByteArray &input = QByteArray()) const
    {
        QProcess process;
        process.setProgram(QStringLiteral(SORVANE_CONVERT));
        process.setArguments(arguments);
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        process.setProcessEnvironment(environment);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        Result result;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitStatus = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The command started, not waited for: for the tests that stop it.
    std::unique_ptr<QProcess> launch(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(SORVANE_CONVERT));
        process->setArguments(arguments);
        process->setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        process->setProcessEnvironment(environment);
        process->start();
        return process;
    }

    // The report's lines, by input.
    QMap<QString, QJsonObject> report(const QString &name, int *lines = nullptr) const
    {
        QMap<QString, QJsonObject> entries;
        const QList<QByteArray> all = fileBytes(path(name)).split('\n');
        int count = 0;
        for (const QByteArray &line : all) {
            if (line.isEmpty())
                continue;
            ++count;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            entries.insert(entry.value(QStringLiteral("input")).toString(), entry);
        }
        if (lines)
            *lines = count;
        return entries;
    }
};

QStringList warningKinds(const QJsonObject &entry)
{
    QStringList kinds;
    for (const QJsonValue &warning : entry.value(QStringLiteral("warnings")).toArray())
        kinds << warning.toObject().value(QStringLiteral("kind")).toString();
    return kinds;
}

// Nine distortion guitars hammering a chord: well past full scale.
QByteArray clippingMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 9; ++channel) {
        writer.program(track, 0, channel, 30);
        for (int note : {36, 40, 43, 48})
            writer.noteOn(track, 0, channel, note, 127);
    }
    writer.noteOff(track, ticksFor(1.0), 0, 36);
    return writer.bytes();
}

// Forty notes at once, on four channels: more than sixteen voices hold.
QByteArray crowdedMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int i = 0; i < 40; ++i) {
        writer.noteOn(track, ticksFor(0.05), i % 4, 40 + i, 90);
        writer.noteOff(track, ticksFor(0.5), i % 4, 40 + i);
    }
    return writer.bytes();
}

// A note, then 40 s of nothing before the End of Track.
QByteArray lateEndMidi()
{
    const QByteArray track = TrackBytes()
                                 .at(0, {0xC0, 73})
                                 .at(0, {0x90, 69, 100})
                                 .at(quint32(ticksFor(0.5)), {0x80, 69, 0})
                                 .end(quint32(ticksFor(40.0)))
                                 .chunk();
    return midiHeader(0, 1, 480) + track;
}

enum class Fixture { Plain, Clipping, Silent, Crowded, LateEnd, Missing, OtherPreset, Damaged };

// A note of a sound no soundfont here has (bank 5, program 30): the
// synthesiser plays bank 0's instead.
QByteArray otherPresetMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.raw(track, 0, bytesOf({0xB0, 0, 5}));
    writer.program(track, 0, 0, 30);
    writer.noteOn(track, 0, 0, 60, 100);
    writer.noteOff(track, ticksFor(0.6), 0, 60);
    return writer.bytes();
}

// A file whose one track is cut short, as a download that broke off.
QByteArray damagedMidi()
{
    const QByteArray whole = melodyMidi(3.0);
    return whole.left(whole.size() - 10);
}

// The MIDI file of a fixture that has one.
QByteArray midiOf(Fixture fixture)
{
    switch (fixture) {
    case Fixture::Plain:
    case Fixture::Silent:
        return singleNoteMidi(69, 1.0);
    case Fixture::Clipping:
        return clippingMidi();
    case Fixture::Crowded:
        return crowdedMidi();
    case Fixture::LateEnd:
        return lateEndMidi();
    case Fixture::OtherPreset:
        return otherPresetMidi();
    case Fixture::Damaged:
        return damagedMidi();
    case Fixture::Missing:
        break;
    }
    return {};
}

// The report's one missing preset is bank 5 program 30, played by bank 0
// program 30.
bool bank5Program30PlayedBy0And30(const QJsonObject &entry)
{
    const QJsonArray missing = entry.value("missing_presets").toArray();
    if (missing.size() != 1)
        return false;
    const QJsonObject preset = missing.first().toObject();
    const QJsonObject played = preset.value("played_instead").toObject();
    return preset.value("bank").toInt() == 5 && preset.value("program").toInt() == 30
           && played.value("bank").toInt() == 0 && played.value("program").toInt() == 30;
}

// What became of an earlier run's files before the next.
enum class Left { AsMade, StemPartial };

struct Stamp
{
    ino_t inode = 0;
    qint64 modified = 0;
    bool operator==(const Stamp &other) const { return inode == other.inode && modified == other.modified; }
};

Stamp stampOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

} // namespace

Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(Left)

namespace {

// The files of the rig's folder, sorted, but those named.
QStringList filesIn(const QString &folder, const QStringList &but)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : but)
        files.removeAll(name);
    files.sort();
    return files;
}

QStringList outputsOf(const QJsonObject &entry)
{
    QStringList outputs;
    for (const QJsonValue &output : entry.value(QStringLiteral("outputs")).toArray())
        outputs << output.toString();
    return outputs;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class CollectionsTest : public QObject
{
    Q_OBJECT

private slots:
    // An output already there is done, whatever it holds; a partial take or
    // a hidden temporary beside the name is not, and stays as it was.
    void skipsWhatIsThere_data()
    {
        QTest::addColumn<QString>("before");     // the file in the folder before the run; empty: none
        QTest::addColumn<bool>("skipped");
        QTest::newRow("finished") << "song.wav" << true;
        QTest::newRow("partial") << "song (途中まで).wav" << false;
        QTest::newRow("a killed conversion's temporary") << ".sorvane-take-AbC123.wav" << false;
        QTest::newRow("missing") << QString() << false;
    }

    void skipsWhatIsThere()
    {
        QFETCH(QString, before);
        QFETCH(bool, skipped);
        Rig rig;
        rig.write("song.mid", singleNoteMidi(69, 0.5));
        const QByteArray earlier = "made by an earlier run";
        if (!before.isEmpty())
            rig.write(before, earlier);

        const Result result = rig.run({"-q", "--skip-existing", "--report", "report.jsonl", "song.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        const QJsonObject entry = rig.report("report.jsonl").value("song.mid");
        QCOMPARE(entry.value("status").toString(), skipped ? QString("skipped") : QString("made"));
        if (skipped) {
            QCOMPARE(fileBytes(rig.path("song.wav")), earlier);
        } else {
            QVERIFY(readWav(rig.path("song.wav")).valid);
            if (!before.isEmpty())
                QCOMPARE(fileBytes(rig.path(before)), earlier);
        }
    }

    // With stems an input is done when all its files are there: the mix
    // (unless --stems-only) and a complete stem of each channel that plays;
    // a file that plays no note has the mix alone. An input not done is
    // made, and then a mix there is the user's file, replaced only with -f.
    void skipsTakesWithStems_data()
    {
        QTest::addColumn<QStringList>("earlier");      // the options of the run before
        QTest::addColumn<Left>("left");
        QTest::addColumn<QStringList>("again");        // with --skip-existing
        QTest::addColumn<bool>("notes");               // the MIDI file plays some
        QTest::addColumn<QString>("status");

        QTest::newRow("stems only, made") << QStringList{"--stems-only"} << Left::AsMade << QStringList{"--stems-only"}
                                          << true << "skipped";
        QTest::newRow("stems beside the mix, made") << QStringList{"--stems"} << Left::AsMade << QStringList{"--stems"}
                                                    << true << "skipped";
        QTest::newRow("stems only of a file without notes: its mix")
            << QStringList{"--stems-only"} << Left::AsMade << QStringList{"--stems-only"} << false << "skipped";
        QTest::newRow("stems only, the stem a partial one")
            << QStringList{"--stems-only"} << Left::StemPartial << QStringList{"--stems-only"} << true << "made";
        QTest::newRow("stems only beside a mix made without")
            << QStringList() << Left::AsMade << QStringList{"--stems-only"} << true << "made";
        QTest::newRow("stems beside a mix made without: not replaced")
            << QStringList() << Left::AsMade << QStringList{"--stems"} << true << "failed";
        QTest::newRow("stems beside a mix made without, -f")
            << QStringList() << Left::AsMade << QStringList{"--stems", "-f"} << true << "made";
    }

    void skipsTakesWithStems()
    {
        QFETCH(QStringList, earlier);
        QFETCH(Left, left);
        QFETCH(QStringList, again);
        QFETCH(bool, notes);
        QFETCH(QString, status);
        Rig rig;
        rig.write("song.mid", notes ? singleNoteMidi(69, 0.5) : silentMidi());
        const Result first = rig.run(QStringList{"-q"} + earlier + QStringList{"song.mid"});
        QVERIFY2(first.exitStatus == 0, first.err.constData());
        QStringList before = filesIn(rig.dir.path(), {"song.mid"});
        if (left == Left::StemPartial) {
            const QString stem = before.last();
            QVERIFY2(stem.startsWith("song (ch01 "), qPrintable(stem));
            const QString partial = stem.chopped(4) + " (途中まで).wav";
            QVERIFY(QFile::rename(rig.path(stem), rig.path(partial)));
            before = filesIn(rig.dir.path(), {"song.mid"});
        }
        QMap<QString, Stamp> stamps;
        for (const QString &name : before)
            stamps.insert(name, stampOf(rig.path(name)));

        const Result result = rig.run(QStringList{"-q", "--skip-existing", "--report", "report.jsonl"} + again
                                      + QStringList{"song.mid"});
        QCOMPARE(result.exitStatus, status == QLatin1String("failed") ? 1 : 0);
        const QJsonObject entry = rig.report("report.jsonl").value("song.mid");
        QCOMPARE(entry.value("status").toString(), status);
        const QStringList after = filesIn(rig.dir.path(), {"song.mid", "report.jsonl"});
        if (status == QLatin1String("skipped"))
            QCOMPARE(sorted(outputsOf(entry)), before);
        if (status != QLatin1String("made"))
            QCOMPARE(after, before);
        for (const QString &name : before)
            if (status != QLatin1String("made") || !again.contains("-f"))
                QVERIFY2(stampOf(rig.path(name)) == stamps.value(name), qPrintable(name));
        if (status == QLatin1String("made")) {
            for (const QString &output : outputsOf(entry))
                QVERIFY2(readWav(rig.path(output)).valid, qPrintable(output));
            QVERIFY2(after.filter(QRegularExpression("^song \\(ch01 [^()]*\\)\\.wav$")).size() == 1,
                     qPrintable(after.join(" | ")));
        }
    }

    // A run with a failure, run again once the failure is mended, makes the
    // missing file only: what the first made is not touched, and between
    // the two reports every input was made exactly once.
    void aRerunMakesOnlyWhatIsMissing()
    {
        Rig rig;
        rig.write("a.mid", singleNoteMidi(60, 0.5));
        rig.write("c.mid", singleNoteMidi(64, 0.5));
        const QStringList arguments{"-q", "-j", "1", "--skip-existing", "--report", "report.jsonl",
                                    "-o", "out/", "a.mid", "b.mid", "c.mid"};
        const Result first = rig.run(arguments);
        QCOMPARE(first.exitStatus, 1);
        const Stamp a = stampOf(rig.path("out/a.wav"));
        const Stamp c = stampOf(rig.path("out/c.wav"));
        QVERIFY(a.inode != 0 && c.inode != 0);
        QVERIFY(!QFile::exists(rig.path("out/b.wav")));

        rig.write("b.mid", singleNoteMidi(62, 0.5));
        const Result second = rig.run(arguments);
        QVERIFY2(second.exitStatus == 0, second.err.constData());
        QVERIFY(stampOf(rig.path("out/a.wav")) == a);
        QVERIFY(stampOf(rig.path("out/c.wav")) == c);
        QVERIFY(readWav(rig.path("out/b.wav")).valid);

        QMap<QString, int> made;
        for (const QByteArray &line : fileBytes(rig.path("report.jsonl")).split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("status").toString() == QLatin1String("made"))
                made[entry.value("input").toString()] += 1;
        }
        QCOMPARE(made, (QMap<QString, int>{{"a.mid", 1}, {"b.mid", 1}, {"c.mid", 1}}));
    }

    // One line per outcome and per warning, as JSON; the same warnings on
    // the standard error; --strict fails a file with any of them.
    void reportsEachInput_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("said");           // on stderr

        QTest::newRow("made") << Fixture::Plain << QStringList() << "made" << QStringList() << "";
        QTest::newRow("failed") << Fixture::Missing << QStringList() << "failed" << QStringList() << "in.mid";
        QTest::newRow("clipping") << Fixture::Clipping << QStringList() << "made" << QStringList{"clipped"}
                                  << "割れています";
        QTest::newRow("clipping, in real time") << Fixture::Clipping << QStringList{"--real-time"} << "made"
                                                << QStringList{"clipped"} << "割れています";
        QTest::newRow("clipping, normalised") << Fixture::Clipping << QStringList{"--normalize"} << "made"
                                              << QStringList() << "";
        QTest::newRow("silent: a soundfont without the file's presets")
            << Fixture::Silent << QStringList{"--soundfont", gsOnlySoundFont} << "made"
            << QStringList{"missing-presets", "silent"} << "無音";
        QTest::newRow("voices stolen") << Fixture::Crowded << QStringList{"--polyphony", "16"} << "made"
                                       << QStringList{"voices"} << "最大同時発音数";
        QTest::newRow("an End of Track not followed") << Fixture::LateEnd << QStringList() << "made"
                                                      << QStringList{"end-of-track"} << "トラックの終わり";
        QTest::newRow("strict, no warning") << Fixture::Plain << QStringList{"--strict"} << "made"
                                            << QStringList() << "";
        QTest::newRow("strict, clipping") << Fixture::Clipping << QStringList{"--strict"} << "failed"
                                          << QStringList{"clipped"} << "--strict";
        QTest::newRow("strict, voices stolen") << Fixture::Crowded << QStringList{"--strict", "--polyphony", "16"}
                                               << "failed" << QStringList{"voices"} << "--strict";
        QTest::newRow("a preset played by another") << Fixture::OtherPreset << QStringList() << "made"
                                                    << QStringList{"missing-presets"} << "バンク 5 プログラム 30";
        QTest::newRow("strict, a preset played by another") << Fixture::OtherPreset << QStringList{"--strict"}
                                                            << "failed" << QStringList{"missing-presets"} << "--strict";
        QTest::newRow("a fade longer than the music") << Fixture::Plain << QStringList{"--fade", "30"} << "made"
                                                      << QStringList{"fade-too-long"} << "フェードアウト 30.0 秒";
        QTest::newRow("strict, a fade longer than the music") << Fixture::Plain << QStringList{"--strict", "--fade", "30"}
                                                              << "failed" << QStringList{"fade-too-long"} << "--strict";
        QTest::newRow("a damaged file") << Fixture::Damaged << QStringList() << "made" << QStringList{"damaged"}
                                        << "壊れています";
        QTest::newRow("strict, a damaged file") << Fixture::Damaged << QStringList{"--strict"} << "failed"
                                                << QStringList{"damaged"} << "--strict";
    }

    void reportsEachInput()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QStringList, options);
        QFETCH(QString, status);
        QFETCH(QStringList, warnings);
        QFETCH(QString, said);
        if (fixture == Fixture::Silent && !QFile::exists(gsOnlySoundFont))
            QSKIP("FluidR3_GS.sf2 is not installed (fluid-soundfont-gs)");
        Rig rig;
        if (fixture != Fixture::Missing)
            rig.write("in.mid", midiOf(fixture));
        // A line left by an earlier run stays: the report is appended to.
        rig.write("report.jsonl", "{\"input\":\"earlier.mid\",\"status\":\"made\"}\n");

        const Result result = rig.run(QStringList{"-q", "--report", "report.jsonl"} + options + QStringList{"in.mid"});
        QCOMPARE(result.exitStatus, status == QLatin1String("made") ? 0 : 1);
        const QString err = QString::fromUtf8(result.err);
        QVERIFY2(err.contains(said), qPrintable(err));
        if (said.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));

        int lines = 0;
        const QMap<QString, QJsonObject> report = rig.report("report.jsonl", &lines);
        QCOMPARE(lines, 2);
        QVERIFY(report.contains("earlier.mid"));
        const QJsonObject entry = report.value("in.mid");
        QCOMPARE(entry.value("status").toString(), status);
        QCOMPARE(entry.value("outputs").toArray(), QJsonArray{"in.wav"});
        QCOMPARE(warningKinds(entry), warnings);
        QVERIFY(entry.value("missing_presets").isArray());
        QCOMPARE(QFile::exists(rig.path("in.wav")), fixture != Fixture::Missing);
        if (fixture == Fixture::Missing) {
            QVERIFY(entry.value("error").toString().contains("in.mid"));
            QVERIFY(entry.value("notes").isNull() && entry.value("peak_dbfs").isNull());
            return;
        }
        QCOMPARE(entry.value("error").isNull(), status == QLatin1String("made"));
        QVERIFY(entry.value("notes").toInt() > 0);
        QCOMPARE(entry.value("channels").toArray().first().toInt(), 1);
        QVERIFY(entry.value("seconds").toDouble() >= 0.5);
        if (fixture == Fixture::Silent) {
            QVERIFY(entry.value("loudness_lufs").isNull() || entry.value("loudness_lufs").toDouble() < -70);
            return;
        }
        // Faded all along, the file is all but silent.
        if (options.contains("--fade")) {
            QVERIFY(entry.value("peak_dbfs").toDouble() < -40);
            return;
        }
        const double peak = entry.value("peak_dbfs").toDouble(1000);
        const double loudness = entry.value("loudness_lufs").toDouble(1000);
        QVERIFY2(peak > -40 && loudness > -60 && loudness < peak, qPrintable(QString("%1 %2").arg(peak).arg(loudness)));
        if (options.contains("--normalize"))
            QVERIFY(qAbs(peak - -1.0) < 0.01 && entry.value("clipped_samples").toInt() == 0);
        // A 16-bit file holds its clipped samples at full scale.
        if (fixture == Fixture::Clipping && !options.contains("--normalize"))
            QVERIFY(peak == 0 && entry.value("clipped_samples").toInt() > 0);
        if (fixture == Fixture::Crowded)
            QVERIFY(entry.value("notes_beyond_polyphony").toInt() > 0);
        if (fixture == Fixture::OtherPreset)
            QVERIFY2(bank5Program30PlayedBy0And30(entry), qPrintable(QJsonDocument(entry).toJson()));
        // Every warning the report names is on the standard error too.
        for (const QJsonValue &warning : entry.value("warnings").toArray())
            QVERIFY2(err.contains(warning.toObject().value("message").toString()), qPrintable(err));
    }

    // The report's figures are those of the file as written, whatever gain
    // it was given: its peak and loudness measured again on the decoded file.
    void figuresAreTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<double>("peakTolerance");     // dB
        for (const char *name : {"out.wav", "out.flac", "out.ogg", "out.opus", "out.mp3"}) {
            QTest::addRow("%s", name) << name << QStringList() << 0.1;
            QTest::addRow("%s, --normalize", name) << name << QStringList{"--normalize"} << 0.1;
            QTest::addRow("%s, --loudness -23", name) << name << QStringList{"--loudness", "-23"} << 0.1;
        }
        QTest::newRow("24-bit, --loudness -14") << "out.wav" << QStringList{"--bits", "24", "--loudness", "-14"} << 0.1;
    }

    void figuresAreTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(double, peakTolerance);
        Rig rig;
        rig.write("in.mid", denseMusicMidi(2.0, 70));
        const Result result = rig.run(QStringList{"-q", "--report", "report.jsonl", "-o", name} + options
                                      + QStringList{"in.mid"});
        QVERIFY2(result.exitStatus == 0, result.err.constData());
        const QJsonObject entry = rig.report("report.jsonl").value("in.mid");
        const FloatSound sound = readFloats(rig.path(name));
        QVERIFY(sound.valid);
        LoudnessMeter meter(sound.channels, sound.sampleRate);
        meter.add(sound.samples.data(), size_t(sound.frames));
        float peak = 0;
        for (float sample : sound.samples)
            peak = std::max(peak, std::fabs(sample));
        const double peakDb = 20 * std::log10(double(peak));
        const QString figures = QStringLiteral("report %1 dBFS %2 LUFS, file %3 dBFS %4 LUFS")
                                    .arg(entry.value("peak_dbfs").toDouble())
                                    .arg(entry.value("loudness_lufs").toDouble())
                                    .arg(peakDb)
                                    .arg(meter.integratedLoudness());
        QVERIFY2(std::fabs(entry.value("loudness_lufs").toDouble() - meter.integratedLoudness()) < 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(entry.value("peak_dbfs").toDouble() - peakDb) < peakTolerance, qPrintable(figures));
        if (options.contains("--loudness"))
            QVERIFY2(std::fabs(meter.integratedLoudness() - options.last().toDouble()) < 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(entry.value("file_seconds").toDouble() - double(sound.frames) / sound.sampleRate) < 0.05,
                 qPrintable(QString::number(entry.value("file_seconds").toDouble())));
    }

    // A run killed outright at some moment leaves a report that is the
    // truth: no line says made of a file that is not there, no file has two;
    // every file under its final name has its line, but for one named in the
    // very instant of the kill (between the rename and the write that
    // follows it, so at most one a take under way); and a rerun with
    // --skip-existing makes exactly the rest.
    void aKilledRunLeavesATrueReport_data()
    {
        QTest::addColumn<int>("linesBeforeTheKill");
        QTest::newRow("as the first file is made") << 1;
        QTest::newRow("a third of the way") << 8;
        QTest::newRow("most of the way") << 18;
    }

    void aKilledRunLeavesATrueReport()
    {
        QFETCH(int, linesBeforeTheKill);
        Rig rig;
        constexpr int files = 24;
        QStringList inputs;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("in%1.mid").arg(i, 2, 10, QLatin1Char('0'));
            rig.write(name, singleNoteMidi(60 + i, 0.2 + 0.05 * (i % 5)));
            inputs << name;
        }
        const QStringList arguments = QStringList{"-q", "-j", "4", "--report", "report.jsonl", "-o", "out/"} + inputs;
        QDir(rig.dir.path()).mkdir("out");
        const std::unique_ptr<QProcess> run = rig.launch(arguments);
        QProcess &killed = *run;
        QVERIFY(killed.waitForStarted());
        const auto lines = [&] { return int(fileBytes(rig.path("report.jsonl")).count('\n')); };
        QVERIFY(QTest::qWaitFor([&] { return lines() >= linesBeforeTheKill || killed.state() == QProcess::NotRunning; },
                                120000));
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.waitForFinished(30000);

        // What the killed run left, against its report.
        const auto made = [&](const QByteArray &report) {
            QStringList outputs;
            for (const QByteArray &line : report.split('\n')) {
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (entry.value("status").toString() == QLatin1String("made"))
                    outputs << QFileInfo(entry.value("outputs").toArray().first().toString()).fileName();
            }
            outputs.sort();
            return outputs;
        };
        const QStringList there = QDir(rig.path("out")).entryList({"*.wav"}, QDir::Files, QDir::Name);
        const QByteArray firstReport = fileBytes(rig.path("report.jsonl"));
        const QStringList madeLines = made(firstReport);
        const QString said = madeLines.join(' ') + " | " + there.join(' ');
        QVERIFY2(QSet<QString>(madeLines.begin(), madeLines.end()).size() == madeLines.size(), qPrintable(said));
        for (const QString &name : madeLines)
            QVERIFY2(there.contains(name), qPrintable(said));
        QVERIFY2(there.size() - madeLines.size() <= 4, qPrintable(said));      // -j 4

        const Result rerun = rig.run(QStringList{"--skip-existing"} + arguments);
        QVERIFY2(rerun.exitStatus == 0, rerun.err.constData());
        const QByteArray secondReport = fileBytes(rig.path("report.jsonl")).mid(firstReport.size());
        QStringList all = QDir(rig.path("out")).entryList({"*.wav"}, QDir::Files, QDir::Name);
        QCOMPARE(all.size(), files);
        QStringList rest;
        for (const QString &name : all)
            if (!there.contains(name))
                rest << name;
        QCOMPARE(made(secondReport), rest);
        QCOMPARE(int(secondReport.count("\"status\":\"skipped\"")), int(there.size()));
        // What the killed run left beside the files, the rerun removed.
        const QStringList left = QDir(rig.path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QVERIFY2(left == all, qPrintable(left.join(' ') + "\n" + QString::fromUtf8(rerun.err)));
    }

    // A take in real time stopped by a signal keeps what it recorded under
    // its name, and the report says it is partial: the rerun with
    // --skip-existing makes it again rather than counting it as done.
    void aStoppedRealTimeTakeIsPartial()
    {
        Rig rig;
        rig.write("long.mid", melodyMidi(20));
        const QStringList arguments{"-q", "--real-time", "--skip-existing", "--report", "report.jsonl", "long.mid"};
        const std::unique_ptr<QProcess> run = rig.launch(arguments);
        QProcess &stopped = *run;
        QVERIFY(stopped.waitForStarted());
        // Stopped once it has recorded something.
        QVERIFY(QTest::qWaitFor([&] {
            return QDir(rig.dir.path()).entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden).size() > 0
                   && QDir(rig.dir.path()).entryInfoList({".sorvane-take-*"}, QDir::Files | QDir::Hidden).first().size() > 100000;
        }, 30000));
        stopped.terminate();
        QVERIFY(stopped.waitForFinished(30000));
        QCOMPARE(stopped.exitCode(), 128 + SIGTERM);
        const QJsonObject first = rig.report("report.jsonl").value("long.mid");
        QCOMPARE(first.value("status").toString(), QStringLiteral("partial"));
        QCOMPARE(first.value("outputs").toArray(), QJsonArray{"long.wav"});
        QVERIFY(first.value("file_seconds").toDouble() > 0.5 && first.value("file_seconds").toDouble() < 19);
        QVERIFY(QFile::exists(rig.path("long.wav")));

        // Made again, in full (fast this time: the same file).
        const Result rerun = rig.run(QStringList{"-q", "--skip-existing", "--report", "report.jsonl", "long.mid"});
        QVERIFY2(rerun.exitStatus == 0, rerun.err.constData());
        // Said, naming the file and the report.
        QVERIFY2(rerun.err.contains("long.wav") && rerun.err.contains("report.jsonl"), rerun.err.constData());
        const QJsonObject second = rig.report("report.jsonl").value("long.mid");
        QCOMPARE(second.value("status").toString(), QStringLiteral("made"));
        QVERIFY(second.value("file_seconds").toDouble() > 19);
    }

    // A name that is not UTF-8 is written so that its bytes can be had
    // back, and a rerun with --skip-existing knows the file by them.
    void namesThatAreNotUtf8()
    {
        Rig rig;
        // Latin-1 é, a backslash, then 曲: the bytes reach the program
        // through the shell, as a user's would.
        const QByteArray midi = rig.dir.path().toUtf8() + "/caf\xe9 \\ \xe6\x9b\xb2.mid";
        const int fd = ::open(midi.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes = singleNoteMidi(69, 0.3);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        const auto convert = [&](const QStringList &options) {
            QProcess process;
            process.setWorkingDirectory(rig.dir.path());
            process.start(QStringLiteral("/bin/sh"),
                          QStringList{"-c", "exec \"$0\" -q --report report.jsonl \"$@\" \"$(printf 'caf\\351 \\\\ \\346\\233\\262.mid')\"",
                                      QStringLiteral(SORVANE_CONVERT)} + options);
            process.waitForFinished(60000);
            return process.exitCode();
        };
        QCOMPARE(convert({}), 0);
        const QJsonObject entry = QJsonDocument::fromJson(fileBytes(rig.path("report.jsonl"))).object();
        QCOMPARE(entry.value("escaped_names").toBool(), true);
        QCOMPARE(entry.value("input").toString(), QStringLiteral("caf\\xe9 \\\\ 曲.mid"));
        QCOMPARE(entry.value("outputs").toArray().first().toString(), QStringLiteral("caf\\xe9 \\\\ 曲.wav"));
        // Said to be partial by a line of its own: made again, not skipped.
        QJsonObject partial = entry;
        partial.insert("status", "partial");
        QFile report(rig.path("report.jsonl"));
        QVERIFY(report.open(QIODevice::Append));
        report.write(QJsonDocument(partial).toJson(QJsonDocument::Compact) + '\n');
        report.close();
        QCOMPARE(convert({"--skip-existing"}), 0);
        const QList<QByteArray> lines = fileBytes(rig.path("report.jsonl")).trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("status").toString(), QStringLiteral("made"));
    }

    // With stems the report lists the files saved, the main one first, and
    // the warnings and --strict name that one: with --stems-only the mix's
    // name is no file.
    void reportsTheFilesSaved_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("withMix");
        QTest::newRow("--stems") << QStringList{"--stems"} << true;
        QTest::newRow("--stems-only") << QStringList{"--stems-only"} << false;
    }

    void reportsTheFilesSaved()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, withMix);
        Rig rig;
        rig.write("in.mid", clippingMidi());
        const Result result = rig.run(QStringList{"-q", "--strict", "--report", "report.jsonl"} + options
                                      + QStringList{"in.mid"});
        QCOMPARE(result.exitStatus, 1);
        const QJsonObject entry = rig.report("report.jsonl").value("in.mid");
        const QStringList outputs = outputsOf(entry);
        const QStringList made = filesIn(rig.dir.path(), {"in.mid", "report.jsonl"});
        QCOMPARE(made.size(), withMix ? 10 : 9);       // nine channels play
        QCOMPARE(sorted(outputs), made);
        const QString main = outputs.first();
        QCOMPARE(main == QLatin1String("in.wav"), withMix);
        QVERIFY2(withMix || main.startsWith("in (ch01 "), qPrintable(main));

        QCOMPARE(entry.value("status").toString(), QString("failed"));
        QCOMPARE(warningKinds(entry), QStringList{"clipped"});
        const QString warning = entry.value("warnings").toArray().first().toObject().value("message").toString();
        const QString error = entry.value("error").toString();
        QVERIFY2(warning.contains(main) && error.contains(main) && error.contains("--strict"),
                 qPrintable(warning + " / " + error));
        const QString err = QString::fromUtf8(result.err);
        QVERIFY2(err.contains(warning) && err.contains(error), qPrintable(err));
        if (!withMix)
            QVERIFY2(!err.contains("in.wav"), qPrintable(err));
    }

    // "-" in, "-o -" out: the very file -o FILE makes, and nothing else, on
    // the standard output; libsndfile and sox read it from there.
    void convertsThroughPipes_data()
    {
        QTest::addColumn<QStringList>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("wav") << QStringList() << "wav";
        QTest::newRow("flac, 24 bits") << QStringList{"--format", "flac", "--bits", "24"} << "flac";
        QTest::newRow("ogg") << QStringList{"--format", "ogg"} << "ogg";
    }

    void convertsThroughPipes()
    {
        QFETCH(QStringList, format);
        QFETCH(QString, extension);
        Rig rig;
        const QByteArray midi = melodyMidi(1.2);
        rig.write("song.mid", midi);
        const Result piped = rig.run(QStringList{"-q", "--report", "report.jsonl"} + format + QStringList{"-o", "-", "-"},
                                     midi);
        QVERIFY2(piped.exitStatus == 0, piped.err.constData());
        QVERIFY2(piped.err.isEmpty(), piped.err.constData());
        const Result named = rig.run(QStringList{"-q"} + format + QStringList{"-o", "song." + extension, "song.mid"});
        QVERIFY2(named.exitStatus == 0, named.err.constData());
        if (extension == QLatin1String("ogg")) {
            // Vorbis streams carry a random serial number: the same sound, not the same bytes.
            QVERIFY(piped.out.startsWith("OggS"));
        } else {
            QCOMPARE(piped.out, fileBytes(rig.path("song." + extension)));
        }
        rig.write("piped." + extension, piped.out);
        const WavContents contents = readWav(rig.path("piped." + extension));
        QVERIFY2(contents.valid, qPrintable(contents.error));
        QVERIFY(contents.seconds() > 1.12);

        if (QStandardPaths::findExecutable("sox").isEmpty())
            QSKIP("sox is not installed");
        QProcess sox;
        sox.start("sox", {"-t", extension, "-", "-n", "stat"});
        sox.write(piped.out);
        sox.closeWriteChannel();
        QVERIFY(sox.waitForFinished(60000));
        const QByteArray soxSays = sox.readAllStandardError();
        QVERIFY2(sox.exitCode() == 0 && soxSays.contains("Length (seconds)"), soxSays.constData());

        const QJsonObject entry = rig.report("report.jsonl").value("-");
        QCOMPARE(entry.value("status").toString(), QString("made"));
        QCOMPARE(entry.value("outputs").toArray(), QJsonArray{"-"});
    }

    // A pipe that brings no MIDI file fails with the cause on stderr and
    // writes nothing to the standard output; wrong uses of "-" are refused.
    void refusesWhatPipesCannotDo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("not a MIDI file") << QStringList{"-o", "-", "-"} << QByteArray("RIFF, not MIDI") << 1;
        QTest::newRow("nothing") << QStringList{"-o", "-", "-"} << QByteArray() << 1;
        QTest::newRow("standard input twice") << QStringList{"-o", "out/", "-", "-"} << QByteArray() << 2;
        QTest::newRow("standard input without -o") << QStringList{"-"} << QByteArray() << 2;
        QTest::newRow("a list into standard output") << QStringList{"--list", "list.txt", "-o", "-"}
                                                     << QByteArray() << 2;
        QTest::newRow("two inputs into standard output") << QStringList{"-o", "-", "a.mid", "b.mid"}
                                                         << QByteArray() << 2;
        QTest::newRow("stems into standard output") << QStringList{"--stems", "-o", "-", "-"}
                                                    << QByteArray() << 2;
        QTest::newRow("stems only into standard output") << QStringList{"--stems-only", "-o", "-", "a.mid"}
                                                         << QByteArray() << 2;
    }

    void refusesWhatPipesCannotDo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitStatus);
        Rig rig;
        const Result result = rig.run(arguments, input);
        QCOMPARE(result.exitStatus, exitStatus);
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CollectionsTest)
#include "tst_collections.moc"
