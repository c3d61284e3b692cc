// The player's command and notification rules, over a scripted device.
#include "media/MediaPlayer.h"
#include "media/UserError.h"
#include "support/ScriptedDevice.h"

#include <QtTest>

using Result = MediaPlayer::NotifyResult;
// Needed for the signal's argument in QSignalSpy. Qt extends it to QList<Result>, which the data
// table uses as a column type.
Q_DECLARE_METATYPE(Result)

namespace {

// Reduces the recorded signals to their results in order of arrival, so that one comparison checks
// number, order and values.
QList<Result> results(const QSignalSpy &spy)
{
    QList<Result> out;
    for (const QList<QVariant> &call : spy)
        out << call.at(0).value<Result>();
    return out;
}

} // namespace

// DeviceScript takes the place of the real devices: its opener is passed to the player, its flags
// make an open or a play fail, endPlayback() ends a play on demand, and its log lists what reached
// a device. In each test the script is declared before the players and so is destroyed after them.
class MediaPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    // A row is a list of command words and the results they must give, in order. Without a
    // setNotify() call, open reports nothing while play reports how it ended.
    void notifications_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<Result>>("expected");

        QTest::newRow("open with notify off") << QStringList{"notify0", "open"} << QList<Result>{};
        QTest::newRow("open by default") << QStringList{"open"} << QList<Result>{};
        QTest::newRow("open with notify on") << QStringList{"notify1", "open"} << QList<Result>{Result::Successful};
        QTest::newRow("play to the end") << QStringList{"open", "play", "end"} << QList<Result>{Result::Successful};
        QTest::newRow("play that breaks off") << QStringList{"open", "play", "fail"} << QList<Result>{Result::Failure};
        // The setting applies to the next command, here the play, so even its natural end stays
        // silent.
        QTest::newRow("play without notify") << QStringList{"open", "notify0", "play", "end"} << QList<Result>{};
        // The stop settles the play's outcome. The "end" that follows from the device must not add
        // a second result.
        QTest::newRow("stop aborts play") << QStringList{"open", "play", "stop", "end"} << QList<Result>{Result::Aborted};
        QTest::newRow("close aborts play") << QStringList{"open", "play", "close"} << QList<Result>{Result::Aborted};
        // When stop itself asks for a notification, the waiting play gets Superseded instead of
        // Aborted, and the stop then reports its own Successful.
        QTest::newRow("stop with notify supersedes")
            << QStringList{"open", "play", "notify1", "stop"} << QList<Result>{Result::Superseded, Result::Successful};
        QTest::newRow("stop after the end") << QStringList{"open", "play", "end", "stop", "close"}
                                            << QList<Result>{Result::Successful};
        // The open uses up the setting, so stop and close go back to sending nothing.
        QTest::newRow("the notify setting is used once")
            << QStringList{"notify1", "open", "stop", "close"} << QList<Result>{Result::Successful};
        QTest::newRow("save does not interrupt") << QStringList{"open", "play", "save", "end"}
                                                 << QList<Result>{Result::Successful};
    }

    void notifications()
    {
        QFETCH(QStringList, commands);
        QFETCH(QList<Result>, expected);
        DeviceScript script;
        MediaPlayer player(script.opener());
        player.setFileName("a.mid");
        // Attached before the first command, so that a notification from open is caught too.
        QSignalSpy spy(&player, &MediaPlayer::notified);
        for (const QString &command : commands) {
            if (command == "notify0" || command == "notify1")
                player.setNotify(command == "notify1");
            else if (command == "open")
                player.open();
            else if (command == "play")
                QVERIFY(player.play());
            else if (command == "stop")
                QVERIFY(player.stop());
            else if (command == "save")
                QVERIFY(player.save());
            else if (command == "close")
                player.close();
            else if (command == "end" || command == "fail")
                script.endPlayback(command == "end");
        }
        // A fixed wait, not QTRY_COMPARE, which would stop at the first match and miss a surplus
        // notification. It also lets rows that expect none prove it.
        QTest::qWait(50);
        QCOMPARE(results(spy), expected);
    }

    // Receivers may issue new commands from their slot, so the signal must come from the event
    // loop and not from within the call that caused it. The count is 0 right after the playback
    // ends and 1 once events are processed.
    void notificationsAreQueued()
    {
        DeviceScript script;
        MediaPlayer player(script.opener());
        player.setFileName("a.mid");
        QSignalSpy spy(&player, &MediaPlayer::notified);
        player.open();
        player.play();
        script.endPlayback();
        QCOMPARE(spy.count(), 0);   // never inside the caller
        QTRY_COMPARE(spy.count(), 1);
    }

    // Both players share one script and are active together. Ending the playback must complete
    // only the player that plays; the recorder gets its result from its own stop.
    void eachPlayerGetsOnlyItsOwn()
    {
        DeviceScript script;
        MediaPlayer pl(script.opener()), rc(script.opener());
        pl.setFileName("a.mid");
        rc.setFileName("b.wav");
        QSignalSpy plSpy(&pl, &MediaPlayer::notified), rcSpy(&rc, &MediaPlayer::notified);
        pl.open();
        rc.open();
        QVERIFY(rc.record());
        QVERIFY(pl.play());
        script.endPlayback();
        rc.stop();
        QTRY_COMPARE(plSpy.count(), 1);
        QTRY_COMPARE(rcSpy.count(), 1);
        QCOMPARE(plSpy.at(0).at(0).value<Result>(), Result::Successful);
        QCOMPARE(rcSpy.at(0).at(0).value<Result>(), Result::Aborted);
    }

    void commandsOnAClosedPlayer()
    {
        DeviceScript script;
        MediaPlayer player(script.opener());
        // The list deduces a single pointer type, so the four commands must keep the same
        // signature. Each must throw on a player that was not opened, unlike close().
        for (auto command : {&MediaPlayer::play, &MediaPlayer::record, &MediaPlayer::stop, &MediaPlayer::save}) {
            try {
                (player.*command)();
                QFAIL("no error");
            } catch (const MediaDeviceError &error) {
                QCOMPARE(error.message(), QStringLiteral("MCI デバイスがありません"));
            }
        }
        player.close();   // does nothing
        // An empty log shows that neither the refused commands nor the close tried to open a
        // device.
        QVERIFY(script.log.isEmpty());
    }

    // A new file name takes effect at the next open, which closes the current device before trying
    // the new one. If that fails, the old file isn't reopened.
    void failedOpenLeavesPlayerClosed()
    {
        DeviceScript script;
        script.failOpen.insert("bad.mid");
        MediaPlayer player(script.opener());
        player.setFileName("good.mid");
        player.open();
        player.setFileName("bad.mid");
        QVERIFY_THROWS_EXCEPTION(MediaDeviceError, player.open());
        QVERIFY(!player.isOpen());
        // The failed open leaves no entry, and good.mid is closed exactly once. The extra
        // parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(script.log, (QStringList{"open good.mid", "close good.mid"}));
    }

    // A play that can't start is reported by the return value and errorMessage() alone. The
    // Failure notification is for a play that had started and then broke off.
    void failedPlayIsReportedWithoutNotification()
    {
        DeviceScript script;
        script.failPlay = true;
        MediaPlayer player(script.opener());
        player.setFileName("a.mid");
        QSignalSpy spy(&player, &MediaPlayer::notified);
        player.open();
        QVERIFY(!player.play());
        QVERIFY(!player.errorMessage().isEmpty());
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
    }
};

// The event loop of this QCoreApplication delivers the queued notifications the tests wait for.
QTEST_GUILESS_MAIN(MediaPlayerTest)
#include "tst_mediaplayer.moc"
