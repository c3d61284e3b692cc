// The warnings of a made take from its music and what it measured: each
// alone, none for a take that did not measure, in one order when several;
// and the measures of a normalised take are those of its scaled sound.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "take/TakeWarnings.h"
#include "wav/LoudnessMeter.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

Music musicOf(const QByteArray &bytes)
{
    return Music{"song.mid", std::make_shared<const MidiSequence>(parseMidi(bytes)), {}, {}};
}

SoundMeasures measured(double peakDb, int64_t clipped = 0, int64_t stolen = 0, QStringList missing = {})
{
    return SoundMeasures{true, peakDb - 10, peakDb, clipped, stolen, missing};
}

QStringList kindsOf(const QList<TakeWarning> &warnings)
{
    QStringList kinds;
    for (const TakeWarning &warning : warnings)
        kinds << warningKey(warning.kind);
    return kinds;
}

} // namespace

Q_DECLARE_METATYPE(SoundMeasures)

class TakeWarningsTest : public QObject
{
    Q_OBJECT

private slots:
    void warns_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<SoundMeasures>("measures");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("named");     // in every message

        const QByteArray note = singleNoteMidi(69, 0.5);
        const QByteArray lateEnd = midiHeader(0, 1, 480)
                                   + TrackBytes()
                                         .at(0, {0x90, 69, 100})
                                         .at(quint32(ticksFor(0.5)), {0x80, 69, 0})
                                         .end(quint32(ticksFor(40.0)))
                                         .chunk();
        QTest::newRow("a plain take") << note << measured(-12) << QStringList() << "";
        QTest::newRow("silent") << note << measured(minusInfinity) << QStringList{"silent"} << "out.wav";
        QTest::newRow("quieter than 16 bits hold") << note << measured(-100) << QStringList{"silent"} << "song.mid";
        QTest::newRow("silent, and nothing to play") << silentMidi() << measured(minusInfinity) << QStringList() << "";
        QTest::newRow("not measured") << note << SoundMeasures{} << QStringList() << "";
        QTest::newRow("clipped") << note << measured(2.5, 40) << QStringList{"clipped"} << "out.wav";
        QTest::newRow("voices") << note << measured(-12, 0, 7) << QStringList{"voices"} << "song.mid";
        QTest::newRow("an End of Track not followed") << lateEnd << measured(-12) << QStringList{"end-of-track"}
                                                      << "song.mid";
        QTest::newRow("presets the soundfont lacks") << note << measured(-12, 0, 0, {"0:73 Flute"})
                                                     << QStringList{"missing-presets"} << "0:73 Flute";
        QTest::newRow("all at once, in order") << lateEnd << measured(3, 1, 2, {"128:0"})
                                               << QStringList{"clipped", "voices", "end-of-track", "missing-presets"}
                                               << "";
    }

    void warns()
    {
        QFETCH(QByteArray, midi);
        QFETCH(SoundMeasures, measures);
        QFETCH(QStringList, kinds);
        QFETCH(QString, named);
        const QList<TakeWarning> warnings = takeWarnings(musicOf(midi), "out.wav", measures, 256);
        QCOMPARE(kindsOf(warnings), kinds);
        for (const TakeWarning &warning : warnings)
            QVERIFY2(warning.message.contains(named), qPrintable(warning.message));
    }

    // A clipped take, normalised: its file peaks at the normalised level,
    // clips nothing, and is as much quieter as its peak was lowered.
    void normalisedMeasures()
    {
        LoudnessMeter meter(2, 44100);
        std::vector<float> samples(44100 * 2 * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(1.5 * std::sin(2 * M_PI * 1000.0 * double(i / 2) / 44100));
        meter.add(samples.data(), samples.size() / 2);
        SoundSettings sound;
        const SoundMeasures plain = soundMeasures(meter, 0, sound);
        sound.normalize = true;
        const SoundMeasures normalised = soundMeasures(meter, 0, sound);
        QVERIFY(plain.clippedSamples > 0);
        QCOMPARE(normalised.clippedSamples, int64_t(0));
        QCOMPARE(normalised.peakDb, SoundSettings::normalizedPeakDb);
        QVERIFY(std::fabs((plain.peakDb - plain.loudness) - (normalised.peakDb - normalised.loudness)) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(TakeWarningsTest)
#include "tst_takewarnings.moc"
