// The recording sequences over scripted devices: the order of the device
// commands, what the window shows, the batch, and every failure returning the
// program to Idle.
#include "media/UserError.h"
#include "recording/BatchTakePath.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingHost.h"
#include "recording/WavSeedFile.h"
#include "recordlist/RecordingList.h"
#include "support/ScriptedDevice.h"

#include <QtTest>
#include <deque>
#include <optional>

namespace {

// The window side, answering dialogs from queues and recording what is shown.
class FakeHost : public RecordingHost
{
public:
    // Each dialog shown takes one answer from the front. A byte string accepts the dialog with
    // that name and std::nullopt cancels it. A queue that has run out also cancels, so a test
    // queues only the dialogs it means to accept.
    std::deque<std::optional<QByteArray>> openAnswers, saveAnswers;
    // A cancelled dialog leaves the name of the last accepted one in place.
    QByteArray openName, saveName;
    bool goEnabled = true;
    bool timerEnabled = false;
    QString nokori = QStringLiteral("停止中");
    QString label = QStringLiteral("0:0");
    // Every text set, in order. nokori holds just the latest one, so the countdown of a batch can
    // be checked only here.
    QStringList nokoriShown;
    RecordingList list;

    bool showOpenDialog() override { return answer(openAnswers, openName); }
    QByteArray openDialogFileName() const override { return openName; }
    bool showSaveDialog() override { return answer(saveAnswers, saveName); }
    QByteArray saveDialogFileName() const override { return saveName; }
    void setGoEnabled(bool enabled) override { goEnabled = enabled; }
    void setNokori(const QString &text) override
    {
        nokori = text;
        nokoriShown << text;
    }
    void setLabel(const QString &text) override { label = text; }
    void setTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    const RecordingList &recordingList() const override { return list; }

private:
    // Serves both dialogs: takes the next answer, stores its name if there is one, and returns
    // whether the dialog counts as accepted.
    static bool answer(std::deque<std::optional<QByteArray>> &answers, QByteArray &name)
    {
        if (answers.empty())
            return false;
        // Copied before pop_front(), which destroys the element in the queue.
        const std::optional<QByteArray> next = answers.front();
        answers.pop_front();
        if (next)
            name = *next;
        return next.has_value();
    }
};

// The engine wired as the main window wires it; failures that leave a
// handler are collected instead of shown.
struct Rig
{
    // Members are built in this order and destroyed in reverse. script must come before the
    // players, which are built from its opener, and host and both players before the engine that
    // is given them.
    QTemporaryDir dir;
    DeviceScript script;
    FakeHost host;
    // Both players open their devices through the same script, so one log shows the commands to
    // player and recorder interleaved.
    MediaPlayer pl{script.opener()};
    MediaPlayer rc{script.opener()};
    RecordingControl engine{host, pl, rc};
    QStringList failures;

    // Only pl is connected; notifications of rc do not reach the engine here. The call goes
    // through handle() because plNotify() can throw UserError, and an exception must not travel
    // through Qt's signal delivery.
    Rig()
    {
        QObject::connect(&pl, &MediaPlayer::notified, [this](MediaPlayer::NotifyResult result, const QString &m) {
            handle([&] { engine.plNotify(result, m); });
        });
    }
    QByteArray path(const QString &name) const { return QFile::encodeName(dir.filePath(name)); }
    // Runs a handler and keeps the message of a UserError in failures. Any other exception passes
    // through and ends the test.
    void handle(const std::function<void()> &handler)
    {
        try {
            handler();
        } catch (const UserError &error) {
            failures << error.message();
        }
    }
    void go() { handle([this] { engine.goClick(); }); }
    // Ends the scripted playback and then runs pending events, so a queued notification has
    // reached the engine when this returns and the caller can check the result directly.
    void endPlayback(bool ok = true, const QString &message = {})
    {
        script.endPlayback(ok, message);
        QCoreApplication::processEvents();
    }
    // Calls the timer handler directly, whatever host.timerEnabled says. One call stands for one
    // second, and no real time passes.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            engine.timerTimer();
    }
    // Start usable, timer off and both devices closed. The take index and the status text are not
    // part of this and are checked separately.
    bool idle() const { return host.goEnabled && !host.timerEnabled && !pl.isOpen() && !rc.isOpen(); }
    // Appends full paths in the temporary folder. No files are created there, since the scripted
    // devices stand in for the real ones.
    void addEntries(const QStringList &names)
    {
        for (const QString &name : names)
            host.list.append(path(name));
    }
};

