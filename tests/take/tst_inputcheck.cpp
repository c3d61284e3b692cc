// The check that stops a take from the recording device when the input does
// not hear the music, fed with made-up sound: it must catch a silent input
// and a steady hum, and must never stop a take whose input hears the music,
// however late, nor judge a held chord.
#include "take/InputCheck.h"

#include <QtTest>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int rate = 44100;

using Sound = std::function<double(double seconds)>;     // amplitude at a time

// Notes of 0.3 s with rests of 0.1 s.
double melody(double t)
{
    const double inBar = std::fmod(t, 0.4);
    return inBar < 0.3 ? 0.3 * std::sin(2 * M_PI * 440 * t) : 0.0;
}

double heldChord(double t)
{
    return 0.3 * std::sin(2 * M_PI * 440 * t) * std::min(1.0, t * 20);
}

double hum(double t)
{
    return 0.2 * std::sin(2 * M_PI * 1000 * t);
}

// Plays seconds of music and captures the input in blocks of 1024 frames, as
// the render and writer threads do; returns the first message, or empty.
QString run(const Sound &music, const Sound &input, double seconds, double musicEndsAt = 1e9)
{
    InputCheck check;
    check.musicStartsAt(0);
    const int block = 1024;
    std::vector<int16_t> played(block * 2), captured(block * 2);
    bool ended = false;
    for (int64_t at = 0; at < int64_t(seconds * rate); at += block) {
        for (int i = 0; i < block; ++i) {
            const double t = double(at + i) / rate;
            played[2 * i] = played[2 * i + 1] = int16_t(32767 * (t < musicEndsAt ? music(t) : 0.0));
            captured[2 * i] = captured[2 * i + 1] = int16_t(32767 * input(t));
        }
        if (!ended && double(at) / rate >= musicEndsAt) {
            check.musicEnds();
            ended = true;
        }
        if (!ended)
            check.addPlayed(played.data(), block);
        const QString message = check.addCaptured(captured.data(), block);
        if (!message.isEmpty())
            return message;
    }
    return {};
}

Sound delayed(const Sound &sound, double delay, double gain = 1.0)
{
    return [=](double t) { return t < delay ? 0.0 : gain * sound(t - delay); };
}

} // namespace

class InputCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void judges_data()
    {
        QTest::addColumn<int>("musicKind");     // 0 melody, 1 held chord
        QTest::addColumn<int>("inputKind");     // 0 the music, 1 silence, 2 a hum
        QTest::addColumn<double>("delay");      // of the music at the input
        QTest::addColumn<double>("musicEndsAt");
        QTest::addColumn<QString>("message");   // empty: the take goes on
        QTest::newRow("the music, at once") << 0 << 0 << 0.0 << 1e9 << "";
        QTest::newRow("the music, half a second late") << 0 << 0 << 0.5 << 1e9 << "";
        QTest::newRow("the music, from a sink slow to wake") << 0 << 0 << 2.5 << 1e9 << "";
        QTest::newRow("the music, quieter") << 0 << 0 << 0.6 << 1e9 << "";
        QTest::newRow("a held chord, heard") << 1 << 0 << 0.5 << 1e9 << "";
        QTest::newRow("a held chord, and a hum") << 1 << 2 << 0.0 << 1e9 << "";
        QTest::newRow("the music stops; its tail goes on being captured") << 0 << 0 << 0.5 << 4.0 << "";
        QTest::newRow("a silent input") << 0 << 1 << 0.0 << 1e9 << "無音のままです";
        QTest::newRow("a hum instead of the music") << 0 << 2 << 0.0 << 1e9 << "音楽と合いません";
    }

    void judges()
    {
        QFETCH(int, musicKind);
        QFETCH(int, inputKind);
        QFETCH(double, delay);
        QFETCH(double, musicEndsAt);
        QFETCH(QString, message);
        const Sound music = musicKind == 0 ? Sound(melody) : Sound(heldChord);
        const Sound input = inputKind == 0   ? delayed(music, delay, QTest::currentDataTag() == QByteArray("the music, quieter") ? 0.05 : 1.0)
                            : inputKind == 1 ? Sound([](double) { return 0.0; })
                                             : Sound(hum);
        const QString said = run(music, input, 12.0, musicEndsAt);
        if (message.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains(message), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(InputCheckTest)
#include "tst_inputcheck.moc"
