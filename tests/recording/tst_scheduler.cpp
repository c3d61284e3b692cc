// The one scheduler of takes over scripted takes: its two policies after a
// failure (the window's batch begins nothing more, the command line makes
// the rest), how many takes run at once, the stop, and the refusal of a
// fast take from the recording device.
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "recording/TakeScheduler.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/ScriptedTake.h"
#include "take/Takes.h"

#include <QtTest>

using namespace sorvane;

// Lets the enum be stored in a QVariant, which the addColumn and QFETCH of the policy rely on. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(AfterFailure)

namespace {

// A scheduler over scripted takes and a queue of MIDI files made in a
// temporary folder, with what it reported.
struct Rig
{
    QTemporaryDir dir;
    TakeScript script;
    // Declared after script, whose factory it is built from, and so destroyed before it.
    TakeScheduler scheduler{script.factory()};
    QStringList names;
    QStringList ended;              // "a.mid ok", "b.mid failed: …"
    int workEndedCount = 0;
    QString workFailure;
    // The peak over the whole run, where script.running gives only the present number.
    int mostAtOnce = 0;

    explicit Rig(const QStringList &entries)
    {
        for (const QString &name : entries) {
            // Every entry starts as a valid file. A test that wants a broken one overwrites it
            // after building the Rig and before start().
            writeFixture(dir.filePath(name), singleNoteMidi(69, 0.1));
            names << name;
        }
        QObject::connect(&scheduler, &TakeScheduler::takeEnded,
                         [this](int, const QByteArray &input, const QByteArray &, const TakeResult &result) {
                             // Lines are added in the order the takes end, which at the fast pace
                             // can differ from the order of the queue. The message follows a colon
                             // so that tests can cut it off.
                             ended << QFileInfo(QFile::decodeName(input)).fileName()
                                          + (result.made() ? QStringLiteral(" ok") : QStringLiteral(" failed: ") + result.message);
                         });
        QObject::connect(&scheduler, &TakeScheduler::takeBegan, [this] {
            // Sampled as each take begins, the only moment at which the number running can reach a
            // new peak.
            mostAtOnce = std::max(mostAtOnce, int(script.running.size()));
        });
        QObject::connect(&scheduler, &TakeScheduler::workEnded, [this](const QString &failure) {
            // Counted, not just flagged, so that a second report of the end would be noticed.
            workEndedCount += 1;
            workFailure = failure;
        });
    }
    QByteArray path(const QString &name) const { return QFile::encodeName(dir.filePath(name)); }
    // The number is the position in names, so x1.wav belongs to b.mid in these tests.
    QByteArray outputOf(int index) const { return path(QStringLiteral("x%1.wav").arg(index)); }
    TakeJobs jobs()
    {
        // Both callbacks read names through this when the scheduler calls them, so the Rig must
        // outlive the work.
        return TakeJobs{[this] { return int(names.size()); },
                        [this](int index) {
                            // Copied into the opening callback below, which may be called after
                            // this function has returned. The MIDI file is read only in that
                            // callback, so an unreadable one fails as its own entry and not while
                            // the queue is built.
                            const QByteArray input = path(names[index]);
                            return TakeJob{input, outputOf(index),
                                           [input](int rate) { return openMusic(input, rate); }};
                        }};
    }
    void start() { scheduler.start(jobs()); }
    // Ends the oldest take under way, the one of failingTake incomplete.
    void endOldest(const QString &failingTake = {})
    {
        // Asks first whether a failing take was named, and only then reads running.first(), so
        // with a name given something must be running. The output path is compared by its ending,
        // since the folder is temporary.
        const bool fails = !failingTake.isEmpty() && script.running.first()->request().outputPath.endsWith(
                                                         QFile::encodeName(failingTake));
        script.finishTake(!fails, fails ? QStringLiteral("サウンドサーバーとの接続が切れました") : QString());
        // The next take may be begun from the event loop; without this, runToTheEnd could see
        // nothing running and leave too early.
        QCoreApplication::processEvents();
    }
    void runToTheEnd(const QString &failingTake = {})
    {
        // Goes on until nothing is running. The bound of 20 is far above the five entries used at
        // most, and stops a scheduler that would begin takes without end.
        for (int i = 0; i < 20 && !script.running.isEmpty(); ++i)
            endOldest(failingTake);
    }
    QStringList started() const
    {
        QStringList result;
        for (const QString &line : script.log) {
            // The second word of the line is the MIDI file: "start a.mid > x0.wav" gives "a.mid".
            if (line.startsWith(QLatin1String("start ")))
                result << line.section(QLatin1Char(' '), 1, 1);
        }
        return result;
    }
};

} // namespace

