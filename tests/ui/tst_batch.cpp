// Batch recording end to end: the windows, the real devices and the private
// sound server. Each entry plays its own pitch, so every file can be checked
// to hold its own entry.
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <QtWidgets>
#include <cmath>

using namespace sorvane;

namespace {

// MIDI note numbers at least three semitones apart, so the pitches (about 440, 554, 659 and 784
// Hz) cannot be mistaken for one another within the 4 Hz the tests allow.
const QMap<QString, int> notes{{"a", 69}, {"c", 73}, {"e", 76}, {"g", 79}};

// Equal temperament from note 69 at 440 Hz: note 73 gives 440 * 2^(4/12), about 554.4 Hz. The
// divisor must stay a floating-point 12.0, since an integer division would turn 4/12 into 0.
double hertz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The pitch that a recorded file holds, or 0 when it holds no sound.
double pitchOf(const QString &path)
{
    const WavContents take = readWav(path);
    const int64_t first = firstSoundFrame(take);
    if (!take.valid || first < 0)
        return 0;
    // Starts 4410 frames after the first sound, past the onset. Together with the 22050 passed
    // here that makes 26460 frames, which is 0.6 s at 44100 Hz, the length of the fixture notes.
    return dominantFrequency(take, first + 4410, 22050);
}

struct Rig : AppWindows
{
    Rig()
    {
        // Every note gets its file, listed or not, so a test can bring in "g" later without
        // writing it first.
        for (auto it = notes.begin(); it != notes.end(); ++it)
            writeFixture(dir.filePath(it.key() + ".mid"), singleNoteMidi(it.value(), 0.6, 79));
    }
    void add(const QStringList &names)
    {
        for (const QString &name : names)
            listWindow.list().append(QFile::encodeName(path(name + ".mid")));
    }
    void start(const QString &wavName)
    {
        // The answer has to be scripted before the click, because the click is what opens the
        // dialog.
        script.fileDialog("wavDialog", path(wavName));
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }
    // An enabled start button counts as idle, so this returns at once if no take has begun. Call
    // it only after start() has taken effect.
    bool waitForIdle() { return QTest::qWaitFor([this] { return startButton()->isEnabled(); }, 60000); }
    // Hidden files are included so that a leftover dot-file ending in .wav would show up. The
    // names come sorted, which lets the tests compare whole lists.
    QStringList wavFiles() const { return QDir(dir.path()).entryList({"*.wav"}, QDir::Files | QDir::Hidden); }
};

} // namespace

class BatchTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    void recordsEveryEntryIntoItsOwnFile()
    {
        Rig rig;
        rig.add({"a", "c", "e"});
        // Must exist before the start, or the first countdown text would be missed. Its first
        // entry is the text the label had while idle.
        LabelHistory statusTexts(rig.statusLabel());
        rig.start("x.wav");
        QVERIFY(rig.script.done());
        QVERIFY(!rig.startButton()->isEnabled());
        QVERIFY(rig.waitForIdle());
        QCOMPARE(statusTexts.texts, (QStringList{"停止中", "残り3個です", "残り2個です", "残り1個です", "終了"}));
        QCOMPARE(rig.wavFiles(), (QStringList{"x00.wav", "x01.wav", "x02.wav"}));
        const QStringList expected{"a", "c", "e"};
        for (int i = 0; i < 3; ++i) {
            const double pitch = pitchOf(rig.path(QStringLiteral("x%1.wav").arg(i, 2, 10, QLatin1Char('0'))));
            // A silent or unreadable file gives pitch 0 and fails here, since no expected pitch is
            // below 440 Hz.
            QVERIFY2(qAbs(pitch - hertz(notes[expected[i]])) < 4, qPrintable(QString::number(pitch)));
        }
    }

    // The list window is opened during the first take and edited there; the
    // change counts from the next take.
    void editsDuringATakeCountFromTheNext_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("pitches");
        QTest::newRow("add") << "add" << QStringList{"x00.wav", "x01.wav", "x02.wav"} << QStringList{"a", "c", "g"};
        QTest::newRow("clear") << "clear" << QStringList{"x00.wav"} << QStringList{"a"};
        // The list is a, c, e while a is recorded at position 0. Deleting a moves c to position 0
        // and e to position 1, and the next take reads position 1, so c is skipped and e becomes
        // x01.wav.
        QTest::newRow("delete the current entry") << "delete" << QStringList{"x00.wav", "x01.wav"}
                                                  << QStringList{"a", "e"};
    }

    void editsDuringATakeCountFromTheNext()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, files);
        QFETCH(QStringList, pitches);
        Rig rig;
        rig.add({"a", "c"});
        if (edit == "delete")
            rig.add({"e"});
        rig.start("x.wav");
        QVERIFY(rig.script.done());

        // Scripted before editListClicked() opens the window; the steps inside run while the first
        // take is still recording.
        rig.script.modal("listWindow", [&](QWidget *window) {
            auto click = [window](const char *name) {
                QTest::mouseClick(window->findChild<QPushButton *>(name), Qt::LeftButton);
            };
            if (edit == "add") {
                rig.script.fileDialog("addDialog", rig.path("g.mid"));
                click("addButton");
            } else if (edit == "clear") {
                click("clearButton");
            } else {
                rig.listWindow.selectPosition(0);
                click("deleteButton");
            }
            click("okButton");
        });
        rig.mainWindow.editListClicked();
        QVERIFY(rig.script.done());
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QCOMPARE(rig.wavFiles(), files);
        for (int i = 0; i < files.size(); ++i)
            QVERIFY2(qAbs(pitchOf(rig.path(files[i])) - hertz(notes[pitches[i]])) < 4, qPrintable(files[i]));
    }

    void entryThatIsNotMidiStopsTheBatch()
    {
        Rig rig;
        // Starts with the MIDI signature, so looking at the first four bytes alone would not
        // reject it.
        writeFixture(rig.path("broken.mid"), "MThd garbage");
        rig.add({"a", "broken", "c"});
        QString message;
        rig.script.fileDialog("wavDialog", rig.path("x.wav"))
            .messageBox([&](QMessageBox *box) { message = box->text(); });
        QTest::mouseClick(rig.startButton(), Qt::LeftButton);
        // The box appears only when the batch reaches the second entry, after the first take has
        // ended, so the wait is for the script and not for the button.
        QVERIFY(QTest::qWaitFor([&] { return rig.script.done(); }, 30000));
        QVERIFY2(message.contains(rig.path("broken.mid")), qPrintable(message));
        QVERIFY(rig.startButton()->isEnabled());
        // One of three entries is done; the count stays at two because the broken entry was never
        // recorded.
        QCOMPARE(rig.statusText(), QStringLiteral("残り2個です"));
        QCOMPARE(rig.wavFiles(), QStringList{"x00.wav"});
        QVERIFY(qAbs(pitchOf(rig.path("x00.wav")) - hertz(notes["a"])) < 4);

        // Usable again: the list without the broken entry records at once.
        rig.listWindow.list().removeAt(1);
        // A new base name keeps x00.wav apart from the second run, whose two remaining entries
        // become y00.wav and y01.wav.
        rig.start("y.wav");
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QVERIFY(rig.wavFiles().contains("y01.wav"));
    }
};

QTEST_MAIN(BatchTest)
#include "tst_batch.moc"
