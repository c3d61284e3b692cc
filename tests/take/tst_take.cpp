// One take end to end through the private sound server: the synthesiser's
// own sound, the recording device, and everything that can go wrong around
// them. Each case looks at what is on disk afterwards.
#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "midi/Music.h"
#include "take/RealTimeTake.h"
#include "synth/Synthesizer.h"
#include "wav/TakeFile.h"
#include "core/UserError.h"
#include "support/EnvironmentOverride.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/TinyDisk.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int leadInFrames = 44100 * 80 / 1000;

// Four flute notes with rests between them: a loudness that clearly moves.
QByteArray melodyMidi(double seconds = 1.6)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 73);
    const int notes[] = {69, 72, 76, 81};
    const int count = std::max(1, int(seconds / 0.4));
    for (int i = 0; i < count; ++i) {
        const int at = ticksFor(0.4 * i);
        writer.noteOn(track, at, 0, notes[i % 4]);
        writer.noteOff(track, at + ticksFor(0.3), 0, notes[i % 4]);
    }
    return writer.bytes();
}

std::vector<int16_t> renderOffline(const QByteArray &midi)
{
    Synthesizer synthesizer;
    MidiRenderer renderer(synthesizer, std::make_shared<const MidiSequence>(parseMidi(midi)));
    std::vector<int16_t> samples(size_t(leadInFrames) * 2);
    std::vector<int16_t> block(size_t(MidiRenderer::blockFrames) * 2);
    while (!renderer.finished()) {
        renderer.renderBlock(block.data());
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

// The first frame of a stereo render that is not digital silence.
int64_t firstSampleOf(const std::vector<int16_t> &render)
{
    int64_t frame = 0;
    while (frame < int64_t(render.size()) / 2 && render[size_t(2 * frame)] == 0 && render[size_t(2 * frame + 1)] == 0)
        ++frame;
    return frame;
}

// Where the music starts in a take from the recording device: the frame of
// the take that best matches the render's first sound, found by correlating
// 100 ms of the render (from 100 ms into the music) with the take around its
// own first sound. -1 when nothing there looks like the music.
int64_t musicStartIn(const WavContents &take, const std::vector<int16_t> &render)
{
    const int64_t renderFrames = int64_t(render.size()) / 2;
    const int64_t musicFrom = firstSampleOf(render);
    const int64_t window = 4410, windowFrom = musicFrom + 4410;
    const int64_t heard = firstSoundFrame(take);
    if (heard < 0 || windowFrom + window > renderFrames)
        return -1;
    double renderEnergy = 0;
    for (int64_t k = 0; k < window; ++k)
        renderEnergy += double(render[size_t(2 * (windowFrom + k))]) * render[size_t(2 * (windowFrom + k))];
    double best = 0;
    int64_t bestStart = -1;
    // The music may have been cut before the first sound heard, never after it.
    for (int64_t start = std::max<int64_t>(0, heard - 22050); start <= heard + 441; ++start) {
        const int64_t from = start + (windowFrom - musicFrom);
        if (from + window > take.frames())
            break;
        double product = 0, takeEnergy = 0;
        for (int64_t k = 0; k < window; ++k) {
            const double t = take.samples[size_t(2 * (from + k))];
            product += t * render[size_t(2 * (windowFrom + k))];
            takeEnergy += t * t;
        }
        const double correlation = takeEnergy > 0 ? product / std::sqrt(takeEnergy * renderEnergy) : 0;
        if (correlation > best) {
            best = correlation;
            bestStart = start;
        }
    }
    return best > 0.9 ? bestStart : -1;
}

// Frames of the music's first 100 ms that the take holds as digital silence
// where the render is clearly not silent.
int musicLostAtStart(const WavContents &take, const std::vector<int16_t> &render, int64_t musicStart)
{
    const int64_t musicFrom = firstSampleOf(render);
    int lost = 0;
    for (int64_t k = 0; k < 4410 && musicStart + k < take.frames(); ++k) {
        const size_t r = size_t(2 * (musicFrom + k)), t = size_t(2 * (musicStart + k));
        const bool renderSounds = std::abs(render[r]) > 16 || std::abs(render[r + 1]) > 16;
        if (renderSounds && take.samples[t] == 0 && take.samples[t + 1] == 0)
            ++lost;
    }
    return lost;
}

// Another program playing a steady tone into a sink for as long as it lives.
class Tone
{
public:
    explicit Tone(const QString &sink, double frequency = 1000.0, double seconds = 15.0)
    {
        process_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                                                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                                 QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                                 QStringLiteral("--latency-msec=50")});
        QByteArray samples(int(seconds * 44100) * 4, '\0');
        auto *out = reinterpret_cast<int16_t *>(samples.data());
        for (int i = 0; i < int(seconds * 44100); ++i)
            out[2 * i] = out[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * frequency * i / 44100));
        process_.waitForStarted();
        process_.write(samples);
    }
    ~Tone()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