// Tests set the pace, the policy and the parallel number before start(), and each one builds a
// fresh scheduler.
class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure in the middle of the work: the MIDI file cannot be read, the
    // take cannot start, or it breaks off.
    void failureInTheMiddle_data()
    {
        QTest::addColumn<AfterFailure>("policy");
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QStringList>("ended");
        QTest::addColumn<QString>("failureNames");

        const QStringList all{"a.mid", "b.mid", "c.mid", "d.mid"};
        // For the faults that strike before b.mid's take is under way: such an entry is reported
        // as ended but leaves no start line in the log.
        const QStringList withoutB{"a.mid", "c.mid", "d.mid"};
        const auto window = AfterFailure::StopBeginning;
        const auto commandLine = AfterFailure::GoOn;
        QTest::newRow("window, MIDI file unreadable") << window << Pace::RealTime << "midi" << QStringList{"a.mid"}
                                                      << QStringList{"a.mid ok", "b.mid failed"} << "b.mid";
        // A take that cannot start is named by its output, x1.wav, while an unreadable MIDI file
        // is named by its input, b.mid.
        QTest::newRow("window, take cannot start") << window << Pace::RealTime << "start" << QStringList{"a.mid"}
                                                   << QStringList{"a.mid ok", "b.mid failed"} << "x1.wav";
        QTest::newRow("window, take breaks off") << window << Pace::RealTime << "breaks"
                                                 << QStringList{"a.mid", "b.mid"}
                                                 << QStringList{"a.mid ok", "b.mid failed"} << "サウンドサーバー";
        // Two places are free at the start: a.mid begins, then b.mid fails to open at once, so its
        // failure is reported before a.mid ends. The free place is not given to c.mid.
        QTest::newRow("window, fast, MIDI file unreadable")
            << window << Pace::Fast << "midi" << QStringList{"a.mid"} << QStringList{"b.mid failed", "a.mid ok"}
            << "b.mid";
        QTest::newRow("command line, MIDI file unreadable")
            << commandLine << Pace::RealTime << "midi" << withoutB
            << QStringList{"a.mid ok", "b.mid failed", "c.mid ok", "d.mid ok"} << "b.mid";
        QTest::newRow("command line, take cannot start")
            << commandLine << Pace::RealTime << "start" << withoutB
            << QStringList{"a.mid ok", "b.mid failed", "c.mid ok", "d.mid ok"} << "x1.wav";
        // The take of b.mid did begin before it broke off, so all four appear as started.
        QTest::newRow("command line, take breaks off")
            << commandLine << Pace::RealTime << "breaks" << all
            << QStringList{"a.mid ok", "b.mid failed", "c.mid ok", "d.mid ok"} << "サウンドサーバー";
        // b.mid fails while a.mid runs and c.mid takes its place; d.mid begins when a.mid ends.
        // The failure therefore comes first and the others end in list order.
        QTest::newRow("command line, fast, MIDI file unreadable")
            << commandLine << Pace::Fast << "midi" << withoutB
            << QStringList{"b.mid failed", "a.mid ok", "c.mid ok", "d.mid ok"} << "b.mid";
    }

    void failureInTheMiddle()
    {
        QFETCH(AfterFailure, policy);
        QFETCH(Pace, pace);
        QFETCH(QString, fault);
        QFETCH(QStringList, started);
        QFETCH(QStringList, ended);
        QFETCH(QString, failureNames);
        Rig rig({"a.mid", "b.mid", "c.mid", "d.mid"});
        rig.scheduler.setAfterFailure(policy);
        rig.scheduler.setPace(pace);
        // Set for every row, but it matters only at the fast pace: the real-time rows still run
        // one take at a time.
        rig.scheduler.setParallelConversions(2);
        if (fault == "midi")
            writeFixture(rig.dir.filePath("b.mid"), "MThd");
        if (fault == "start")
            rig.script.failStart.insert(rig.outputOf(1));
        rig.start();
        // Only a break-off needs a take ended as incomplete; the other two faults come about by
        // themselves when the scheduler reaches b.mid.
        rig.runToTheEnd(fault == "breaks" ? QStringLiteral("x1.wav") : QString());

        QCOMPARE(rig.started(), started);
        QStringList endedShort;
        // Keeps what stands before the first colon: "b.mid failed: …" becomes "b.mid failed", and
        // "a.mid ok" has no colon and stays whole.
        for (const QString &line : rig.ended)
            endedShort << line.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(endedShort, ended);
        // value(0) gives an empty string when no line matches, so a missing failure ends in a
        // failed check and not in an index out of range.
        const QString failureLine = rig.ended.filter(QStringLiteral("b.mid failed")).value(0);
        QVERIFY2(failureLine.contains(failureNames), qPrintable(failureLine));
        // The work ends once, after the takes under way, naming the failure.
        QCOMPARE(rig.workEndedCount, 1);
        QVERIFY2(rig.workFailure.contains(failureNames), qPrintable(rig.workFailure));
        QVERIFY(!rig.scheduler.running());
        const TakeScheduler::Status status = rig.scheduler.status();
        QCOMPARE(status.failed, 1);
        // Every row has exactly one failure among the ended entries: four ended make 3, two ended
        // make 1.
        QCOMPARE(status.made, int(ended.size()) - 1);
        QCOMPARE(status.firstFailure, rig.workFailure);
    }

    // The first entry failing: the window's start throws it, with nothing
    // running; the command line reports it and makes the rest.
    void firstEntryFails_data()
    {
        QTest::addColumn<AfterFailure>("policy");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("window") << AfterFailure::StopBeginning << true << QStringList{};
        QTest::newRow("command line") << AfterFailure::GoOn << false << QStringList{"b.mid"};
    }

    void firstEntryFails()
    {
        QFETCH(AfterFailure, policy);
        QFETCH(bool, throws);
        QFETCH(QStringList, started);
        Rig rig({"a.mid", "b.mid"});
        writeFixture(rig.dir.filePath("a.mid"), "not a MIDI file");
        rig.scheduler.setAfterFailure(policy);
        QString thrown;
        try {
            // Under the window's policy the error of the first entry comes out of this call; under
            // the other it goes to takeEnded and the scheduler moves on to b.mid.
            rig.start();
        } catch (const UserError &error) {
            thrown = error.message();
        }
        QCOMPARE(!thrown.isEmpty(), throws);
        QCOMPARE(rig.started(), started);
        // Does nothing when start() threw, as no take is running then.
        rig.runToTheEnd();
        if (throws) {
            QVERIFY(thrown.contains("a.mid"));
            // The exception is the whole report: neither takeEnded nor workEnded is emitted as
            // well, so a caller does not show the failure twice.
            QVERIFY(rig.ended.isEmpty());
            QCOMPARE(rig.workEndedCount, 0);
        } else {
            QCOMPARE(rig.ended.size(), 2);
            QVERIFY(rig.ended[0].startsWith("a.mid failed"));
            QCOMPARE(rig.workEndedCount, 1);
        }
        QVERIFY(!rig.scheduler.running());
    }

    // As many at once as the pace allows, begun in order, the next as soon
    // as one ends.
    void parallelLimits_data()
    {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("real time is one at a time") << Pace::RealTime << 4 << 1;
        QTest::newRow("fast, one") << Pace::Fast << 1 << 1;
        QTest::newRow("fast, three") << Pace::Fast << 3 << 3;
        QTest::newRow("fast, more than the entries") << Pace::Fast << 8 << 5;
        // A request of 0 means one take per processor core, held between 1 and the five entries: 4
        // cores give 4, 16 cores give 5.
        QTest::newRow("fast, one per core") << Pace::Fast << 0 << std::min(5, std::max(1, QThread::idealThreadCount()));
    }

    void parallelLimits()
    {
        QFETCH(Pace, pace);
        QFETCH(int, requested);
        QFETCH(int, atOnce);
        Rig rig({"a.mid", "b.mid", "c.mid", "d.mid", "e.mid"});
        rig.scheduler.setPace(pace);
        rig.scheduler.setParallelConversions(requested);
        rig.start();
        // Looked at before any event is processed, so the first takes are begun inside start()
        // itself.
        QCOMPARE(int(rig.script.running.size()), atOnce);
        // With three at once, 5 - 3 leaves 2 waiting; with 8 asked for, all five begin and 0 are
        // left.
        QCOMPARE(rig.scheduler.status().notBegun, 5 - atOnce);
        rig.runToTheEnd();
        // The number at the start could be right and still be exceeded later, when an ending take
        // makes room; the peak covers the whole run.
        QCOMPARE(rig.mostAtOnce, atOnce);
        QCOMPARE(rig.started(), (QStringList{"a.mid", "b.mid", "c.mid", "d.mid", "e.mid"}));
        QCOMPARE(rig.workEndedCount, 1);
        QCOMPARE(rig.workFailure, QString());
        QCOMPARE(rig.scheduler.status().made, 5);
    }

    // The stop ends every take under way and begins nothing more; nothing
    // is reported after it.
    void stopEndsTheWork_data()
    {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<QStringList>("stopped");
        // Two at once are asked for in both rows, but at real time only a.mid is under way to be
        // stopped.
        QTest::newRow("real time") << Pace::RealTime << QStringList{"stop a.mid > x0.wav"};
        QTest::newRow("fast, two at once") << Pace::Fast << QStringList{"stop a.mid > x0.wav", "stop b.mid > x1.wav"};
    }

    void stopEndsTheWork()
    {
        QFETCH(Pace, pace);
        QFETCH(QStringList, stopped);
        // Both policies are tried because the one that goes on after a failure must not take a
        // stop for a failure and make the rest.
        for (const AfterFailure policy : {AfterFailure::StopBeginning, AfterFailure::GoOn}) {
            Rig rig({"a.mid", "b.mid", "c.mid"});
            rig.scheduler.setPace(pace);
            rig.scheduler.setParallelConversions(2);
            rig.scheduler.setAfterFailure(policy);
            rig.start();
            QCOMPARE(rig.scheduler.stop(), QString());
            QCOMPARE(rig.script.log.filter(QStringLiteral("stop ")), stopped);
            QVERIFY(!rig.scheduler.running());
            // Anything queued before the stop would begin or report now; the checks below show
            // that c.mid stays unbegun and that the stopped takes are not reported as ended.
            QCoreApplication::processEvents();
            QCOMPARE(rig.started().size(), stopped.size());
            QVERIFY(rig.ended.isEmpty());
            QCOMPARE(rig.workEndedCount, 0);
        }
    }

    // The recording device plays at the music's speed: a fast take of it is
    // refused, naming the file, before any sound server is asked.
    void fastTakeFromTheDeviceIsRefused()
    {
        QTemporaryDir dir;
        writeFixture(dir.filePath("a.mid"), singleNoteMidi(69, 0.1));
        // Uses the standard takes in place of the scripted ones, so no Rig is built here.
        TakeScheduler scheduler(standardTakes());
        scheduler.setOrigin(SoundOrigin::RecordingDevice);
        scheduler.setPace(Pace::Fast);
        const QByteArray input = QFile::encodeName(dir.filePath("a.mid"));
        const QByteArray output = QFile::encodeName(dir.filePath("out.wav"));
        QString message;
        try {
            // The policy is left as it is by default, and the refusal is expected as an exception
            // from start(), like the first failing entry under the window's policy.
            scheduler.start(TakeJobs{[] { return 1; }, [&](int) {
                                         return TakeJob{input, output, [&](int rate) { return openMusic(input, rate); }};
                                     }});
        } catch (const UserError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains("out.wav") && message.contains(QStringLiteral("高速変換")), qPrintable(message));
        // The refusal comes before the output is created, so no empty file is left behind.
        QVERIFY(!QFile::exists(dir.filePath("out.wav")));
    }
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
