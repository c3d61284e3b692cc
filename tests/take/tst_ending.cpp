// How a piece ends and what becomes of a loop it marks, through takes of the
// real synthesiser: the tail's and the fade's length and shape, a loop
// played a number of times and faded out, a loop-ready file's loop points
// and its seam. The fade and the cut themselves on a ramp, without one.
#include "core/UserError.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/TakeRequests.h"
#include "take/OutputEnding.h"
#include "take/Takes.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sndfile.h>

#include <cmath>

using namespace sorvane;

namespace {

constexpr int rate = 44100;

constexpr int64_t at(double seconds)
{
    return int64_t(seconds * rate + 0.5);
}

struct Sound
{
    std::vector<float> samples;     // interleaved stereo
    int64_t frames = 0;
    SF_INSTRUMENT instrument{};
    bool hasInstrument = false;
    QByteArray bytes;
};

Sound readSound(const QString &path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.frames = info.frames;
    sound.samples.resize(size_t(info.frames) * 2);
    sf_readf_float(file, sound.samples.data(), info.frames);
    sound.hasInstrument = sf_command(file, SFC_GET_INSTRUMENT, &sound.instrument, sizeof(sound.instrument)) == SF_TRUE;
    sf_close(file);
    sound.bytes = fileBytes(path);
    return sound;
}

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

enum class Paced { Fast, RealTime };

PieceEnding fixedTail(double seconds, double fade = 0)
{
    PieceEnding ending;
    ending.tail = TailRule::Fixed;
    ending.tailSeconds = seconds;
    ending.fadeSeconds = fade;
    return ending;
}

PieceEnding loops(LoopPlay play, int count = 2, double fade = 0)
{
    PieceEnding ending;
    ending.loop = play;
    ending.loopCount = count;
    ending.fadeSeconds = fade;
    return ending;
}

} // namespace

Q_DECLARE_METATYPE(PieceEnding)
Q_DECLARE_METATYPE(LoopMarks)
Q_DECLARE_METATYPE(Paced)

class EndingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    TakeFactory takes_ = standardTakes();
    int made_ = 0;
    QStringList notices_;

    // A take of the MIDI bytes with this ending; empty when it was made,
    // else why not. The file is at path.
    QString convert(const QByteArray &midi, const PieceEnding &ending, QString &path,
                    FileFormat format = FileFormat::WavFloat32, Paced paced = Paced::Fast, bool normalize = false)
    {
        const QString midiPath = writeFixture(dir_.filePath(QStringLiteral("in%1.mid").arg(made_)), midi);
        path = dir_.filePath(QStringLiteral("out%1.%2").arg(made_++).arg(extensionOf(format)));
        TakeRequest request = takeRequest(QFile::encodeName(midiPath), QFile::encodeName(path),
                                          SoundOrigin::Synthesizer, paced == Paced::Fast ? Pace::Fast : Pace::RealTime);
        request.sound.fileFormat = format;
        request.sound.normalize = normalize;
        request.sound.ending = ending;
        std::unique_ptr<Take> take = takes_(request);
        QSignalSpy finished(take.get(), &Take::finished);
        QSignalSpy notices(take.get(), &Take::notice);
        try {
            take->start();
        } catch (const UserError &error) {
            return error.message();
        }
        if (!finished.wait(60000))
            return QStringLiteral("did not end");
        notices_.clear();
        for (const QList<QVariant> &notice : notices)
            notices_ << notice.at(0).toString();
        const TakeResult result = spiedResult(finished.first());
        notices_ << warningMessages(result);
        if (!result.made())
            return result.message;
        return {};
    }

    Sound made(const QByteArray &midi, const PieceEnding &ending, FileFormat format = FileFormat::WavFloat32,
               Paced paced = Paced::Fast, bool normalize = false)
    {
        QString path;
        const QString failure = convert(midi, ending, path, format, paced, normalize);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return failure.isEmpty() ? readSound(path) : Sound{};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    // The ending on a ramp (each frame's value its index): what is kept,
    // and the fade's gain, frame by frame.
    void outputEnding_data()
    {
        QTest::addColumn<int64_t>("streamFrames");
        QTest::addColumn<int64_t>("endFrame");
        QTest::addColumn<int64_t>("fadeFrames");
        QTest::addColumn<int64_t>("cutFrom");
        QTest::addColumn<int64_t>("cutTo");
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<QList<int64_t>>("kept");    // the stream frames kept, in order
        auto range = [](int64_t from, int64_t to) {
            QList<int64_t> frames;
            for (int64_t i = from; i < to; ++i)
                frames << i;
            return frames;
        };
        QTest::newRow("nothing asked") << int64_t(5000) << int64_t(-1) << int64_t(0) << int64_t(-1) << int64_t(-1)
                                       << 1024 << range(0, 5000);
        QTest::newRow("fade only") << int64_t(5000) << int64_t(-1) << int64_t(1000) << int64_t(-1) << int64_t(-1)
                                   << 1024 << range(0, 5000);
        QTest::newRow("end inside a block") << int64_t(5000) << int64_t(3000) << int64_t(0) << int64_t(-1)
                                            << int64_t(-1) << 1024 << range(0, 3000);
        QTest::newRow("end inside a block, faded") << int64_t(5000) << int64_t(3000) << int64_t(700) << int64_t(-1)
                                                   << int64_t(-1) << 1024 << range(0, 3000);
        QTest::newRow("fade longer than the stream") << int64_t(300) << int64_t(-1) << int64_t(1000) << int64_t(-1)
                                                     << int64_t(-1) << 64 << range(0, 300);
        QTest::newRow("loop's first pass cut, across blocks")
            << int64_t(6000) << int64_t(5000) << int64_t(0) << int64_t(1000) << int64_t(3000) << 1024
            << range(0, 1000) + range(3000, 5000);
    }

    void outputEnding()
    {
        QFETCH(int64_t, streamFrames);
        QFETCH(int64_t, endFrame);
        QFETCH(int64_t, fadeFrames);
        QFETCH(int64_t, cutFrom);
        QFETCH(int64_t, cutTo);
        QFETCH(int, blockFrames);
        QFETCH(QList<int64_t>, kept);

        EndingPlan plan;
        plan.endFrame = endFrame;
        plan.fadeFrames = fadeFrames;
        plan.cutFrom = cutFrom;
        plan.cutTo = cutTo;
        // One plane (the mix alone) and three (the mix and two stems, each
        // plane's frames one after the other): every plane ends alike.
        for (const int planes : {1, 3}) {
            OutputEnding ending(plan, 2, planes);
            std::vector<std::vector<float>> out(static_cast<size_t>(planes));
            const BlockOut collect = [&](const float *samples, int frames) {
                for (int p = 0; p < planes; ++p) {
                    const float *plane = samples + size_t(p) * size_t(frames) * 2;
                    out[size_t(p)].insert(out[size_t(p)].end(), plane, plane + 2 * frames);
                }
                return true;
            };
            std::vector<float> block;
            for (int64_t first = 0; first < streamFrames; first += blockFrames) {
                block.clear();
                const int64_t end = std::min(streamFrames, first + blockFrames);
                for (int p = 0; p < planes; ++p)
                    for (int64_t i = first; i < end; ++i)
                        block.insert(block.end(), {float(i + 10000 * p), float(i + 10000 * p)});
                QVERIFY(ending.push(block.data(), int(end - first), collect));
            }
            QVERIFY(ending.finish(collect));

            const int64_t size = kept.size();
            for (int p = 0; p < planes; ++p) {
                QCOMPARE(qsizetype(out[size_t(p)].size() / 2), kept.size());
                for (int64_t i = 0; i < size; ++i) {
                    const double gain = fadeFrames > 0 ? OutputEnding::fadeGain(size - i, fadeFrames) : 1.0;
                    QCOMPARE(out[size_t(p)][size_t(2 * i + 1)], float(double(kept[i] + 10000 * p) * gain));
                }
            }
            if (fadeFrames > 0)
                QCOMPARE(out.back().back(), 0.0f);
        }
        if (fadeFrames > 0) {
            QCOMPARE(OutputEnding::fadeGain(fadeFrames + 1, fadeFrames), 1.0f);
            QCOMPARE_LT(std::fabs(OutputEnding::fadeGain(fadeFrames / 2 + 1, fadeFrames) - 0.5f), 0.01f);
        }
    }

    // The length of the file: a fixed time after the last note (never
    // before the End of Track), a fade-out within it.
    void tails_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<PieceEnding>("ending");
        QTest::addColumn<int64_t>("frames");
        // The note ends at 0.5 s.
        const QByteArray note = singleNoteMidi(69, 0.5);
        MidiWriter rest;
        const int track = rest.addTrack();
        rest.noteOn(track, 0, 0, 69);
        rest.noteOff(track, ticksFor(0.5), 0, 69);
        rest.raw(track, ticksFor(2.5), bytesOf({0xFF, 0x01, 1, 'x'}));     // its End of Track at 2.5 s
        QTest::newRow("no tail") << note << fixedTail(0) << at(0.5);
        QTest::newRow("3 s") << note << fixedTail(3) << at(3.5);
        QTest::newRow("3 s with a fade of 1 s") << note << fixedTail(3, 1) << at(3.5);
        QTest::newRow("shorter than the music's rest") << rest.bytes() << fixedTail(0.5) << at(2.5);
    }

    void tails()
    {
        QFETCH(QByteArray, midi);
        QFETCH(PieceEnding, ending);
        QFETCH(int64_t, frames);
        const Sound sound = made(midi, ending);
        QCOMPARE(sound.frames, frames);
    }

    // A fade over the end of a piece that rings out: the file as long as
    // without it, the same sound until the fade, then that sound times
    // the fade's gain, down to silence.
    void fadeOfARingingEnd()
    {
        const QByteArray midi = melodyMidi(1.6);
        const Sound plain = made(midi, PieceEnding{});
        PieceEnding faded;
        faded.fadeSeconds = 1.0;
        const Sound fade = made(midi, faded);
        QVERIFY(plain.frames > at(2.0));
        QCOMPARE(fade.frames, plain.frames);
        const int64_t fadeFrames = at(1.0);
        for (int64_t i = 0; i < fade.frames; ++i) {
            const float gain = OutputEnding::fadeGain(fade.frames - i, fadeFrames);
            for (int c = 0; c < 2; ++c)
                QCOMPARE(fade.samples[size_t(2 * i + c)], plain.samples[size_t(2 * i + c)] * gain);
        }
    }

    // A marked loop played N times and faded out as it goes on: the
    // introduction, N passes, then the fade, whichever way it was marked.
    void repeatedLoop_data()
    {
        QTest::addColumn<LoopMarks>("marks");
        QTest::newRow("controller 111") << LoopMarks::Controller111;
        QTest::newRow("controllers 116 and 117") << LoopMarks::Controllers116And117;
        QTest::newRow("markers") << LoopMarks::Markers;
        QTest::newRow("text events") << LoopMarks::TextEvents;
    }

    void repeatedLoop()
    {
        QFETCH(LoopMarks, marks);
        const Sound sound = made(loopMidi(marks), loops(LoopPlay::Repeat, 3, 1.0), FileFormat::Wav16);
        QCOMPARE(sound.frames, at(0.5) + 3 * at(1.0) + at(1.0));
        QVERIFY(notices_.isEmpty());
    }

    // The fade's shape over the music that goes on: the loop played on,
    // unfaded, is the same sound until the fade and then that sound times
    // its gain; in real time the very same samples.
    void loopFadeShape_data()
    {
        QTest::addColumn<Paced>("paced");
        QTest::newRow("fast") << Paced::Fast;
        QTest::newRow("real time") << Paced::RealTime;
    }

    void loopFadeShape()
    {
        QFETCH(Paced, paced);
        const QByteArray midi = loopMidi(LoopMarks::Controllers116And117, true);
        const Sound fade = made(midi, loops(LoopPlay::Repeat, 2, 1.0), FileFormat::WavFloat32, paced);
        const Sound goingOn = made(midi, loops(LoopPlay::Repeat, 3));
        const int64_t frames = at(0.5) + 2 * at(1.0) + at(1.0);
        QCOMPARE(fade.frames, frames);
        QVERIFY(goingOn.frames > frames);
        for (int64_t i = 0; i < frames; ++i) {
            const float gain = OutputEnding::fadeGain(frames - i, at(1.0));
            for (int c = 0; c < 2; ++c)
                QCOMPARE(fade.samples[size_t(2 * i + c)], goingOn.samples[size_t(2 * i + c)] * gain);
        }
    }

    // A loop asked of a file that marks none: made as written (its fade
    // still the file's), and said.
    void noLoopMarked()
    {
        const QByteArray midi = loopMidi(LoopMarks::OtherText);
        PieceEnding faded;
        faded.fadeSeconds = 1.0;
        const Sound asWritten = made(midi, faded, FileFormat::Wav16);
        QVERIFY(notices_.isEmpty());
        for (LoopPlay play : {LoopPlay::Repeat, LoopPlay::LoopFile}) {
            const Sound sound = made(midi, loops(play, 3, 1.0), FileFormat::Wav16);
            QCOMPARE(sound.samples, asWritten.samples);
            QCOMPARE(notices_.size(), 1);
            QVERIFY2(notices_.first().contains(QStringLiteral("ループの印がない")), qPrintable(notices_.first()));
        }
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
            convert(loopMidi(LoopMarks::Markers), loops(LoopPlay::LoopFile), path, format, paced, normalize);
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
        const QString failure = convert(loopMidi(LoopMarks::Markers), loops(LoopPlay::LoopFile), path, format);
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
        const Sound file = made(midi, loops(LoopPlay::LoopFile));
        const Sound twice = made(midi, loops(LoopPlay::Repeat, 2));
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

QTEST_GUILESS_MAIN(EndingTest)
#include "tst_ending.moc"
