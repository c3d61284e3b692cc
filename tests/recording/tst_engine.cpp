// The window's recording over scripted takes: the texts it shows, the
// order of its takes, the batch following the list, and every failure
// returning it to Idle with Start usable.
#include "core/UserError.h"
#include "ui/WindowRecording.h"
#include "recordlist/RecordingList.h"
#include "support/MidiWriter.h"
#include "support/ScriptedTake.h"
#include "support/GuiHelpers.h"

#include <QtTest>

using namespace sorvane;

namespace {

// The engine wired as the main window wires it, with what it shows recorded.
struct Rig
{
    QTemporaryDir dir;
    TakeScript script;
    RecordingList list;
    // Declared after list and script, so it is built once both exist and is destroyed before them.
    // It works on this same list object, which is why tests can edit list in the middle of a
    // batch.
    WindowRecording engine{list, script.factory()};
    bool startEnabled = true;
    // Not the window's first text: a test can see whether the engine wrote it.
    QString elapsed = QStringLiteral("9:59");
    QString status = QStringLiteral("停止中");
    // Keeps each text in the order it was emitted, repeats included, so a batch test can compare
    // the whole sequence and not just the last status.
    QStringList statusShown;
    QStringList failures;

    Rig()
    {
        // The connections have no receiver object, so the lambdas run directly inside the emit.
        // They capture this, so a Rig must stay where it was built.
        QObject::connect(&engine, &WindowRecording::startEnabledChanged, [this](bool on) { startEnabled = on; });
        QObject::connect(&engine, &WindowRecording::elapsedTextChanged, [this](const QString &t) { elapsed = t; });
        QObject::connect(&engine, &WindowRecording::statusTextChanged, [this](const QString &t) {
            status = t;
            statusShown << t;
        });
        QObject::connect(&engine, &WindowRecording::failed, [this](const QString &m) { failures << m; });
    }
    QByteArray path(const QString &name) const { return QFile::encodeName(dir.filePath(name)); }
    // Writes the file anew at each call: using the same name again replaces the earlier contents.
    QByteArray midi(const QString &name, const QByteArray &bytes = singleNoteMidi(69, 0.1))
    {
        writeFixture(dir.filePath(name), bytes);
        return path(name);
    }
    // A failure can reach the user in two ways, thrown from a start call or emitted through
    // failed. Both land in failures, so a size of 1 also shows that it was not reported both ways.
    void handle(const std::function<void()> &handler)
    {
        try {
            handler();
        } catch (const UserError &error) {
            failures << error.message();
        }
    }
    void single(const QString &midiName, const QString &wavName)
    {
        // openMusic is called inside the handler so that a file it cannot read is caught like a
        // failing start. The MIDI file is rewritten with valid notes first.
        handle([&] { engine.startSingle(openMusic(midi(midiName)), path(wavName)); });
    }
    void batch(const QString &wavName)
    {
        handle([&] { engine.startBatch(path(wavName)); });
    }
    void endTake(bool complete = true, const QString &message = {})
    {
        script.finishTake(complete, message);
        // Lets whatever the end of the take has queued run, such as the start of the next entry,
        // before the test looks at the result.
        QCoreApplication::processEvents();
    }
    void tick(int times = 1)
    {
        // Stands in for the seconds timer: one call is one second of the label, so no test waits
        // for real time.
        for (int i = 0; i < times; ++i)
            engine.tick();
    }
    // Asks for both the last signal and the state, since the button and the engine could disagree.
    bool idle() const { return startEnabled && engine.state() == WindowRecording::State::Idle; }
    void addEntries(const QStringList &names)
    {
        for (const QString &name : names)
            list.append(midi(name));
    }
    // Picks the log lines of one kind and cuts off the leading word: "start a.mid > x00.wav"
    // becomes "a.mid > x00.wav". The space added to the word keeps a longer word with the same
    // beginning from matching.
    QStringList takes(const QString &what = QStringLiteral("start")) const
    {
        QStringList result;
        for (const QString &line : script.log) {
            if (line.startsWith(what + QLatin1Char(' ')))
                result << line.mid(what.size() + 1);
        }
        return result;
    }
};

} // namespace