// A null sink of the test's own on the test server, removed afterwards.
class ExtraSink
{
public:
    explicit ExtraSink(const QString &name)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                              QStringLiteral("sink_name=") + name});
        pactl.waitForFinished();
        module_ = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~ExtraSink()
    {
        if (!module_.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
    }
    bool loaded() const { return !module_.isEmpty(); }

private:
    QString module_;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One take, run to its end on the event loop.
struct TakeRun
{
    TakeFactory takes = realTimeTakes();
    std::unique_ptr<Take> take;
    bool started = false;
    QString startError;
    bool ended = false;
    bool complete = false;
    QString message;
    QStringList notices;
    QElapsedTimer clock;        // from the request
    QElapsedTimer sinceStart;   // from the moment the take runs

    void start(const QString &midiPath, const QString &wavPath, TakeSource source)
    {
        clock.start();
        try {
            take = takes(TakeRequest{openMusic(QFile::encodeName(midiPath)), QFile::encodeName(wavPath), source});
            QObject::connect(take.get(), &Take::finished, [this](bool ok, const QString &why) {
                ended = true;
                complete = ok;
                message = why;
            });
            QObject::connect(take.get(), &Take::notice, [this](const QString &text) { notices << text; });
            take->start();
            started = true;
            sinceStart.start();
        } catch (const UserError &error) {
            startError = error.message();
        }
    }
    bool waitForEnd(int ms = 30000) { return QTest::qWaitFor([this] { return ended; }, ms); }
};

// A track chunk from events given as (delta ticks, bytes), on a flute: its
// strongest frequency is its pitch.
QByteArray trackOf(const QList<std::pair<int, QByteArray>> &events)
{
    QByteArray data("\x00\xC0\x49", 3);
    for (const auto &[delta, bytes] : events)
        data += variableLength(quint32(delta)) + bytes;
    return midiChunk("MTrk", data + QByteArray("\x00\xFF\x2F\x00", 4));
}

QByteArray note(int pitch, bool on)
{
    return QByteArray(1, char(on ? 0x90 : 0x80)) + char(pitch) + char(on ? 100 : 64);
}

// Two notes of 0.4 s (at 480 ticks a quarter, 120 bpm) one after the other.
QByteArray twoNotes(int first, int second)
{
    return trackOf({{0, note(first, true)}, {384, note(first, false)}, {0, note(second, true)}, {384, note(second, false)}});
}

double pitchOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace

class TakeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // What the synthesiser renders is what the file holds, sample for
    // sample, whether or not a sound server plays it.
    void synthesizerTakeIsTheRender_data()
    {
        QTest::addColumn<bool>("serverReachable");
        QTest::newRow("played on the server") << true;
        QTest::newRow("no server to play on") << false;
    }

    void synthesizerTakeIsTheRender()
    {
        QFETCH(bool, serverReachable);
        std::optional<EnvironmentOverride> noServer;
        if (!serverReachable)
            noServer.emplace("PULSE_SERVER", "unix:/nonexistent/sorvane-no-server");
        QTemporaryDir dir;
        const QByteArray midi = melodyMidi();
        // Another program plays at the same time; none of it may get in.
        std::optional<Tone> chime;
        if (serverReachable)
            chime.emplace(QStringLiteral("@DEFAULT_SINK@"), 1500.0);
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), midi), dir.filePath("out.wav"), TakeSource::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QVERIFY2(run.complete, qPrintable(run.message));
        QCOMPARE(run.notices.size(), serverReachable ? 0 : 1);
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QCOMPARE(take.sampleRate, 44100);
        QCOMPARE(take.channels, 2);
        const std::vector<int16_t> expected = renderOffline(midi);
        QCOMPARE(take.samples.size(), expected.size());
        QVERIFY(take.samples == expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // MIDI files as others write them, recorded end to end: the take holds
    // their notes in order.
    void midiFilesFromElsewhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<QList<int>>("notes");     // one every 0.4 s
        const QByteArray header0 = midiHeader(0, 1, 480);
        QTest::newRow("running status after a meta event")
            << "status.mid"
            << header0 + trackOf({{0, note(69, true)}, {384, QByteArray("\xFF\x01\x02hi", 5)}, {0, QByteArray("\x45\x00", 2)},
                                  {0, QByteArray("\x4C\x64", 2)}, {384, QByteArray("\x4C\x00", 2)}})
            << QList<int>{69, 76};
        QTest::newRow("a chunk of unknown type before the track")
            << "chunk.mid" << header0 + midiChunk("XFIH", "vendor data") + twoNotes(62, 69) << QList<int>{62, 69};
        QTest::newRow("a real-time byte inside the track")
            << "clock.mid"
            << header0 + trackOf({{0, note(72, true)}, {100, QByteArray("\xF8", 1)}, {284, note(72, false)},
                                  {0, note(79, true)}, {384, note(79, false)}})
            << QList<int>{72, 79};
        QTest::newRow("format 2: one sequence after the other")
            << "format2.mid" << midiHeader(2, 2, 480) + trackOf({{0, note(65, true)}, {384, note(65, false)}})
                                    + trackOf({{0, note(72, true)}, {384, note(72, false)}})
            << QList<int>{65, 72};
        QTest::newRow("a karaoke file") << "song.kar"
                                        << midiHeader(1, 2, 480)
                                               + trackOf({{0, QByteArray("\xFF\x05\x03la ", 6)}, {384, QByteArray("\xFF\x05\x03li ", 6)}})
                                               + twoNotes(67, 74)
                                        << QList<int>{67, 74};
        QByteArray many = midiHeader(1, 200, 480);
        for (int i = 0; i < 199; ++i)
            many += trackOf({});
        QTest::newRow("200 tracks") << "many.mid" << many + twoNotes(67, 74) << QList<int>{67, 74};
    }

    void midiFilesFromElsewhere()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, midi);
        QFETCH(QList<int>, notes);
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath(name), midi), dir.filePath("out.wav"), TakeSource::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QVERIFY2(run.complete, qPrintable(run.message));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        for (int i = 0; i < notes.size(); ++i) {
            const double heard = dominantFrequency(take, first + int64_t(44100 * (0.4 * i + 0.05)), 8192);
            QVERIFY2(std::abs(heard - pitchOf(notes[i])) < pitchOf(notes[i]) * 0.02,
                     qPrintable(QStringLiteral("note %1: %2 Hz, expected %3 Hz").arg(i).arg(heard).arg(pitchOf(notes[i]))));
        }
    }

    // Paths are the file system's bytes: names that are not UTF-8 record too.
    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xB2\xBB\xC7\xEF";   // Shift-JIS bytes
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray midi = folder + "/\x8B\xC8.mid", wav = folder + "/\x98\x5E\x89\xB9.wav";
        const QByteArray bytes = singleNoteMidi(69, 0.3);
        FILE *out = std::fopen(midi.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
        std::fclose(out);
        TakeFactory takes = realTimeTakes();
        std::unique_ptr<Take> take = takes(TakeRequest{openMusic(midi), wav, TakeSource::Synthesizer});
        bool ended = false, complete = false;
        QObject::connect(take.get(), &Take::finished, [&](bool ok, const QString &) {
            ended = true;
            complete = ok;
        });
        take->start();
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 20000));
        QVERIFY(complete);
        struct stat st;
        QCOMPARE(::stat(wav.constData(), &st), 0);
        QVERIFY(st.st_size > 44100);
        // QTemporaryDir cannot name these files to remove them.
        ::unlink(midi.constData());
        ::unlink(wav.constData());
        ::rmdir(folder.constData());
    }

    // The recording device here is the monitor of the output: the take
    // holds the music from its first sound, every note of it, without gaps,
    // and the check of the input, which judges once it has heard a few
    // seconds, lets it go on.
    void deviceTakeHoldsTheMusic_data()
    {
        QTest::addColumn<QByteArray>("source");     // PULSE_SOURCE; empty: not set
        QTest::newRow("the default input") << QByteArray();
        QTest::newRow("named") << QByteArray("sorvane_loopback.monitor");
        QTest::newRow("the server's special name") << QByteArray("@DEFAULT_MONITOR@");
    }

    void deviceTakeHoldsTheMusic()
    {
        QFETCH(QByteArray, source);
        std::optional<EnvironmentOverride> named;
        if (!source.isEmpty())
            named.emplace("PULSE_SOURCE", source);
        QTemporaryDir dir;
        const QByteArray midi = melodyMidi(8.0);
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), midi), dir.filePath("out.wav"), TakeSource::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QVERIFY2(run.complete, qPrintable(run.message));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        // Nothing of the beginning is lost when the server mixes the new
        // stream in (PulseAudio rewinds the sink that the monitor records).
        const std::vector<int16_t> render = renderOffline(midi);
        const int64_t musicStart = musicStartIn(take, render);
        QVERIFY2(musicStart >= 0, "the beginning of the music is not in the take");
        QCOMPARE(musicLostAtStart(take, render, musicStart), 0);
        const double expected[] = {440.0, 523.3, 659.3, 880.0};
        for (int i = 0; i < 4; ++i) {
            const double heard = dominantFrequency(take, first + int64_t(44100 * (0.4 * i + 0.05)), 8192);
            QVERIFY2(std::abs(heard - expected[i]) < 8, qPrintable(QStringLiteral("note %1: %2 Hz").arg(i).arg(heard)));
        }
        QCOMPARE(silentRunsBetween(take, first, first + int64_t(44100 * 7.5)), 0);
        QVERIFY(take.seconds() > 8.0);
    }

    // A recording device that does not hear the music (a microphone in a
    // quiet room with a hum, a source that delivers nothing) ends the take
    // early with a message that says so; what was recorded is kept.
    void inputThatDoesNotHearTheMusic_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("withinMs");
        QTest::newRow("a microphone") << "microphone" << "音楽と合いません" << 8000;
        // PulseAudio delivers nothing from it, PipeWire silence.
        QTest::newRow("a suspended source") << "suspended" << "音が届きません|無音のままです" << 8000;
    }

    void inputThatDoesNotHearTheMusic()
    {
        QFETCH(QString, input);
        QFETCH(QString, cause);
        QFETCH(int, withinMs);
        const QString sink = QStringLiteral("sorvane_test_") + input;
        ExtraSink extra(sink);
        if (!extra.loaded())
            QSKIP("the test server cannot load a null sink");
        std::optional<Tone> hum;
        if (input == "microphone")
            hum.emplace(sink, 1000.0);
        else
            QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), sink, QStringLiteral("1")}), 0);
        QTest::qWait(300);
        EnvironmentOverride source("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(12)), dir.filePath("out.wav"),
                  TakeSource::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd(15000));
        QVERIFY(!run.complete);
        QVERIFY2(run.message.contains(QRegularExpression(cause)), qPrintable(run.message));
        QVERIFY2(run.message.contains(sink), qPrintable(run.message));
        QVERIFY2(run.sinceStart.elapsed() < withinMs, qPrintable(QString::number(run.sinceStart.elapsed())));
        QVERIFY(readWav(dir.filePath("out.wav")).valid);
    }

    // Nothing is touched at the target before the take has something to
    // put there.
    void takeThatCannotStartLeavesTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing recording device") << "source" << "録音デバイス sorvane_no_such_source が見つかりません";
        QTest::newRow("unknown extension") << "mp3" << "拡張子 .mp3 に対応するデバイスがありません";
        QTest::newRow("read-only folder") << "readonly" << "一時ファイルを作れません";
        QTest::newRow("folder without write permission") << "permission" << "一時ファイルを作れません";
        QTest::newRow("folder at the name") << "folder" << "を作成できません";
        QTest::newRow("FIFO at the name") << "fifo" << "通常のファイルではありません";
    }

    void takeThatCannotStartLeavesTheFile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), melodyMidi());
        QString folder = dir.path();
        std::optional<TinyDisk> disk;
        if (fault == "readonly") {
            folder = dir.filePath("ro");
            disk.emplace(folder, 64);
            if (!disk->mounted)
                QSKIP("needs root to mount a read-only tmpfs");
            writeFixture(folder + "/out.wav", "previous take");
            QCOMPARE(::mount(nullptr, disk->path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        if (fault == "permission") {
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            writeFixture(folder + "/out.wav", "previous take");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QString wav = folder + (fault == "mp3" ? "/out.mp3" : "/out.wav");
        if (fault == "folder")
            QVERIFY(QDir().mkpath(wav));
        else if (fault == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(wav).constData(), 0600), 0);
        else if (fault != "readonly" && fault != "permission")
            writeFixture(wav, "previous take");
        std::optional<EnvironmentOverride> source;
        if (fault == "source")
            source.emplace("PULSE_SOURCE", "sorvane_no_such_source");
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        TakeRun run;
        run.start(midi, wav, fault == "source" ? TakeSource::RecordingDevice : TakeSource::Synthesizer);
        QVERIFY(!run.started);
        QVERIFY2(run.startError.contains(cause), qPrintable(run.startError));
        QVERIFY2(run.startError.contains(QStringLiteral("out.")), qPrintable(run.startError));
        QVERIFY(run.clock.elapsed() < 5000);
        if (fault != "folder" && fault != "fifo")
            QCOMPARE(fileBytes(wav), QByteArray("previous take"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (fault == "permission")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A name as long as a name may be still records: the temporary file's
    // name does not grow with it.
    void longNameRecords()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QString(80, QChar(0x97F3)) + ".wav");     // 音 × 80: 244 bytes
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.3)), wav, TakeSource::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QVERIFY2(run.complete, qPrintable(run.message));
        QVERIFY(readWav(wav).valid);
    }

    // The take replaces a link at the target; the file it pointed to stays.
    void linkAtTheTargetIsReplaced()
    {
        QTemporaryDir dir;
        const QString victim = writeFixture(dir.filePath("private.txt"), "someone's private file");
        const QString wav = dir.filePath("x00.wav");
        QVERIFY(QFile::link(victim, wav));
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.3)), wav, TakeSource::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QVERIFY2(run.complete, qPrintable(run.message));
        QCOMPARE(fileBytes(victim), QByteArray("someone's private file"));
        QVERIFY(!QFileInfo(wav).isSymLink());
        QVERIFY(readWav(wav).valid);
    }

    // A saved take gets the mode a file made by the user would have, or
    // keeps the one of the file it replaces.
    void savedTakeMode()
    {
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.2));
        const QString fresh = dir.filePath("fresh.wav"), kept = dir.filePath("kept.wav");
        writeFixture(kept, "old");
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        for (const QString &wav : {fresh, kept}) {
            TakeRun run;
            run.start(midi, wav, TakeSource::Synthesizer);
            QVERIFY(run.waitForEnd());
            QVERIFY2(run.complete, qPrintable(run.message));
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666 & ~processUmask());
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
    }

    // Stopping in the middle keeps what was recorded, at once.
    void stoppingKeepsWhatWasRecorded_data()
    {
        QTest::addColumn<TakeSource>("source");
        QTest::newRow("synthesiser") << TakeSource::Synthesizer;
        QTest::newRow("recording device") << TakeSource::RecordingDevice;
    }

    void stoppingKeepsWhatWasRecorded()
    {
        QFETCH(TakeSource, source);
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(20)), dir.filePath("out.wav"), source);
        QVERIFY2(run.started, qPrintable(run.startError));
        // An idle test server may take up to two seconds to wake its source.
        QTest::qWait(3500);
        QElapsedTimer stopping;
        stopping.start();
        run.take->stopAndSave();
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QVERIFY2(take.seconds() > 0.8 && take.seconds() < 5, qPrintable(QString::number(take.seconds())));
        QVERIFY(firstSoundFrame(take) >= 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A take stopped before it had a single frame is still a consistent file.
    void takeStoppedAtOnce()
    {
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi()), dir.filePath("out.wav"), TakeSource::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        run.take->stopAndSave();
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QCOMPARE(QFileInfo(dir.filePath("out.wav")).size(), 44 + take.frames() * 4);
    }

    // The server takes the recording stream away and goes on running: the
    // take ends at once and keeps what it had.
    void captureStreamTakenAway()
    {
        const QString sink = QStringLiteral("sorvane_test_unplugged");
        std::optional<ExtraSink> extra(std::in_place, sink);
        if (!extra->loaded())
            QSKIP("the test server cannot load a null sink");
        const Tone hum(sink, 1000.0);
        EnvironmentOverride source("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(20)), dir.filePath("out.wav"),
                  TakeSource::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QTest::qWait(2500);
        extra.reset();      // the device is unplugged
        QElapsedTimer ending;
        ending.start();
        QVERIFY(run.waitForEnd(10000));
        QVERIFY2(ending.elapsed() < 2000, qPrintable(QString::number(ending.elapsed())));
        QVERIFY(!run.complete);
        QVERIFY2(run.message.contains(QStringLiteral("接続が切れました")), qPrintable(run.message));
        QVERIFY(readWav(dir.filePath("out.wav")).seconds() > 0.5);
    }

    // A disk that fills up in the middle ends the take at once; what was
    // recorded up to then is a valid file at the target.
    void diskFullEndsTheTake_data()
    {
        QTest::addColumn<TakeSource>("source");
        QTest::addColumn<double>("musicSeconds");
        QTest::addColumn<bool>("complete");
        // 300 KB hold 1.7 s: once, not twice.
        QTest::newRow("fits once") << TakeSource::Synthesizer << 1.0 << true;
        QTest::newRow("full, synthesiser") << TakeSource::Synthesizer << 20.0 << false;
        QTest::newRow("full, recording device") << TakeSource::RecordingDevice << 20.0 << false;
    }

    void diskFullEndsTheTake()
    {
        QFETCH(TakeSource, source);
        QFETCH(double, musicSeconds);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), melodyMidi(musicSeconds));
        TinyDisk disk(dir.filePath("small"), 300);
        if (!disk.mounted)
            QSKIP("needs root to mount a small tmpfs");
        const QString wav = dir.filePath("small/out.wav");
        TakeRun run;
        run.start(midi, wav, source);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.complete, complete);
        if (!complete) {
            QVERIFY2(run.message.contains(QStringLiteral("途中で切れました")), qPrintable(run.message));
            QVERIFY2(run.message.contains(QStringLiteral("out.wav")), qPrintable(run.message));
            QVERIFY2(run.clock.elapsed() < musicSeconds * 1000 / 2, qPrintable(QString::number(run.clock.elapsed())));
        }
        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        QVERIFY(take.seconds() > 0.8);
        QCOMPARE(QDir(dir.filePath("small")).entryList(QDir::Files | QDir::Hidden), QStringList{"out.wav"});
    }
};

QTEST_GUILESS_MAIN(TakeTest)
#include "tst_take.moc"
