// Files named on the command line, as a file manager's "Open with" starts the
// program: one is recorded at once, several join the recording list, and
// what is not a MIDI file is refused with a drop's words.
#include "core/UserError.h"
#include "midi/Music.h"
#include "support/AppWindows.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/ScriptedTake.h"
#include "ui/GivenFiles.h"

#include <QtTest>
#include <QtWidgets>
#include <fcntl.h>
#include <unistd.h>

using namespace sorvane;

namespace {

struct Rig : AppWindows
{
    using AppWindows::AppWindows;

    QByteArray bytes(const QString &name) const { return QFile::encodeName(path(name)); }
    QByteArray file(const QString &name, const QByteArray &content = singleNoteMidi(60, 0.2))
    {
        writeFixture(path(name), content);
        return bytes(name);
    }
    void open(const QList<QByteArray> &paths)
    {
        // As start-up does: once the event loop runs, so dialogs can be answered.
        QTimer::singleShot(0, &mainWindow, [this, paths] { openGivenFiles(mainWindow, list, paths); });
    }
};

QString openMessage(const QByteArray &path)
{
    try {
        openMusic(path);
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

// One refused file alone, or among files that are taken.
enum class Count { One, AmongOthers };

} // namespace

Q_DECLARE_METATYPE(Count)

class GivenFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    // argv after QApplication took its own options: the bytes as given.
    void argumentsAreTheSystemsBytes()
    {
        QByteArray latin1Name("/m/caf\xe9.mid");       // not UTF-8: kept as it is
        QByteArray program("sorvane"), plain("/m/a b.mid");
        char *argv[] = {program.data(), latin1Name.data(), plain.data()};
        QCOMPARE(givenFiles(3, argv), (QList<QByteArray>{latin1Name, plain}));
        QCOMPARE(givenFiles(1, argv), QList<QByteArray>{});
    }

    // One file: the WAV name alone is asked and the file is recorded, the
    // list left as it was.
    void oneFileIsRecorded()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.list.append("/m/listed.mid");
        const QByteArray midi = rig.file("曲.mid");
        rig.script.fileDialog("wavDialog", rig.path("out.wav"));
        rig.open({midi});
        QTRY_VERIFY(rig.script.done());
        QTRY_COMPARE(takes.log, QStringList{"start 曲.mid > out.wav"});
        QCOMPARE(takes.current->request().music.path, midi);
        QCOMPARE(rig.list.entries(), QList<QByteArray>{"/m/listed.mid"});
        takes.finishTake();
        QTRY_VERIFY(rig.startButton()->isEnabled());
    }

    // Several files: added after what the list holds, in the order given,
    // their bytes kept; nothing is asked and nothing starts.
    void severalFilesJoinTheList()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.list.append("/m/listed.mid");
        const QByteArray first = rig.file("b.mid");
        // A name that is not UTF-8: the file system's bytes, passed on untouched.
        const QByteArray second = QFile::encodeName(rig.dir.path()) + "/caf\xe9.mid";
        const QByteArray music = singleNoteMidi(62, 0.2);
        const int descriptor = ::open(second.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(descriptor >= 0);
        QCOMPARE(::write(descriptor, music.constData(), size_t(music.size())), ssize_t(music.size()));
        ::close(descriptor);
        rig.open({first, second});
        QTRY_COMPARE(rig.list.entries(), (QList<QByteArray>{"/m/listed.mid", first, second}));
        QTest::qWait(50);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(takes.log.isEmpty());
        QVERIFY(rig.startButton()->isEnabled());
    }

    // What is not there or is not a MIDI file gets the open path's own
    // message, as a drop does; among several, the others are still added.
    void whatIsNotMidiIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Count>("count");
        const QByteArray missing;    // no file made
        for (Count count : {Count::One, Count::AmongOthers}) {
            const char *among = count == Count::One ? "alone" : "among others";
            QTest::addRow("missing, %s", among) << "gone.mid" << missing << count;
            QTest::addRow("text file, %s", among) << "notes.txt" << QByteArray("hello") << count;
            QTest::addRow("broken MIDI, %s", among) << "broken.mid" << QByteArray("MThd\0\0", 6) << count;
        }
    }

    void whatIsNotMidiIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(Count, count);
        TakeScript takes;
        Rig rig(takes.factory());
        const QByteArray refused = content.isNull() ? rig.bytes(name) : rig.file(name, content);
        const QString expected = openMessage(refused);
        QVERIFY(!expected.isEmpty());
        QList<QByteArray> given{refused};
        QList<QByteArray> added;
        if (count == Count::AmongOthers) {
            added = {rig.file("a.mid"), rig.file("z.mid")};
            given = {added[0], refused, added[1]};
        }
        QString shown;
        rig.script.messageBox([&](QMessageBox *box) { shown = box->text(); });
        rig.open(given);
        QTRY_VERIFY(rig.script.done());
        QCOMPARE(shown, expected);
        QCOMPARE(rig.list.entries(), added);
        QVERIFY(takes.log.isEmpty());
        QVERIFY(rig.startButton()->isEnabled());
    }
};

QTEST_MAIN(GivenFilesTest)
#include "tst_givenfiles.moc"