// Each test function builds its own Rig, so no list, log or status carries over from one test or
// data row to the next.
class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    void elapsedTime_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("label");
        QTest::newRow("first tick") << 1 << "0:1";
        QTest::newRow("no leading zero") << 65 << "1:5";
        QTest::newRow("after 59 seconds") << 60 << "1:0";
        QTest::newRow("an hour, not wrapped") << 3600 << "60:0";
        // 125 * 60 + 59 is 7559 ticks. Minutes go on past 59 and there is no hours field, so the
        // label is 125:59.
        QTest::newRow("long take") << 125 * 60 + 59 << "125:59";
    }

    void elapsedTime()
    {
        QFETCH(int, ticks);
        QFETCH(QString, label);
        Rig rig;
        // No take is started here: the label depends on the number of ticks alone.
        rig.tick(ticks);
        QCOMPARE(rig.elapsed, label);
    }

    void singleTake()
    {
        Rig rig;
        rig.single("song.mid", "out.wav");
        QCOMPARE(rig.takes(), QStringList{"song.mid > out.wav"});
        QCOMPARE(rig.script.current->request().origin, SoundOrigin::Synthesizer);
        QVERIFY(!rig.startEnabled);
        QCOMPARE(rig.engine.state(), WindowRecording::State::Recording);
        QCOMPARE(rig.status, QStringLiteral("録音中"));
        QCOMPARE(rig.elapsed, QStringLiteral("9:59"));     // not refreshed until the first tick
        rig.tick(3);

        rig.endTake();
        QVERIFY(rig.idle());
        QCOMPARE(rig.status, QStringLiteral("終了"));
        QCOMPARE(rig.elapsed, QStringLiteral("0:3"));
        QVERIFY(rig.failures.isEmpty());

        // The next take keeps the previous final time until its first tick.
        rig.engine.setSource(SoundOrigin::RecordingDevice, Pace::RealTime);
        rig.single("song.mid", "out2.wav");
        QCOMPARE(rig.script.current->request().origin, SoundOrigin::RecordingDevice);
        QCOMPARE(rig.elapsed, QStringLiteral("0:3"));
        // The count was reset when the take started although the old text stayed: one tick gives
        // 0:1, where a count carried on from 0:3 would give 0:4.
        rig.tick();
        QCOMPARE(rig.elapsed, QStringLiteral("0:1"));
    }

    // Every failure of a single take: reported once, naming the file, and
    // the engine back in Idle with Start usable.
    void singleTakeFailures_data()
    {
        QTest::addColumn<QString>("fault");
        // Only a part of the expected message, looked for with contains, so the rest of the
        // wording may change.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::newRow("MIDI file is not one") << "midi" << "song.mid" << "停止中";
        QTest::newRow("take cannot start") << "start" << "out.wav" << "停止中";
        QTest::newRow("take breaks off") << "breaks" << "サウンドサーバー" << "停止中";
    }

    void singleTakeFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, status);
        Rig rig;
        // The script refuses takes by output path, so the path must be entered before the start. A
        // later take into another file is not affected.
        if (fault == "start")
            rig.script.failStart.insert(rig.path("out.wav"));
        // Does not go through single(), which would write a valid song.mid over the broken one.
        // The opening still happens inside handle, so the error is collected.
        if (fault == "midi") {
            rig.midi("song.mid", "not a MIDI file");
            rig.handle([&] { rig.engine.startSingle(openMusic(rig.path("song.mid")), rig.path("out.wav")); });
        } else {
            rig.single("song.mid", "out.wav");
        }
        // Only here is a take running that can be ended; in the other two cases the failure came
        // before any take was under way.
        if (fault == "breaks")
            rig.endTake(false, QStringLiteral("サウンドサーバーとの接続が切れました"));
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY2(rig.failures.at(0).contains(message), qPrintable(rig.failures.at(0)));
        QVERIFY(rig.idle());
        QCOMPARE(rig.status, status);

        // Start works again at once.
        rig.failures.clear();
        // Works for all three faults: single() replaces the broken song.mid, and again.wav is not
        // among the refused outputs.
        rig.single("song.mid", "again.wav");
        rig.endTake();
        QCOMPARE(rig.failures, QStringList());
        QCOMPARE(rig.status, QStringLiteral("終了"));
    }

    void batchRecordsEveryEntry()
    {
        Rig rig;
        rig.addEntries({"a.mid", "b.mid", "c.mid"});
        // The output name is a pattern: the position in the list goes before the extension as two
        // digits, from 00, so x.wav gives x00.wav, x01.wav and x02.wav.
        rig.batch("x.wav");
        QCOMPARE(rig.elapsed, QStringLiteral("9:59"));     // the first take keeps the old time
        rig.tick(2);
        rig.endTake();
        QCOMPARE(rig.elapsed, QStringLiteral("0:0"));      // every later take starts from 0:0
        for (int i = 0; i < 2; ++i)
            rig.endTake();
        // The number includes the entry being recorded: with three entries the first take shows 3
        // and the last shows 1.
        QCOMPARE(rig.statusShown, (QStringList{"残り3個です", "残り2個です", "残り1個です", "終了"}));
        QCOMPARE(rig.takes(), (QStringList{"a.mid > x00.wav", "b.mid > x01.wav", "c.mid > x02.wav"}));
        QVERIFY(rig.idle());
    }

    // The list is read live at the start of every take.
    void batchFollowsListEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("shown");
        // d is added while a is recorded. When a ends, b, c and d are left, so 3 is shown a second
        // time.
        QTest::newRow("entry added") << "add" << QStringList{"a", "b", "c", "d"}
                                     << QStringList{"残り3個です", "残り3個です", "残り2個です", "残り1個です", "終了"};
        QTest::newRow("list cleared") << "clear" << QStringList{"a"} << QStringList{"残り3個です", "終了"};
        // The engine goes on by position, not by entry. With a removed the list is b, c; the next
        // position is 1, which is now c, so b is passed over and the number drops from 3 to 1.
        QTest::newRow("current entry deleted") << "deleteCurrent" << QStringList{"a", "c"}
                                               << QStringList{"残り3個です", "残り1個です", "終了"};
        // The list becomes b, c, a. Position 1 is c and position 2 is a, which is therefore
        // recorded a second time, while b at position 0 is not reached.
        QTest::newRow("recorded entry moved behind") << "moveFirstToEnd" << QStringList{"a", "c", "a"}
                                                     << QStringList{"残り3個です", "残り2個です", "残り1個です", "終了"};
    }

    void batchFollowsListEdits()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, played);
        QFETCH(QStringList, shown);
        Rig rig;
        rig.addEntries({"a.mid", "b.mid", "c.mid"});
        rig.batch("x.wav");
        if (edit == "add")
            rig.addEntries({"d.mid"});
        else if (edit == "clear")
            rig.list.clear();
        else if (edit == "deleteCurrent")
            rig.list.removeAt(0);
        else if (edit == "moveFirstToEnd")
            rig.list.move(0, 2);
        // The bound is above the longest expected run of four takes, so an engine that never
        // returns to Idle fails the comparisons below instead of looping for ever.
        for (int i = 0; i < 6 && !rig.idle(); ++i)
            rig.endTake();
        QStringList actual;
        // Keeps the text before the first dot: "b.mid > x01.wav" becomes "b".
        for (const QString &take : rig.takes())
            actual << take.section(QLatin1Char('.'), 0, 0);
        QCOMPARE(actual, played);
        QCOMPARE(rig.statusShown, shown);
        QVERIFY(rig.idle());
    }

    void failingEntryStopsTheBatch()
    {
        Rig rig;
        rig.addEntries({"a.mid"});
        rig.list.append(rig.midi("bad.mid", "MThd"));
        rig.addEntries({"c.mid"});
        rig.batch("x.wav");
        // Ends a.mid only. The engine then tries bad.mid by itself, so the failure arrives through
        // the signal and not as an exception to the test.
        rig.endTake();
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY2(rig.failures.at(0).contains("bad.mid"), qPrintable(rig.failures.at(0)));
        // The number for the second entry was already shown when its file failed, and it stays:
        // three entries less the one recorded. No take was begun for bad.mid, so the log below
        // holds a.mid alone.
        QCOMPARE(rig.status, QStringLiteral("残り2個です"));
        QVERIFY(rig.idle());
        QCOMPARE(rig.takes(), QStringList{"a.mid > x00.wav"});

        // A new batch starts again from the first entry.
        rig.list.removeAt(1);
        rig.batch("y.wav");
        QCOMPARE(rig.takes().last(), QStringLiteral("a.mid > y00.wav"));
    }

    void singleTakeAfterBatch_data()
    {
        QTest::addColumn<QStringList>("addedDuringTake");
        QTest::addColumn<QStringList>("takes");
        // The rows show that a single take counts as position 0: when it ends the engine looks at
        // position 1 of the list. One added entry sits at 0 and is not played; with two, q.mid at
        // 1 follows, and its output is numbered after the single take's name, s01.wav.
        QTest::newRow("list still empty") << QStringList{} << QStringList{"song.mid > s.wav"};
        QTest::newRow("one entry added") << QStringList{"p.mid"} << QStringList{"song.mid > s.wav"};
        QTest::newRow("two entries added") << QStringList{"p.mid", "q.mid"}
                                           << QStringList{"song.mid > s.wav", "q.mid > s01.wav"};
    }

    void singleTakeAfterBatch()
    {
        QFETCH(QStringList, addedDuringTake);
        QFETCH(QStringList, takes);
        Rig rig;
        rig.addEntries({"a.mid"});
        rig.batch("x.wav");
        rig.endTake();
        rig.list.clear();
        // Drops the batch's own lines so that takes() below holds only what began from the single
        // take on.
        rig.script.log.clear();

        rig.single("song.mid", "s.wav");
        rig.addEntries(addedDuringTake);
        for (int i = 0; i < 3 && !rig.idle(); ++i)
            rig.endTake();
        QCOMPARE(rig.takes(), takes);
        QCOMPARE(rig.status, QStringLiteral("終了"));
        QVERIFY(rig.idle());
    }

    // Fast conversions of a batch: as many at once as asked, begun in list
    // order, the next one as soon as any ends.
    void fastBatchRunsSeveralAtOnce()
    {
        Rig rig;
        rig.engine.setSource(SoundOrigin::Synthesizer, Pace::Fast);
        rig.engine.setParallelConversions(2);
        rig.addEntries({"a.mid", "b.mid", "c.mid", "d.mid"});
        rig.batch("x.wav");
        QCOMPARE(rig.takes(), (QStringList{"a.mid > x00.wav", "b.mid > x01.wav"}));
        // Ends the second take while the first is still running, to show that a free place is
        // filled at once and not only when the oldest take ends.
        rig.script.finishTakeInto("x01.wav");
        QCoreApplication::processEvents();
        QCOMPARE(rig.takes().last(), QStringLiteral("c.mid > x02.wav"));
        for (int i = 0; i < 4 && !rig.idle(); ++i)
            rig.endTake();
        QCOMPARE(rig.takes(), (QStringList{"a.mid > x00.wav", "b.mid > x01.wav", "c.mid > x02.wav", "d.mid > x03.wav"}));
        // Counts entries not yet finished, not entries not yet begun: with two of the four already
        // running the first text still says 4, and each end lowers it by one.
        QCOMPARE(rig.statusShown, (QStringList{"残り4個です", "残り3個です", "残り2個です", "残り1個です", "終了"}));
        QVERIFY(rig.idle());
        QVERIFY(rig.failures.isEmpty());
    }

    // A failure begins no more entries; the batch ends, reporting it once,
    // when the takes under way have finished.
    void fastBatchFailureWaitsForTheTakesUnderWay()
    {
        Rig rig;
        rig.engine.setSource(SoundOrigin::Synthesizer, Pace::Fast);
        rig.engine.setParallelConversions(2);
        rig.addEntries({"a.mid", "b.mid", "c.mid"});
        rig.batch("x.wav");
        rig.script.finishTakeInto("x00.wav", false, QStringLiteral("ファイル x00.wav に録音できません"));
        QCoreApplication::processEvents();
        // x01.wav is still being made, so the failure of x00.wav is held back: no report, and
        // Start stays disabled.
        QVERIFY(!rig.idle());
        QVERIFY(rig.failures.isEmpty());
        rig.endTake();
        QVERIFY(rig.idle());
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY(rig.failures[0].contains("x00.wav"));
        // c.mid was not begun although a place was free from the moment x00.wav failed.
        QCOMPARE(rig.takes(), (QStringList{"a.mid > x00.wav", "b.mid > x01.wav"}));
    }

    // The user's stop ends every take under way, and says so.
    void stopEndsEveryTakeUnderWay()
    {
        Rig rig;
        rig.engine.setSource(SoundOrigin::Synthesizer, Pace::Fast);
        rig.engine.setParallelConversions(2);
        rig.addEntries({"a.mid", "b.mid", "c.mid"});
        rig.batch("x.wav");
        rig.engine.stop();
        QCOMPARE(rig.takes("stop"), (QStringList{"a.mid > x00.wav", "b.mid > x01.wav"}));
        // Checked before any event is processed: the engine is idle by the time stop() returns.
        QVERIFY(rig.idle());
        QCOMPARE(rig.status, QStringLiteral("中止しました"));
        // Gives a queued start the chance to run; the count of 2 below shows that c.mid did not
        // begin.
        QCoreApplication::processEvents();
        QCOMPARE(rig.takes().size(), 2);
        QVERIFY(rig.failures.isEmpty());
    }

    void stoppingSavesTheTakeUnderWay()
    {
        // No pace is set, and the batch runs one take at a time, so a single stop is logged.
        Rig rig;
        rig.addEntries({"a.mid", "b.mid"});
        rig.batch("x.wav");
        rig.engine.stopAndSave();
        QCOMPARE(rig.takes("stop"), QStringList{"a.mid > x00.wav"});
        QVERIFY(rig.idle());
        // b.mid must not follow once the loop has run, though the take of a.mid was ended from
        // outside in the middle of the batch.
        QCoreApplication::processEvents();
        QCOMPARE(rig.takes(), QStringList{"a.mid > x00.wav"});
    }
};

// Creates a QCoreApplication without any window system; processEvents in the tests needs one.
QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"
