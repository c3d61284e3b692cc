// The level watch between a take's writer thread and the window's meter: the
// peaks of each channel since the last look, and the full-scale mark that
// stays until the next take.
#include "take/LevelWatch.h"

#include <QtTest>
#include <vector>

using namespace sorvane;

class LevelWatchTest : public QObject
{
    Q_OBJECT

private slots:
    // Blocks fed in order (interleaved frames), then one look.
    void peaks_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<QList<float>>>("blocks");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::addColumn<bool>("clipped");
        using Blocks = QList<QList<float>>;
        QTest::newRow("silence") << 2 << Blocks{{0, 0, 0, 0}} << 0.f << 0.f << false;
        QTest::newRow("each channel its own peak") << 2 << Blocks{{0.1f, -0.3f, -0.25f, 0.2f}} << 0.25f << 0.3f
                                                   << false;
        QTest::newRow("the loudest of several blocks") << 2 << Blocks{{0.5f, 0.1f}, {0.2f, 0.4f}, {0.1f, 0.1f}}
                                                       << 0.5f << 0.4f << false;
        QTest::newRow("one channel shows on both") << 1 << Blocks{{0.1f, -0.6f, 0.3f}} << 0.6f << 0.6f << false;
        QTest::newRow("just under full scale") << 2 << Blocks{{0.999f, -0.999f}} << 0.999f << 0.999f << false;
        QTest::newRow("top 16-bit step") << 2 << Blocks{{32767.f / 32768.f, 0}} << 32767.f / 32768.f << 0.f << true;
        QTest::newRow("lowest 16-bit step") << 2 << Blocks{{0, -1.f}} << 0.f << 1.f << true;
        QTest::newRow("floats beyond full scale") << 2 << Blocks{{0.1f, 0.1f}, {1.7f, 0.2f}} << 1.7f << 0.2f << true;
        QTest::newRow("NaN counts for nothing") << 2 << Blocks{{std::nanf(""), 0.3f, 0.2f, 0.1f}} << 0.2f << 0.3f
                                                << false;
    }

    void peaks()
    {
        QFETCH(int, channels);
        QFETCH(QList<QList<float>>, blocks);
        QFETCH(float, left);
        QFETCH(float, right);
        QFETCH(bool, clipped);
        LevelWatch watch;
        for (const QList<float> &block : blocks)
            watch.feed(block.constData(), int(block.size()) / channels, channels);
        const LevelWatch::Level level = watch.take();
        QCOMPARE(level.left, left);
        QCOMPARE(level.right, right);
        QCOMPARE(level.clipped, clipped);
    }

    // A look forgets the peaks but not the full-scale mark, which only the
    // next take puts out.
    void clipStaysUntilRestart()
    {
        LevelWatch watch;
        const std::vector<float> loud{1.0f, 0.5f};
        const std::vector<float> quiet{0.1f, 0.1f};
        watch.feed(loud.data(), 1, 2);
        QVERIFY(watch.take().clipped);
        watch.feed(quiet.data(), 1, 2);
        LevelWatch::Level level = watch.take();
        QCOMPARE(level.left, 0.1f);
        QVERIFY(level.clipped);
        level = watch.take();
        QCOMPARE(level.left, 0.f);
        QVERIFY(level.clipped);
        watch.restart();
        watch.feed(quiet.data(), 1, 2);
        level = watch.take();
        QCOMPARE(level.left, 0.1f);
        QVERIFY(!level.clipped);
    }

    // The writer feeds while the window looks: no peak is lost between two
    // looks (the loudest sample always turns up in one of them).
    void peaksSurviveLooksOnAnotherThread()
    {
        LevelWatch watch;
        std::atomic<bool> done{false};
        float seen = 0;
        std::thread looker([&] {
            while (!done)
                seen = std::max(seen, watch.take().left);
        });
        std::vector<float> block(512, 0.2f);
        for (int i = 0; i < 2000; ++i) {
            block[0] = i == 1234 ? 0.9f : 0.2f;
            watch.feed(block.data(), int(block.size()) / 2, 2);
        }
        done = true;
        looker.join();
        seen = std::max(seen, watch.take().left);
        QCOMPARE(seen, 0.9f);
    }
};

QTEST_GUILESS_MAIN(LevelWatchTest)
#include "tst_levelwatch.moc"
