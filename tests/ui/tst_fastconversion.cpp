// Fast conversion and the user's stop, through the window with the real
// synthesiser: the files it makes are the real-time take's, sample for
// sample; a batch runs several takes at once and still follows the list; stopping
// keeps or drops what a user would expect; progress reaches the window; and
// a file lasts as long as the file itself says.
#include "support/AppWindows.h"
#include "support/ScriptedTake.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// What a take from the synthesiser holds for a MIDI file: the render, from
// its first frame.
std::vector<int16_t> expectedTake(const QByteArray &midi)
{
    return renderOffline(midi).samples;
}

// A flute note of the given pitch and length, then its End of Track
// restSeconds after the note's release.
QByteArray noteThenRest(int pitch, double seconds, double restSeconds)
{
    return midiHeader(0, 1, 480)
           + TrackBytes()
                 .at(0, {0xC0, 73})
                 .at(0, {0x90, pitch, 100})
                 .at(quint32(ticksFor(seconds)), {0x80, pitch, 64})
                 .end(quint32(ticksFor(restSeconds)))
                 .chunk();
}

enum class Mode { RealTime, Fast };

struct Rig : AppWindows
{
    using AppWindows::AppWindows;
    void choose(Mode mode)
    {
        child<QAction>(mode == Mode::Fast ? "fastConversionAction" : "synthesizerSourceAction")->trigger();
    }
    QByteArray midi(const QString &name, const QByteArray &bytes)
    {
        writeFixture(path(name), bytes);
        return QFile::encodeName(path(name));
    }
    void startSingle(const QString &midiName, const QString &wavName)
    {
        script.fileDialog("midiDialog", path(midiName)).fileDialog("wavDialog", path(wavName));
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }
    void startBatch(const QString &wavName)
    {
        script.fileDialog("wavDialog", path(wavName));
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }
    bool waitForIdle(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return startButton()->isEnabled() && script.done(); }, ms);
    }
    void stop() { child<QAction>("stopAction")->trigger(); }
    QStringList files() const { return QDir(dir.path()).entryList({"*.wav"}, QDir::Files | QDir::Hidden); }
    QStringList failures;
    void expectFailure()
    {
        script.messageBox([this](QMessageBox *box) { failures << box->text(); });
    }
};

} // namespace

class FastConversionTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // The same MIDI file, recorded in real time and converted fast.
    void fastTakeIsTheRealTimeTake()
    {
        Rig rig;
        const QByteArray midi = melodyMidi(1.2);
        rig.midi("song.mid", midi);
        rig.startSingle("song.mid", "live.wav");
        QVERIFY(rig.waitForIdle());
        rig.choose(Mode::Fast);
        rig.startSingle("song.mid", "fast.wav");
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        const WavContents live = readWav(rig.path("live.wav"));
        const WavContents fast = readWav(rig.path("fast.wav"));
        QVERIFY2(fast.valid, qPrintable(fast.error));
        QCOMPARE(fast.sampleRate, 44100);
        QCOMPARE(fast.channels, 2);
        QCOMPARE(fast.samples.size(), live.samples.size());
        QVERIFY(fast.samples == live.samples);
        QVERIFY(fast.samples == expectedTake(midi));
        QCOMPARE(rig.files(), (QStringList{"fast.wav", "live.wav"}));
    }

    // Entries are begun in list order, several at once, each read from the
    // list when its take begins. Two at once, whatever the machine has: with
    // as many as four, every entry would have begun before the edit.
    void fastBatchFollowsTheList()
    {
        Rig rig;
        rig.choose(Mode::Fast);
        rig.mainWindow.recording().setParallelConversions(2);
        const QMap<QString, QByteArray> songs{{"a", singleNoteMidi(69, 0.6)}, {"b", singleNoteMidi(72, 0.6)},
                                              {"c", singleNoteMidi(76, 0.6)}, {"d", singleNoteMidi(79, 0.6)},
                                              {"g", singleNoteMidi(84, 0.6)}};
        for (auto it = songs.begin(); it != songs.end(); ++it)
            rig.midi(it.key() + ".mid", it.value());
        for (const char *name : {"a.mid", "b.mid", "c.mid", "d.mid"})
            rig.list.append(QFile::encodeName(rig.path(name)));
        // As the first take ends, before the next entry is read: one entry
        // not yet begun goes, one comes.
        bool edited = false;
        QObject::connect(&rig.mainWindow.recording(), &WindowRecording::statusTextChanged, &rig.mainWindow,
                         [&](const QString &text) {
                             if (edited || text != QStringLiteral("残り3個です"))
                                 return;
                             edited = true;
                             rig.list.removeAt(3);
                             rig.list.append(QFile::encodeName(rig.path("g.mid")));
                         });
        LabelHistory statusTexts(rig.statusLabel());
        rig.startBatch("x.wav");
        QVERIFY(rig.waitForIdle());
        QVERIFY(edited);
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QCOMPARE(rig.files(), (QStringList{"x00.wav", "x01.wav", "x02.wav", "x03.wav"}));
        const QStringList made{"a", "b", "c", "g"};
        for (int i = 0; i < made.size(); ++i) {
            const WavContents take = readWav(rig.path(QStringLiteral("x%1.wav").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY2(take.samples == expectedTake(songs[made[i]]), qPrintable(made[i]));
        }
    }

    // Stopping a fast conversion leaves no half-made file and every existing
    // file as it was; the window can be used again at once.
    void stoppingAFastBatchKeepsExistingFiles()
    {
        Rig rig;
        rig.choose(Mode::Fast);
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("long%1.mid").arg(i);
            rig.midi(name, melodyMidi(240));
            rig.list.append(QFile::encodeName(rig.path(name)));
        }
        writeFixture(rig.path("x00.wav"), "an older take");
        writeFixture(rig.path("x01.wav"), "another older take");
        rig.startBatch("x.wav");
        QTRY_VERIFY(rig.child<QAction>("stopAction")->isEnabled());
        rig.stop();
        QVERIFY(rig.startButton()->isEnabled());
        QVERIFY(!rig.child<QAction>("stopAction")->isEnabled());
        QCOMPARE(rig.statusText(), QStringLiteral("中止しました"));
        QCOMPARE(fileBytes(rig.path("x00.wav")), QByteArray("an older take"));
        QCOMPARE(fileBytes(rig.path("x01.wav")), QByteArray("another older take"));
        QCOMPARE(QDir(rig.dir.path()).entryList({"*.wav"}, QDir::Files | QDir::Hidden),
                 (QStringList{"x00.wav", "x01.wav"}));
    }

    // Stopping a take in real time keeps what was recorded, as closing the
    // window does; beside an existing file, under a name that says so.
    void stoppingARealTimeTakeKeepsWhatWasRecorded_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("keptAs");
        QTest::newRow("new file") << false << "out.wav";
        QTest::newRow("over an existing file") << true << "out (途中まで).wav";
    }

    void stoppingARealTimeTakeKeepsWhatWasRecorded()
    {
        QFETCH(bool, existing);
        QFETCH(QString, keptAs);
        Rig rig;
        if (existing)
            writeFixture(rig.path("out.wav"), "a complete older take");
        rig.midi("long.mid", melodyMidi(20));
        rig.script.fileDialog("midiDialog", rig.path("long.mid")).fileDialog("wavDialog", rig.path("out.wav"));
        if (existing)
            rig.script.messageBox([](QMessageBox *) {}, QMessageBox::Yes);     // replace it? yes
        QTest::mouseClick(rig.startButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !rig.startButton()->isEnabled() && rig.script.done(); }, 10000));
        QTest::qWait(1500);
        rig.stop();
        QVERIFY(rig.startButton()->isEnabled());
        QCOMPARE(rig.statusText(), QStringLiteral("中止しました"));
        const WavContents kept = readWav(rig.path(keptAs));
        QVERIFY2(kept.valid, qPrintable(kept.error));
        QVERIFY(firstSoundFrame(kept) > 0);
        QVERIFY(kept.seconds() < 20);
        if (existing)
            QCOMPARE(fileBytes(rig.path("out.wav")), QByteArray("a complete older take"));
    }

    // The window shows how far the batch is and how long it will take.
    void progressAndTimeLeftReachTheWindow()
    {
        Rig rig;
        for (const char *name : {"a.mid", "b.mid"}) {
            rig.midi(name, melodyMidi(2.5));
            rig.list.append(QFile::encodeName(rig.path(name)));
        }
        auto *bar = rig.child<QProgressBar>("progressBar");
        QVERIFY(bar->isHidden());
        QList<int> values;
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            if (bar->isVisible())
                values << value;
        });
        rig.startBatch("x.wav");
        QVERIFY(rig.waitForIdle());
        QVERIFY(bar->isHidden());
        // However fast the machine, what the bar showed only went forward.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
    }

    // The bar follows what the takes report, and says the time left once
    // there is a rate to tell it by: takes here report how far they are.
    void barFollowsWhatTheTakesReport()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.choose(Mode::Fast);
        rig.mainWindow.recording().setParallelConversions(1);
        for (const char *name : {"a.mid", "b.mid"}) {
            rig.midi(name, melodyMidi(2.5));
            rig.list.append(QFile::encodeName(rig.path(name)));
        }
        auto *bar = rig.child<QProgressBar>("progressBar");
        rig.startBatch("x.wav");
        QTRY_VERIFY(takes.current);
        takes.current->setProgress({1, 2});
        QTRY_COMPARE(bar->value(), 250);
        takes.finishTake();
        QTRY_COMPARE(takes.log.size(), 3);
        takes.current->setProgress({3, 4});
        QTRY_COMPARE(bar->value(), 875);
        QTRY_VERIFY2(QRegularExpression(QStringLiteral("^残り約 \\d+:\\d\\d$")).match(bar->text()).hasMatch(),
                     qPrintable(bar->text()));
        takes.finishTake();
        QVERIFY(rig.waitForIdle());
        QVERIFY(bar->isHidden());
    }

    // A file lasts as long as it says: to its last sound's end, and at
    // least to its End of Track, unless that lies far beyond.
    void endOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<double>("atLeastSeconds");     // of music
        QTest::addColumn<double>("atMostSeconds");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a rest at the end") << noteThenRest(69, 0.5, 2.5) << 3.0 << 3.1 << "";
        QTest::newRow("5 s of silence")
            << midiHeader(0, 1, 480) + TrackBytes().at(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).end(quint32(ticksFor(5.0))).chunk()
            << 5.0 << 5.1 << "";
        QTest::newRow("an End of Track an hour late") << noteThenRest(69, 0.5, 3600) << 0.5 << 5.0 << "最後の音";
    }

    void endOfTheFile()
    {
        QFETCH(QByteArray, midi);
        QFETCH(double, atLeastSeconds);
        QFETCH(double, atMostSeconds);
        QFETCH(QString, notice);
        Rig rig;
        rig.choose(Mode::Fast);
        QStringList messages;
        QObject::connect(&rig.mainWindow.recording(), &WindowRecording::notice, [&](const QString &text) { messages << text; });
        rig.midi("song.mid", midi);
        rig.startSingle("song.mid", "out.wav");
        QVERIFY(rig.waitForIdle());
        const WavContents take = readWav(rig.path("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const double music = take.seconds();
        QVERIFY2(music >= atLeastSeconds && music <= atMostSeconds, qPrintable(QString::number(music)));
        QVERIFY(take.samples == expectedTake(midi));
        if (notice.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(notice) && messages[0].contains("song.mid"), qPrintable(messages[0]));
        }
    }

    // A file made clipped is said as the take ends, naming it; the take is
    // still a finished one.
    void saysAClippedFile()
    {
        Rig rig;
        rig.choose(Mode::Fast);
        QStringList messages;
        QObject::connect(&rig.mainWindow.recording(), &WindowRecording::notice, [&](const QString &text) { messages << text; });
        MidiWriter writer;
        const int track = writer.addTrack();
        for (int channel = 0; channel < 9; ++channel) {
            writer.program(track, 0, channel, 30);
            for (int note : {36, 40, 43, 48})
                writer.noteOn(track, 0, channel, note, 127);
        }
        writer.noteOff(track, ticksFor(1.0), 0, 36);
        rig.midi("loud.mid", writer.bytes());
        rig.startSingle("loud.mid", "loud.wav");
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("loud.wav") && messages[0].contains("割れています"), qPrintable(messages[0]));
    }

    // A loudness target reached with the limiter is said as the take ends,
    // naming the file and how far it was limited; no warning.
    void saysALimitedFile()
    {
        QSettings().clear();
        QSettings().setValue("sound/normalize", true);
        QSettings().setValue("sound/loudness", -14.0);
        Rig rig(standardTakes(), AppWindows::Remembered::Keep);
        rig.choose(Mode::Fast);
        QStringList messages;
        QObject::connect(&rig.mainWindow.recording(), &WindowRecording::notice, [&](const QString &text) { messages << text; });
        rig.midi("dynamic.mid", quietWithOneLoudChordMidi());
        rig.startSingle("dynamic.mid", "dynamic.wav");
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("dynamic.wav") && messages[0].contains("リミッター")
                     && messages[0].contains("-14 LUFS") && messages[0].contains(" dB"),
                 qPrintable(messages[0]));
    }

    void fileWithNothingAtAllIsRefused()
    {
        Rig rig;
        rig.choose(Mode::Fast);
        rig.midi("empty.mid", midiHeader(0, 1, 480) + TrackBytes().end().chunk());
        rig.script.fileDialog("midiDialog", rig.path("empty.mid"));
        rig.expectFailure();
        QTest::mouseClick(rig.startButton(), Qt::LeftButton);
        QVERIFY(rig.waitForIdle(10000));
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY2(rig.failures[0].contains("empty.mid") && rig.failures[0].contains("再生するものが何もありません"),
                 qPrintable(rig.failures[0]));
        QVERIFY(rig.files().isEmpty());
    }
};

QTEST_MAIN(FastConversionTest)
#include "tst_fastconversion.moc"