// Gives an empty array for a missing file as well as for an empty one, so it suits comparisons
// with expected content, not checks for absence.
QByteArray fileBytes(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length is passed explicitly because the header is binary: without it the text would end at
// the first zero byte.
const QByteArray seed(reinterpret_cast<const char *>(WavSeedHeader.data()), 58);

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    // The label is minutes and seconds without padding: 65 ticks are 1 minute and 5 seconds,
    // "1:5". Minutes run on past 59, so 7559 ticks give "125:59".
    void elapsedTime_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("label");
        QTest::newRow("first tick") << 1 << "0:1";
        QTest::newRow("no leading zero") << 65 << "1:5";
        QTest::newRow("after 59 seconds") << 60 << "1:0";
        QTest::newRow("an hour, not wrapped") << 3600 << "60:0";
        QTest::newRow("long take") << 125 * 60 + 59 << "125:59";
    }

    void elapsedTime()
    {
        QFETCH(int, ticks);
        QFETCH(QString, label);
        Rig rig;
        // No take is started: the count of a new engine begins at zero and advances with the ticks
        // alone.
        rig.tick(ticks);
        QCOMPARE(rig.host.label, label);
    }

    // One whole take with an empty list, which makes Start ask for the MIDI file and then for the
    // output. A second take on the same engine shows what is carried over.
    void singleTake()
    {
        Rig rig;
        rig.host.openAnswers = {rig.path("song.mid")};
        rig.host.saveAnswers = {rig.path("out.wav")};
        rig.go();
        // The recorder runs before playback starts, so the beginning of the music is not lost.
        // takeLog() also empties the log, which is why the next comparison lists only later
        // commands.
        QCOMPARE(rig.script.takeLog(), (QStringList{"open song.mid", "open out.wav", "record out.wav", "play song.mid"}));
        // The seed is already on disk while the take is running, before any save command.
        QCOMPARE(fileBytes(rig.path("out.wav")), seed);
        QVERIFY(!rig.host.goEnabled);
        QVERIFY(rig.host.timerEnabled);
        QCOMPARE(rig.host.nokori, QStringLiteral("録音中"));
        QCOMPARE(rig.host.label, QStringLiteral("0:0"));   // not refreshed until the first tick
        rig.tick(3);

        rig.endPlayback();
        // Both devices stop before either is closed. The recorder has to stay open until its save
        // is done, so its close comes last.
        QCOMPARE(rig.script.takeLog(), (QStringList{"stop song.mid", "stop out.wav", "close song.mid",
                                                    "save out.wav", "close out.wav"}));
        QVERIFY(rig.idle());
        QCOMPARE(rig.host.nokori, QStringLiteral("終了"));
        QCOMPARE(rig.host.label, QStringLiteral("0:3"));
        QVERIFY(rig.failures.isEmpty());

        // The next take keeps the previous final time until its first tick.
        rig.host.openAnswers = {rig.path("song.mid")};
        rig.host.saveAnswers = {rig.path("out2.wav")};
        rig.go();
        QCOMPARE(rig.host.label, QStringLiteral("0:3"));
        rig.tick();
        QCOMPARE(rig.host.label, QStringLiteral("0:1"));
    }

    // The MIDI file is opened between the two dialogs. Cancelling the first therefore reaches no
    // device, while cancelling the second must close the player again.
    void cancelledDialogs_data()
    {
        QTest::addColumn<bool>("chooseMidi");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("open dialog cancelled") << false << QStringList{};
        QTest::newRow("save dialog cancelled") << true << QStringList{"open song.mid", "close song.mid"};
    }

    void cancelledDialogs()
    {
        QFETCH(bool, chooseMidi);
        QFETCH(QStringList, log);
        Rig rig;
        // Without this the queue is empty and the open dialog counts as cancelled. The trailing
        // nullopt would cancel a second open dialog, should one appear.
        if (chooseMidi)
            rig.host.openAnswers = {rig.path("song.mid"), std::nullopt};
        rig.host.saveAnswers = {std::nullopt};
        rig.go();
        QCOMPARE(rig.script.log, log);
        QVERIFY(rig.idle());
        QCOMPARE(rig.host.nokori, QStringLiteral("停止中"));
        QCOMPARE(rig.host.label, QStringLiteral("0:0"));
        QCOMPARE(rig.engine.state().takeIndex, 0);
        QVERIFY(rig.failures.isEmpty());
        // The seed file is written only once the save dialog has been accepted, so a cancelled
        // take leaves the folder empty.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files).size(), 0);
    }

    // Every failure of a single take: shown once, naming the file, and the
    // program back in Idle with Start usable.
    void singleTakeFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // The text left after the failure shows how far the take got: up to opening the recorder
        // it is unchanged, from the record command on it already reads 録音中.
        QTest::addColumn<QString>("nokori");
        QTest::newRow("MIDI file cannot be opened") << "openMidi" << "song.mid" << "停止中";
        QTest::newRow("seed file cannot be written") << "seed" << "no-folder/out.wav" << "停止中";
        QTest::newRow("recorder cannot be opened") << "openWav" << "out.wav" << "停止中";
        QTest::newRow("recording cannot start") << "record" << "out.wav" << "録音中";
        QTest::newRow("playback cannot start") << "play" << "song.mid" << "録音中";
        QTest::newRow("save fails") << "save" << "out.wav" << "録音中";
        // Here the player reports the fault, yet the message must name the output file, the one
        // whose recording was cut short.
        QTest::newRow("playback breaks off") << "breaks" << "out.wav" << "録音中";
    }

    void singleTakeFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, nokori);
        Rig rig;
        // The folder no-folder is never created, so writing the seed fails in the real file system
        // and not through the script.
        const QByteArray wav = rig.path(fault == "seed" ? "no-folder/out.wav" : "out.wav");
        rig.host.openAnswers = {rig.path("song.mid")};
        rig.host.saveAnswers = {wav};
        if (fault == "openMidi")
            rig.script.failOpen.insert(rig.path("song.mid"));
        rig.script.failOpen.insert(fault == "openWav" ? wav : QByteArray());
        rig.script.failRecord = fault == "record";
        rig.script.failPlay = fault == "play";
        rig.script.failSave = fault == "save";
        rig.go();
        // The other faults strike inside go(). For "save" playback has to end normally so that
        // saving is tried at all; for "breaks" it ends with ok false and an error text.
        if (fault == "save" || fault == "breaks")
            rig.endPlayback(fault == "save", QStringLiteral("サウンドサーバーとの接続が切れました"));
        QTest::qWait(20);   // any late notification must change nothing
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY2(rig.failures.at(0).contains(message), qPrintable(rig.failures.at(0)));
        QVERIFY(rig.idle());
        QCOMPARE(rig.host.nokori, nokori);
        QCOMPARE(rig.engine.state().takeIndex, 0);
        QVERIFY(!rig.engine.takeRunning());

        // Start works again at once.
        rig.script = DeviceScript();
        rig.failures.clear();
        rig.host.openAnswers = {rig.path("song.mid")};
        rig.host.saveAnswers = {rig.path("again.wav")};
        rig.go();
        rig.endPlayback();
        QCOMPARE(rig.failures, QStringList());
        QCOMPARE(rig.host.nokori, QStringLiteral("終了"));
    }

    // With entries in the list Start asks only for the output name, so no open answer is queued.
    // That one name supplies the numbered names of all three takes.
    void batchRecordsEveryEntry()
    {
        Rig rig;
        rig.addEntries({"a.mid", "b.mid", "c.mid"});
        rig.host.saveAnswers = {rig.path("x.wav")};
        rig.go();
        QCOMPARE(rig.host.label, QStringLiteral("0:0"));
        rig.tick(2);
        // Each end of playback saves the current take and starts the next within the same call;
        // the third finds no further entry and ends the batch.
        for (int i = 0; i < 3; ++i)
            rig.endPlayback();
        // The number is the list size minus the take index: 3-0, 3-1 and 3-2, then the closing
        // text.
        QCOMPARE(rig.host.nokoriShown, (QStringList{"残り3個です", "残り2個です", "残り1個です", "終了"}));
        const QStringList plays = rig.script.log.filter(QRegularExpression("^(play|save) "));
        QCOMPARE(plays, (QStringList{"play a.mid", "save x00.wav", "play b.mid", "save x01.wav", "play c.mid",
                                     "save x02.wav"}));
        // The chosen name is only a pattern for the numbered files and is not created itself.
        QVERIFY(!QFile::exists(rig.dir.filePath("x.wav")));
        QCOMPARE(fileBytes(rig.path("x02.wav")), seed);
        QVERIFY(rig.idle());
        QCOMPARE(rig.engine.state().takeIndex, 0);
        // The index goes back to 0 but batchActive stays set after the batch.
        // singleTakeAfterBatch() covers what follows from that.
        QVERIFY(rig.engine.state().batchActive);
        QCOMPARE(rig.host.label, QStringLiteral("0:0"));   // the last take ran no tick
    }

    // The list is read live at the start of every take.
    void batchFollowsListEdits_data()
    {
        // The edit is made while take 0 runs, and the next take uses index 1 of the edited list.
        // Adding d gives 4-1 = 3 remaining again. Deleting a leaves b, c, so index 1 is c and b is
        // passed over. Moving a to the end gives b, c, a, so c and then a are played.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("entry added") << "add" << QStringList{"a", "b", "c", "d"}
                                     << QStringList{"残り3個です", "残り3個です", "残り2個です", "残り1個です", "終了"};
        QTest::newRow("list cleared") << "clear" << QStringList{"a"} << QStringList{"残り3個です", "終了"};
        QTest::newRow("current entry deleted") << "deleteCurrent" << QStringList{"a", "c"}
                                               << QStringList{"残り3個です", "残り1個です", "終了"};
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
        rig.host.saveAnswers = {rig.path("x.wav")};
        rig.go();
        if (edit == "add")
            rig.addEntries({"d.mid"});
        else if (edit == "clear")
            rig.host.list.clear();
        else if (edit == "deleteCurrent")
            rig.host.list.removeAt(0);
        else if (edit == "moveFirstToEnd")
            rig.host.list.move(0, 2);
        // The bound keeps a batch that fails to end from looping forever; the longest row needs
        // four takes.
        for (int i = 0; i < 6 && rig.engine.takeRunning(); ++i)
            rig.endPlayback();
        QStringList actual;
        // Cuts "play a.mid" down to "a": five characters off the front and the four of ".mid" off
        // the end.
        for (const QString &line : rig.script.log.filter(QRegularExpression("^play ")))
            actual << line.mid(5).chopped(4);
        QCOMPARE(actual, played);
        QCOMPARE(rig.host.nokoriShown, shown);
        QVERIFY(rig.idle());
    }

    void failingEntryStopsTheBatch()
    {
        Rig rig;
        rig.addEntries({"a.mid", "bad.mid", "c.mid"});
        // Only the second entry is refused, so the first take is complete and saved before the
        // failure.
        rig.script.failOpen.insert(rig.path("bad.mid"));
        rig.host.saveAnswers = {rig.path("x.wav")};
        rig.go();
        rig.endPlayback();
        QCOMPARE(rig.failures.size(), 1);
        QVERIFY(rig.failures.at(0).contains("bad.mid"));
        // The remaining count is set before the MIDI file is opened, so it already counts the
        // failing entry: 3-1 = 2.
        QCOMPARE(rig.host.nokori, QStringLiteral("残り2個です"));
        QVERIFY(rig.idle());
        QCOMPARE(rig.engine.state().takeIndex, 0);
        QVERIFY(rig.script.log.contains("save x00.wav"));
        // The entry failed to open before its seed was written, so no empty x01.wav is left
        // behind.
        QVERIFY(!QFile::exists(rig.dir.filePath("x01.wav")));
    }

    // batchActive is still set from the batch before, so after the single take index 1 is looked
    // up in the list. With none or one entry that is past the end. With two, a second take runs
    // and is saved as s01.wav.
    void singleTakeAfterBatch_data()
    {
        QTest::addColumn<QStringList>("addedDuringTake");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("list still empty") << QStringList{} << QStringList{"save s.wav"};
        QTest::newRow("one entry added") << QStringList{"p.mid"} << QStringList{"save s.wav"};
        QTest::newRow("two entries added") << QStringList{"p.mid", "q.mid"}
                                           << QStringList{"save s.wav", "save s01.wav"};
    }

    void singleTakeAfterBatch()
    {
        QFETCH(QStringList, addedDuringTake);
        QFETCH(QStringList, saved);
        Rig rig;
        rig.addEntries({"a.mid"});
        rig.host.saveAnswers = {rig.path("x.wav")};
        rig.go();
        rig.endPlayback();
        // Emptying the list makes the next Start ask for a MIDI file again, while the engine keeps
        // its state from the batch.
        rig.host.list.clear();
        // Called only to empty the log, so that the saves counted below belong to the single take.
        rig.script.takeLog();
        rig.host.nokoriShown.clear();

        rig.host.openAnswers = {rig.path("song.mid")};
        rig.host.saveAnswers = {rig.path("s.wav")};
        rig.go();
        rig.addEntries(addedDuringTake);
        for (int i = 0; i < 3 && rig.engine.takeRunning(); ++i)
            rig.endPlayback();
        QCOMPARE(rig.script.log.filter(QRegularExpression("^save ")), saved);
        QCOMPARE(rig.host.nokori, QStringLiteral("終了"));
        QVERIFY(rig.idle());
    }

    void notificationOutsideATakeIsIgnored()
    {
        Rig rig;
        // Not wrapped in handle(), so a UserError thrown for a stray notification would fail the
        // test.
        rig.engine.plNotify(MediaPlayer::NotifyResult::Aborted, {});
        QVERIFY(rig.script.log.isEmpty());
        QCOMPARE(rig.host.nokori, QStringLiteral("停止中"));
    }

    // The number goes in front of the last four bytes, which suits ".wav". "rec.ab" has six bytes,
    // so it goes in after the second: "re00c.ab".
    void takePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        // At least two digits, padded with a zero; from 100 on the number simply grows longer.
        const struct { int index; const char *number; } numbers[] = {
            {0, "00"}, {1, "01"}, {9, "09"}, {10, "10"}, {11, "11"}, {99, "99"}, {100, "100"}};
        for (const auto &n : numbers)
            QTest::addRow("x.wav %d", n.index) << "/d/x.wav" << n.index << QStringLiteral("/d/x%1.wav").arg(n.number);
        QTest::newRow("song.mp3") << "song.mp3" << 0 << "song00.mp3";
        QTest::newRow("rec.ab") << "rec.ab" << 0 << "re00c.ab";
        // Fewer than four bytes leave no room to count back, so the number goes to the very front.
        QTest::newRow("shorter than four bytes") << "a.w" << 3 << "03a.w";
        QTest::newRow("empty") << "" << 1 << "01";
        QTest::newRow("Japanese with ASCII extension") << "/録音/曲.wav" << 12 << "/録音/曲12.wav";
        // Four bytes from the end fall inside the three-byte イ, so the position moves back to the
        // start of that character.
        QTest::newRow("Japanese without extension") << "/d/録音テイク" << 0 << "/d/録音テ00イク";
        // The name has nine UTF-8 bytes. Position 9-4 = 5 lies within 音, which begins at 3, so the
        // number goes in at 3 and no character is split.
        QTest::newRow("Japanese short extension") << "録音.ab" << 5 << "録05音.ab";
    }

    void takePath()
    {
        QFETCH(QString, chosen);
        QFETCH(int, index);
        QFETCH(QString, path);
        QCOMPARE(QString::fromUtf8(batchTakePath(chosen.toUtf8(), index)), path);
    }
};

// Runs without a GUI application. The event loop is still there, which processEvents() and qWait()
// need.
QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"
