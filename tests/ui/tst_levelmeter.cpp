// The window's level meter: it moves with the sound of a real-time take,
// holds each peak for about a second, and its clip mark stays lit from a
// full-scale sample until the next take.
#include "midi/Music.h"
#include "support/AppWindows.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/ScriptedTake.h"
#include "support/SoundServer.h"
#include "take/LevelWatch.h"
#include "ui/LevelMeter.h"

#include <QtTest>
#include <QtWidgets>
#include <vector>

using namespace sorvane;

namespace {

struct Rig : AppWindows
{
    using AppWindows::AppWindows;

    LevelMeter *meter() { return child<LevelMeter>("levelMeter"); }
    QRect inWindow(QWidget *widget)
    {
        return QRect(widget->mapTo(&mainWindow, QPoint(0, 0)), widget->size());
    }
    // The meter is seen whole, its clip mark included, inside the window's
    // client area, and covers none of the window's texts: the small window
    // keeps its size.
    void checkMeterPlace(const QSize &windowSize)
    {
        QCOMPARE(mainWindow.size(), windowSize);
        const QRect meterArea = inWindow(meter());
        QVERIFY2(inWindow(mainWindow.centralWidget()).contains(meterArea),
                 qPrintable(QStringLiteral("meter %1,%2 %3x%4 in a window %5x%6")
                                .arg(meterArea.x()).arg(meterArea.y()).arg(meterArea.width())
                                .arg(meterArea.height()).arg(mainWindow.width()).arg(mainWindow.height())));
        for (const char *name : {"startButton", "elapsedLabel", "statusLabel", "statusBar"})
            QVERIFY2(!meterArea.intersects(inWindow(child(name))), name);
    }
    QByteArray midi(const QString &name, const QByteArray &content)
    {
        writeFixture(path(name), content);
        return QFile::encodeName(path(name));
    }
    void record(const QByteArray &midiPath, const QString &wavName)
    {
        script.fileDialog("wavDialog", path(wavName));
        QTimer::singleShot(0, &mainWindow, [this, midiPath] { mainWindow.midiFileDropped(midiPath); });
        QTRY_VERIFY(script.done());
    }
};

// A block of the take's sound as its writer thread hands it on.
void feed(ScriptedTake *take, float sample)
{
    const std::vector<float> block(512, sample);
    take->request().levelWatch->feed(block.data(), 256, 2);
}

} // namespace

class LevelMeterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    // The synthesiser's own sound through the private server: the meter
    // shows during the take and falls back once it has ended; a flute note
    // is far from full scale.
    void meterMovesDuringATake()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        const QSize windowSize = rig.mainWindow.size();
        QVERIFY(!rig.meter()->isVisible());
        rig.record(rig.midi("a.mid", singleNoteMidi(69, 1.5, 73)), "a.wav");
        QTRY_VERIFY(rig.meter()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rig.meter()->left() > 0.01f && rig.meter()->right() > 0.01f, 10000);
        QVERIFY(!rig.startButton()->isEnabled());
        QVERIFY(rig.child("progressBar")->isVisible());
        rig.checkMeterPlace(windowSize);
        QTRY_VERIFY_WITH_TIMEOUT(rig.startButton()->isEnabled(), 20000);
        QTRY_COMPARE(rig.meter()->left(), 0.f);
        QVERIFY(rig.meter()->isVisible());
        QVERIFY(!rig.meter()->clipLit());
        rig.checkMeterPlace(windowSize);
        // The status bar's messages (the take's warnings) have its whole width.
        for (QWidget *inBar : rig.child("statusBar")->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!inBar->isVisible(), qPrintable(inBar->objectName()));
    }

    // A full-scale sample lights the mark, which stays through quiet blocks
    // and the take's end, and goes out when the next take starts.
    void clipMarkStaysUntilTheNextTake()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        const QSize windowSize = rig.mainWindow.size();
        rig.record(rig.midi("a.mid", singleNoteMidi(60, 0.2)), "a.wav");
        QTRY_VERIFY(takes.current);
        QVERIFY(takes.current->request().levelWatch);
        QTRY_VERIFY(rig.meter()->isVisible());
        QTRY_VERIFY(rig.child("progressBar")->isVisible());
        QTest::qWait(50);
        rig.checkMeterPlace(windowSize);
        // A level shows for one look only; its held peak stays long enough to see.
        feed(takes.current, 0.5f);
        QTRY_COMPARE(rig.meter()->heldLeft(), 0.5f);
        QVERIFY(!rig.meter()->clipLit());
        feed(takes.current, -1.0f);
        QTRY_VERIFY(rig.meter()->clipLit());
        QCOMPARE(rig.meter()->heldLeft(), 1.0f);
        feed(takes.current, 0.1f);
        QTest::qWait(100);
        QVERIFY(rig.meter()->clipLit());
        takes.finishTake();
        QTRY_VERIFY(rig.startButton()->isEnabled());
        QTRY_COMPARE(rig.meter()->left(), 0.f);
        QVERIFY(rig.meter()->clipLit());

        rig.record(rig.midi("b.mid", singleNoteMidi(62, 0.2)), "b.wav");
        QTRY_COMPARE(takes.log.size(), 3);
        QVERIFY(!rig.meter()->clipLit());
        takes.finishTake();
        QTRY_VERIFY(rig.startButton()->isEnabled());
    }

    // A fast conversion plays nothing in real time: no meter.
    void noMeterForAFastConversion()
    {
        TakeScript takes;
        Rig rig(takes.factory());
        rig.child<QAction>("fastConversionAction")->trigger();
        rig.record(rig.midi("a.mid", singleNoteMidi(60, 0.2)), "a.wav");
        QTRY_VERIFY(takes.current);
        QTest::qWait(100);
        QVERIFY(!rig.meter()->isVisible());
        takes.finishTake();
        QTRY_VERIFY(rig.startButton()->isEnabled());
    }

    // A peak stays marked while quieter levels follow within the second,
    // then gives way to them.
    void peakIsHeldForASecond()
    {
        LevelMeter meter;
        QElapsedTimer sinceLoud;
        meter.setLevel(0.8f, 0.6f, false);
        sinceLoud.start();
        meter.setLevel(0.1f, 0.7f, false);
        QCOMPARE(meter.left(), 0.1f);
        if (sinceLoud.elapsed() < LevelMeter::peakHoldMs) {
            QCOMPARE(meter.heldLeft(), 0.8f);
            QCOMPARE(meter.heldRight(), 0.7f);     // louder than the held peak: taken at once
        }
        QTest::qWait(LevelMeter::peakHoldMs + 100);
        meter.setLevel(0.2f, 0.1f, false);
        QCOMPARE(meter.heldLeft(), 0.2f);
        QCOMPARE(meter.heldRight(), 0.1f);
    }
};

QTEST_MAIN(LevelMeterTest)
#include "tst_levelmeter.moc"
