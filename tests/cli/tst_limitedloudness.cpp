#include "support/FfmpegLoudness.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundMeasures.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"
#include "core/SoundSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using namespace sorvane;

// A loudness target on dynamic music, as sorvane-convert makes it: a piece
// quiet for most of its length with one loud chord reaches -14 LUFS with
// its true peak at or below -1 dBTP, as ffmpeg (a meter of its own)
// measures it, in every format, and the report says how far it was
// limited; a piece that reaches its target without limiting is made as it
// always was, its one gain alone; stems still add up to their limited mix;
// a real-time take is limited as a fast one is.

namespace {

// The sum of the stems less the mix, against the mix, in dB.
double residueDb(const FloatSound &mix, const QList<FloatSound> &stems)
{
    double mixEnergy = 0, residue = 0;
    for (size_t i = 0; i < mix.samples.size(); ++i) {
        double sum = 0;
        for (const FloatSound &stem : stems)
            sum += i < stem.samples.size() ? double(stem.samples[i]) : 0.0;
        mixEnergy += double(mix.samples[i]) * mix.samples[i];
        residue += (sum - mix.samples[i]) * (sum - mix.samples[i]);
    }
    return 10 * std::log10(std::max(residue, 1e-30) / mixEnergy);
}

} // namespace

class LimitedLoudnessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString dynamic_;
    QString even_;

    // Runs sorvane-convert into out with a report; its line, empty when it failed.
    QJsonObject convert(const QString &midi, const QString &out, const QStringList &options)
    {
        const QString report = out + QStringLiteral(".jsonl");
        QFile::remove(report);
        QProcess program;
        program.start(QStringLiteral(SORVANE_CONVERT),
                      options + QStringList{"-q", "-f", "--report", report, "-o", out, midi});
        if (!program.waitForFinished(120000) || program.exitCode() != 0) {
            qWarning().noquote() << program.readAllStandardError();
            return {};
        }
        stderr_ = QString::fromUtf8(program.readAllStandardError());
        return QJsonDocument::fromJson(fileBytes(report).trimmed()).object();
    }
    QString stderr_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        dynamic_ = writeFixture(dir_.filePath("dynamic.mid"), quietWithOneLoudChordMidi());
        even_ = writeFixture(dir_.filePath("even.mid"), denseMusicMidi(3.0, 60));
    }

    void limitedToTarget_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<double>("ceilingDb");     // the true peak the limiter holds
        QTest::newRow("WAV 16") << "wav" << QStringList{} << -1.0;
        QTest::newRow("WAV float") << "wav" << QStringList{"--bits", "32"} << -1.0;
        QTest::newRow("FLAC 24") << "flac" << QStringList{"--bits", "24"} << -1.0;
        // Before encoding: the encoder lifts the peaks it is given.
        QTest::newRow("Ogg Vorbis") << "ogg" << QStringList{} << -2.5;
        QTest::newRow("MP3") << "mp3" << QStringList{} << -2.5;
    }

    void limitedToTarget()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, options);
        QFETCH(double, ceilingDb);
        // What the piece measures as it is, and where its one gain to the
        // target would put its true peak.
        const QString plain = dir_.filePath("plain.wav");
        QVERIFY(!convert(dynamic_, plain, {"--bits", "32"}).isEmpty());
        const FfmpegLoudness asItIs = ffmpegLoudness(plain);
        QVERIFY2(asItIs.measured, qPrintable(asItIs.output));
        const double impliedDb = asItIs.truePeakDb + (-14.0 - asItIs.loudness) - ceilingDb;
        QVERIFY2(impliedDb > 5.0, qPrintable(QString::number(impliedDb)));

        const QString out = dir_.filePath(QStringLiteral("limited %1.%2").arg(QTest::currentDataTag(), extension));
        // Limiting is what was asked: no warning, --strict passes the file.
        const QJsonObject line = convert(dynamic_, out, options + QStringList{"--strict", "--loudness", "-14"});
        QVERIFY(!line.isEmpty());
        const FfmpegLoudness limited = ffmpegLoudness(out);
        QVERIFY2(limited.measured, qPrintable(limited.output));
        QVERIFY2(std::fabs(limited.loudness + 14.0) <= 0.3, qPrintable(QString::number(limited.loudness)));
        // A lossy file too, its encoder's peaks over its input's included.
        QVERIFY2(limited.truePeakDb <= SoundSettings::normalizedPeakDb, qPrintable(QString::number(limited.truePeakDb)));
        // Limited by at least what the one gain would have put over the
        // ceiling, and by the little more that makes up the loudness lost.
        const double limitedDb = line.value("limited_db").toDouble();
        QVERIFY2(limitedDb >= impliedDb - 0.3 && limitedDb <= impliedDb + 3.0,
                 qPrintable(QStringLiteral("%1 dB limited, %2 dB implied").arg(limitedDb).arg(impliedDb)));
        QVERIFY(line.value("warnings").toArray().isEmpty());
        QVERIFY2(std::fabs(line.value("loudness_lufs").toDouble() + 14.0) <= 0.1, qPrintable(QJsonDocument(line).toJson()));
        QVERIFY2(stderr_.contains(QFileInfo(out).fileName()), qPrintable(stderr_));
    }

    // Reached without the limiter: the file is the recording scaled by its
    // one gain, sample for sample, and the report has no limited_db.
    void unlimitedIsItsOneGain()
    {
        const QString plain = dir_.filePath("even plain.wav");
        QVERIFY(!convert(even_, plain, {"--bits", "32"}).isEmpty());
        const QString out = dir_.filePath("even.wav");
        const QJsonObject line = convert(even_, out, {"--bits", "32", "--loudness", "-16"});
        QVERIFY(!line.isEmpty());
        QVERIFY(!line.contains("limited_db"));
        const FloatSound recording = readFloats(plain), made = readFloats(out);
        QVERIFY(recording.valid && made.valid);
        QCOMPARE(made.samples.size(), recording.samples.size());
        const double gain = std::pow(10.0, (-16.0 - loudnessOf(recording)) / 20.0);
        QVERIFY(20 * std::log10(peakOf(recording.samples) * gain) <= SoundSettings::normalizedPeakDb);
        for (size_t i = 0; i < made.samples.size(); ++i)
            QCOMPARE(made.samples[i], float(recording.samples[i] * gain));
    }

    // One limiter for the mix and its stems: they still add up, and no
    // stem peaks over the ceiling.
    void stemsAddUpToTheLimitedMix()
    {
        const QString out = dir_.filePath("stems/song.wav");
        QDir().mkpath(dir_.filePath("stems"));
        const QJsonObject line = convert(dynamic_, out, {"--bits", "32", "--stems", "--loudness", "-14"});
        QVERIFY(line.value("limited_db").toDouble() > 5.0);
        const FloatSound mix = readFloats(out);
        QVERIFY(mix.valid);
        QList<FloatSound> stems;
        for (const QFileInfo &file : QDir(dir_.filePath("stems")).entryInfoList({"song (ch*.wav"})) {
            stems << readFloats(file.filePath());
            QVERIFY(stems.back().valid);
            const FfmpegLoudness stem = ffmpegLoudness(file.filePath());
            QVERIFY2(stem.truePeakDb <= SoundSettings::normalizedPeakDb, qPrintable(QString::number(stem.truePeakDb)));
        }
        QCOMPARE(stems.size(), 3);    // piano, strings, drums
        QVERIFY2(residueDb(mix, stems) <= -80.0, qPrintable(QString::number(residueDb(mix, stems))));
        QVERIFY(std::fabs(ffmpegLoudness(out).loudness + 14.0) <= 0.3);
    }

    void realTimeTakeIsLimited()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        const QString out = dir_.filePath("real time.flac");
        const QJsonObject line = convert(dynamic_, out, {"--real-time", "--loudness", "-14"});
        QVERIFY(line.value("limited_db").toDouble() > 5.0);
        const FfmpegLoudness limited = ffmpegLoudness(out);
        QVERIFY2(std::fabs(limited.loudness + 14.0) <= 0.3, qPrintable(QString::number(limited.loudness)));
        QVERIFY2(limited.truePeakDb <= SoundSettings::normalizedPeakDb, qPrintable(QString::number(limited.truePeakDb)));
    }
};

QTEST_MAIN(LimitedLoudnessTest)
#include "tst_limitedloudness.moc"
