// パート in the settings dialog, driven as a user drives it: a channel's
// check boxes and numbers, the kit and the key reach the engine and outlive
// the run; ファイルのとおりに戻す puts them all back.
#include "support/AppWindows.h"
#include "support/ModalScript.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// Clicks and types a channel's mute, solo, gain and program, the drum kit and the transposition
// into the settings dialog, then compares the PieceParts held by the main window's recording. The
// helpers find each control by object name and feed it events as a user would. A Rig opens the
// dialog through the Edit menu, and the handler queued before that works in it and closes it.
// Stored settings are cleared after each test, so a value that survives into a second Rig comes
// from the first Rig of the same test.
template <class T>
T *control(QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    // Ends the whole run at once: QVERIFY cannot be used in a function that returns a value, and a
    // null pointer would crash the caller with no name given.
    if (!found)
        qFatal("the settings dialog has no %s", qPrintable(name));
    return found;
}

void press(QWidget *dialog, const char *button)
{
    QTest::mouseClick(control<QPushButton>(dialog, QLatin1String(button)), Qt::LeftButton);
}

// A click toggles the box, so this sets a box that was clear, and a second call would clear it
// again.
void tick(QWidget *dialog, const QString &name)
{
    auto *box = control<QCheckBox>(dialog, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

// Works for whole and decimal numbers alike, as both spin boxes share this base class. The old
// text is cleared first, or the digits would join it, and Tab leaves the box so that the typed
// text is taken as its value.
void type(QWidget *dialog, const QString &name, const QString &text)
{
    auto *box = control<QAbstractSpinBox>(dialog, name);
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

struct Rig : AppWindows
{
    using AppWindows::AppWindows;

    // 編集 › 設定...(&O); the script answers the dialog.
    void openSettings()
    {
        mainWindow.activateWindow();
        // A failed check returns from openSettings alone, so the tests ask script.done()
        // afterwards to learn whether the dialog was opened and answered.
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        QTest::keyClick(&mainWindow, Qt::Key_E, Qt::AltModifier);
        QMenu *popup = child<QMenu>("editMenu");
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_O);
    }
};

// Writes the channel masks in hexadecimal, where bit 0 is the first channel: channels 1 and 10
// solo give 0x201, shown as "solo 201". Gains and programs follow as lists in channel order.
QString describe(const PieceParts &parts)
{
    QStringList gains, programs;
    for (int channel = 0; channel < PieceParts::channels; ++channel) {
        gains << QString::number(parts.gainDb[size_t(channel)]);
        programs << QString::number(parts.program[size_t(channel)]);
    }
    return QStringLiteral("muted %1 solo %2 gains %3 programs %4 kit %5 transpose %6")
        .arg(parts.muted, 0, 16)
        .arg(parts.solo, 0, 16)
        .arg(gains.join(QLatin1Char(',')), programs.join(QLatin1Char(',')))
        .arg(parts.drumKit)
        .arg(parts.transpose);
}

// A macro and not a function, so that a failure returns from the test itself and is reported at
// the line of the comparison.
#define COMPARE_PARTS(actual, expected)                                                                             \
    QVERIFY2((actual) == (expected), qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))

} // namespace

class PartSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // A name of its own keeps these settings apart from those stored under another application
    // name.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane-parts")); }
    void cleanup() { QSettings().clear(); }

    void defaultsChangeNothing()
    {
        Rig w;
        // The starting values differ from the expected ones: 1 against 0, and true against false.
        // A handler that did not run could not pass for a correct dialog.
        int shownTranspose = 1;
        QString shownKit, shownProgram;
        bool anyTicked = true;
        w.script.modal("settingsDialog", [&](QWidget *dialog) {
            shownTranspose = control<QSpinBox>(dialog, "transposeBox")->value();
            shownKit = control<QSpinBox>(dialog, "drumKitBox")->text();
            shownProgram = control<QSpinBox>(dialog, "programChannels10")->text();
            anyTicked = false;
            // Control names count channels from 1 to 16, while the bits and arrays of PieceParts
            // count from 0.
            for (int channel = 1; channel <= 16; ++channel)
                for (const char *line : {"mutedChannels", "soloChannels"})
                    anyTicked = anyTicked || control<QCheckBox>(dialog, QLatin1String(line) + QString::number(channel))->isChecked();
            press(dialog, "okButton");
        });
        w.openSettings();
        QVERIFY(w.script.done());
        QCOMPARE(shownTranspose, 0);
        QCOMPARE(shownKit, QStringLiteral("ファイルのとおり"));
        QCOMPARE(shownProgram, QStringLiteral("-"));
        QVERIFY(!anyTicked);
        COMPARE_PARTS(w.mainWindow.recording().soundSettings().parts, PieceParts());
    }

    void choicesReachTheEngineAndAreRemembered()
    {
        PieceParts chosen;
        // Bit 1 is channel 2, ticked below as mutedChannels2. In the same way bits 0 and 9 are
        // soloChannels1 and soloChannels10, gainDb[0] is gainChannels1 and program[2] is
        // programChannels3.
        chosen.muted = 1u << 1;
        chosen.solo = 1u << 0 | 1u << 9;
        chosen.gainDb[0] = -6;
        chosen.gainDb[9] = 3.5;
        chosen.program[2] = 40;
        chosen.drumKit = 25;
        chosen.transpose = -2;
        {
            Rig w;
            w.script.modal("settingsDialog", [](QWidget *dialog) {
                tick(dialog, "mutedChannels2");
                tick(dialog, "soloChannels1");
                tick(dialog, "soloChannels10");
                type(dialog, "gainChannels1", "-6");
                type(dialog, "gainChannels10", "3.5");
                type(dialog, "programChannels3", "40");
                type(dialog, "drumKitBox", "25");
                type(dialog, "transposeBox", "-2");
                press(dialog, "okButton");
            });
            w.openSettings();
            QVERIFY(w.script.done());
            COMPARE_PARTS(w.mainWindow.recording().soundSettings().parts, chosen);
        }
        // The first Rig is gone by now, so these values were read from storage.
        Rig again(standardTakes(), AppWindows::Remembered::Keep);
        COMPARE_PARTS(again.mainWindow.recording().soundSettings().parts, chosen);
        // Shown as chosen; put back as the file plays them with one button.
        bool soloShown = false;
        double gainShown = 0;
        again.script.modal("settingsDialog", [&](QWidget *dialog) {
            soloShown = control<QCheckBox>(dialog, "soloChannels10")->isChecked();
            gainShown = control<QDoubleSpinBox>(dialog, "gainChannels1")->value();
            // The button changes what the dialog shows; OK then puts it in force, and the result
            // must equal a default PieceParts.
            press(dialog, "partsAsWrittenButton");
            press(dialog, "okButton");
        });
        again.openSettings();
        QVERIFY(again.script.done());
        QVERIFY(soloShown);
        QCOMPARE(gainShown, -6.0);
        COMPARE_PARTS(again.mainWindow.recording().soundSettings().parts, PieceParts());
    }
};

QTEST_MAIN(PartSettingsTest)
#include "tst_partsettings.moc"
