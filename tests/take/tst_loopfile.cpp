// A loop-ready file, through takes of the real synthesiser: the
// introduction and one pass, its loop points where the loop lies in the
// music, in each format that has a place for them, and its seam.
#include "support/EndingTakes.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace sorvane;
using endingtakes::at;

namespace {

// What the smpl chunk of a WAV file says of its first loop: start and end
// as they stand in the file (the end is the loop's last frame).
std::pair<quint32, quint32> smplLoop(const QByteArray &wav)
{
    const qsizetype chunk = wav.indexOf("smpl");
    if (chunk < 0 || wav.size() < chunk + 8 + 36 + 24)
        return {0, 0};
    auto word = [&](qsizetype offset) { return qFromLittleEndian<quint32>(wav.constData() + offset); };
    const qsizetype loop = chunk + 8 + 36;
    return {word(loop + 8), word(loop + 12)};
}

double rms(const float *samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

} // namespace

Q_DECLARE_METATYPE(Paced)

class LoopFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    EndingTakes takes_{dir_.path()};

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    // A loop-ready file: the introduction and one pass, the file ending
    // where the loop does, the loop's points at their frames in the music
    // (the file's first frame is its time zero), in a WAV file's smpl chunk
    // (libsndfile's end one past the loop, the chunk's its last frame) or a
    // FLAC or Ogg file's comments LOOPSTART and LOOPLENGTH (as soxi reads
    // them; the Ogg file's sound must decode to its length, its page's
    // checksum right); a normalised one keeps them.
    void loopFile_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<Paced>("paced");
        QTest::newRow("WAV 16") << FileFormat::Wav16 << false << Paced::Fast;
        QTest::newRow("WAV 16, real time") << FileFormat::Wav16 << false << Paced::RealTime;
        QTest::newRow("WAV 24, normalised") << FileFormat::Wav24 << true << Paced::Fast;
        QTest::newRow("WAV float") << FileFormat::WavFloat32 << false << Paced::Fast;
        QTest::newRow("FLAC 16") << FileFormat::Flac16 << false << Paced::Fast;
        QTest::newRow("FLAC 24, normalised") << FileFormat::Flac24 << true << Paced::Fast;
        QTest::newRow("FLAC 16, real time") << FileFormat::Flac16 << false << Paced::RealTime;
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis << false << Paced::Fast;
        QTest::newRow("Ogg Vorbis, normalised") << FileFormat::OggVorbis << true << Paced::Fast;
    }

    void loopFile()
    {
        QFETCH(FileFormat, format);
        QFETCH(bool, normalize);
        QFETCH(Paced, paced);
        if (paced == Paced::RealTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        QString path;
        const QString failure =
            takes_.convert(loopMidi(LoopMarks::Markers), loops(LoopPlay::LoopFile), path, format, paced, normalize);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const Sound sound = readSound(path);
        const int64_t start = at(0.5);
        const int64_t end = start + at(1.0);
        QCOMPARE(sound.frames, end);
        if (format == FileFormat::Flac16 || format == FileFormat::Flac24 || format == FileFormat::OggVorbis) {
            QProcess soxi;
            soxi.start(QStringLiteral("soxi"), {QStringLiteral("-a"), path});
            QVERIFY(soxi.waitForFinished(30000));
            QByteArrayList comments = soxi.readAllStandardOutput().trimmed().split('\n');
            comments.removeAll("ENCODER=libsndfile");
            QCOMPARE(comments, (QByteArrayList{"LOOPSTART=" + QByteArray::number(qint64(start)),
                                               "LOOPLENGTH=" + QByteArray::number(qint64(end - start))}));
            return;
        }
        QVERIFY(sound.hasInstrument);
        QCOMPARE(sound.instrument.loop_count, 1);
        QCOMPARE(sound.instrument.loops[0].mode, int(SF_LOOP_FORWARD));
        QCOMPARE(int64_t(sound.instrument.loops[0].start), start);
        QCOMPARE(int64_t(sound.instrument.loops[0].end), end);
        QCOMPARE(smplLoop(sound.bytes), std::make_pair(quint32(start), quint32(end - 1)));
    }

    void loopFileWithoutAPlace_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::newRow("Opus") << FileFormat::Opus;
        QTest::newRow("MP3") << FileFormat::Mp3;
    }

    // An Opus or MP3 file has no place for the loop's position: the take is
    // refused as it starts, naming the format, and leaves nothing behind,
    // rather than failing once the whole piece is rendered.
    void loopFileWithoutAPlace()
    {
        QFETCH(FileFormat, format);
        QString path;
        const QString failure = takes_.convert(loopMidi(LoopMarks::Markers), loops(LoopPlay::LoopFile), path, format);
        QVERIFY2(failure.contains(displayNameOf(format)), qPrintable(failure));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral(".sorvane-take-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Played as a game plays it, the loop repeated, the file sounds at the
    // seam as the loop played twice: within -60 dB of the music over the
    // 200 ms after it, in real time as fast.
    void seam_data()
    {
        QTest::addColumn<bool>("heldPastEnd");
        QTest::newRow("notes within the loop") << false;
        QTest::newRow("a note held past the loop's end") << true;
    }

    void seam()
    {
        QFETCH(bool, heldPastEnd);
        const QByteArray midi = loopMidi(LoopMarks::Controllers116And117, heldPastEnd);
        const Sound file = takes_.made(midi, loops(LoopPlay::LoopFile));
        const Sound twice = takes_.made(midi, loops(LoopPlay::Repeat, 2));
        QVERIFY(file.hasInstrument);
        const int64_t loopStart = file.instrument.loops[0].start;
        const int64_t window = at(0.2);
        // The game: the file to the loop's end, then from the loop's start.
        const float *afterSeam = file.samples.data() + 2 * loopStart;
        const float *twiceAfterSeam = twice.samples.data() + 2 * at(1.5);
        QVERIFY(twice.frames > at(1.5) + window);
        std::vector<float> difference(size_t(2 * window));
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = afterSeam[i] - twiceAfterSeam[i];
        const double music = rms(twiceAfterSeam, difference.size());
        QVERIFY(music > 1e-3);
        const double db = 20 * std::log10(std::max(rms(difference.data(), difference.size()), 1e-12) / music);
        QVERIFY2(db <= -60, qPrintable(QString::number(db)));
    }
};

QTEST_GUILESS_MAIN(LoopFileTest)
#include "tst_loopfile.moc"
