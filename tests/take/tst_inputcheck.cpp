// The check that stops a take from the recording device when the input does
// not hear the music, fed with made-up sound: it must catch a silent input,
// a steady hum and noise under loud and quiet music alike, and must never
// stop a take whose input hears the music, however late or quiet, nor judge
// a held chord.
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

// White noise of the same loudness as the hum: a microphone in a room.
double noise(double t)
{
    uint32_t x = uint32_t(std::lround(t * rate)) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return 0.35 * (double(x) / 4294967295.0 * 2 - 1);
}

// The melody's notes are at -13.5 dBFS; these gains put them at -50 and -58.
constexpr double quiet = 0.015, barelyAudible = 0.006;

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

Sound scaled(const Sound &sound, double gain)
{
    return [=](double t) { return gain * sound(t); };
}

} // namespace

enum class Music { Melody, HeldChord };
enum class Input { TheMusic, Silence, Hum, Noise };
Q_DECLARE_METATYPE(Music)
Q_DECLARE_METATYPE(Input)

class InputCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void judges_data()
    {
        QTest::addColumn<Music>("music");
        QTest::addColumn<double>("musicGain");
        QTest::addColumn<Input>("input");
        QTest::addColumn<double>("inputGain");  // of the music, when the input hears it
        QTest::addColumn<double>("delay");      // of the music at the input
        QTest::addColumn<double>("musicEndsAt");
        QTest::addColumn<QString>("message");   // empty: the take goes on
        const double never = 1e9;
        QTest::newRow("the music, at once") << Music::Melody << 1.0 << Input::TheMusic << 1.0 << 0.0 << never << "";
        QTest::newRow("the music, half a second late") << Music::Melody << 1.0 << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("the music, from a sink slow to wake") << Music::Melody << 1.0 << Input::TheMusic << 1.0 << 2.5 << never << "";
        QTest::newRow("the music, quieter") << Music::Melody << 1.0 << Input::TheMusic << 0.05 << 0.6 << never << "";
        QTest::newRow("a held chord, heard") << Music::HeldChord << 1.0 << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("a held chord, and a hum") << Music::HeldChord << 1.0 << Input::Hum << 1.0 << 0.0 << never << "";
        QTest::newRow("the music stops; its tail goes on being captured")
            << Music::Melody << 1.0 << Input::TheMusic << 1.0 << 0.5 << 4.0 << "";
        QTest::newRow("a silent input") << Music::Melody << 1.0 << Input::Silence << 1.0 << 0.0 << never << "無音のままです";
        QTest::newRow("a hum instead of the music") << Music::Melody << 1.0 << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("noise instead of the music") << Music::Melody << 1.0 << Input::Noise << 1.0 << 0.0 << never << "音楽と合いません";

        // Quiet music (-50 dBFS) is judged as loud music is.
        QTest::newRow("quiet music, the monitor") << Music::Melody << quiet << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("quiet music, the monitor, slow to wake") << Music::Melody << quiet << Input::TheMusic << 1.0 << 2.5 << never << "";
        QTest::newRow("quiet music, heard a little lower") << Music::Melody << quiet << Input::TheMusic << 0.5 << 0.3 << never << "";
        QTest::newRow("quiet music stops; its tail goes on being captured")
            << Music::Melody << quiet << Input::TheMusic << 1.0 << 0.5 << 4.0 << "";
        QTest::newRow("quiet music, a hum") << Music::Melody << quiet << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("quiet music, a hum as quiet as the music")
            << Music::Melody << quiet << Input::Hum << quiet << 0.0 << never << "音楽と合いません";
        QTest::newRow("quiet music, silence") << Music::Melody << quiet << Input::Silence << 1.0 << 0.0 << never << "無音のままです";
        QTest::newRow("quiet music, noise") << Music::Melody << quiet << Input::Noise << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("a quiet held chord, and a hum") << Music::HeldChord << quiet << Input::Hum << 1.0 << 0.0 << never << "";
        // Just above the level where judging starts: the monitor still
        // counts as hearing it, even 1 dB down; a hum is still caught.
        QTest::newRow("barely audible music, the monitor 1 dB down")
            << Music::Melody << barelyAudible << Input::TheMusic << 0.89 << 0.5 << never << "";
        QTest::newRow("barely audible music, a hum") << Music::Melody << barelyAudible << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
    }

    void judges()
    {
        QFETCH(Music, music);
        QFETCH(double, musicGain);
        QFETCH(Input, input);
        QFETCH(double, inputGain);
        QFETCH(double, delay);
        QFETCH(double, musicEndsAt);
        QFETCH(QString, message);
        const Sound played = scaled(music == Music::Melody ? Sound(melody) : Sound(heldChord), musicGain);
        Sound heard;
        switch (input) {
        case Input::TheMusic: heard = delayed(played, delay, inputGain); break;
        case Input::Silence: heard = [](double) { return 0.0; }; break;
        case Input::Hum: heard = scaled(hum, inputGain); break;
        case Input::Noise: heard = scaled(noise, inputGain); break;
        }
        const QString said = run(played, heard, 12.0, musicEndsAt);
        if (message.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains(message), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(InputCheckTest)
#include "tst_inputcheck.moc"
