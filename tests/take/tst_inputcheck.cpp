// The check that stops a take from the recording device when the input does
// not hear the music, fed with made-up sound and with music rendered by the
// synthesiser: it must catch a silent input, a hum, noise, another piece and
// a microphone in the room under loud, quiet and dense music alike, within
// ten seconds of music, and must never stop a take whose input is the
// monitor of the output, however late, quiet or resampled, nor judge a held
// chord.
#include "take/InputCheck.h"

#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundFixtures.h"
#include "synth/Synthesizer.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace sorvane;

namespace {

using Samples = std::vector<int16_t>;   // interleaved stereo

// What a take plays before the music (as a take from the device does).
constexpr double leadInSeconds = 0.25;

// Plays the lead-in and the music, capturing the input alongside in blocks
// of 1024 frames as the render and writer threads do, for the lead-in and
// musicSeconds; the music ends at musicEndsAt. Returns the first message,
// and in heardFor the seconds of music until it came.
QString run(const Samples &music, const Samples &input, int rate, double musicSeconds, double *heardFor = nullptr,
            double musicEndsAt = 1e9)
{
    InputCheck check(rate);
    check.musicStartsAt(0);
    const int64_t leadIn = std::lround(leadInSeconds * rate);
    const int block = 1024;
    Samples played(block * 2), captured(block * 2);
    bool ended = false;
    const auto at = [](const Samples &sound, int64_t frame, int channel) {
        return frame >= 0 && size_t(2 * frame + channel) < sound.size() ? sound[size_t(2 * frame + channel)] : int16_t(0);
    };
    for (int64_t frame = 0; frame < leadIn + int64_t(musicSeconds * rate); frame += block) {
        for (int i = 0; i < 2 * block; ++i) {
            const int64_t playedFrame = frame + i / 2 - leadIn;
            played[size_t(i)] = playedFrame < musicEndsAt * rate ? at(music, playedFrame, i % 2) : int16_t(0);
            captured[size_t(i)] = at(input, frame + i / 2, i % 2);
        }
        if (!ended && double(frame - leadIn) / rate >= musicEndsAt) {
            check.musicEnds();
            ended = true;
        }
        if (!ended)
            check.addPlayed(played.data(), block);
        const QString message = check.addCaptured(captured.data(), block);
        if (!message.isEmpty()) {
            if (heardFor)
                *heardFor = double(frame + block - leadIn) / rate;
            return message;
        }
    }
    return {};
}

// The sound of a function of time, at the given rate.
Samples sampled(const std::function<double(double)> &sound, double seconds, int rate)
{
    Samples out(size_t(2 * std::lround(seconds * rate)));
    for (size_t i = 0; i < out.size() / 2; ++i)
        out[2 * i] = out[2 * i + 1] = int16_t(std::clamp(32767 * sound(double(i) / rate), -32768.0, 32767.0));
    return out;
}

// The sound from frame 0 on, delayed by any number of frames (a fraction
// too, as a resampling server delays it) and scaled by gain at each moment.
Samples delayed(const Samples &sound, double frames, int rate, const std::function<double(double)> &gain)
{
    const int64_t whole = int64_t(std::floor(frames));
    const double fraction = frames - double(whole);
    constexpr int taps = 16;
    double weights[2 * taps];
    for (int k = -taps; k < taps; ++k) {
        const double x = k + 1 - fraction;   // distance from the sample to the point wanted
        const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        weights[k + taps] = sinc * (0.5 + 0.5 * std::cos(M_PI * x / (taps + 1)));
    }
    const int64_t count = int64_t(sound.size() / 2);
    Samples out(size_t(2 * (count + whole + 1)), 0);
    for (int64_t n = whole; n < count + whole; ++n) {
        if (fraction == 0) {
            for (int channel = 0; channel < 2; ++channel)
                out[size_t(2 * n + channel)] = int16_t(std::clamp(
                    std::lround(gain(double(n) / rate) * sound[size_t(2 * (n - whole) + channel)]), -32768L, 32767L));
            continue;
        }
        for (int channel = 0; channel < 2; ++channel) {
            double value = 0;
            for (int k = -taps; k < taps; ++k) {
                const int64_t from = n - whole - k - 1;
                if (from >= 0 && from < count)
                    value += weights[k + taps] * sound[size_t(2 * from + channel)];
            }
            value *= gain(double(n) / rate);
            out[size_t(2 * n + channel)] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    return out;
}

// The sum of sounds, each scaled.
Samples mixed(std::initializer_list<std::pair<const Samples *, double>> sounds)
{
    size_t length = 0;
    for (const auto &[sound, gain] : sounds)
        length = std::max(length, sound->size());
    Samples out(length, 0);
    for (size_t i = 0; i < length; ++i) {
        double value = 0;
        for (const auto &[sound, gain] : sounds)
            value += i < sound->size() ? gain * (*sound)[i] : 0.0;
        out[i] = int16_t(std::clamp(value, -32768.0, 32767.0));
    }
    return out;
}

double decibels(double db)
{
    return std::pow(10.0, db / 20);
}

// The music as a microphone hears it across a room: the direct sound, then
// as much again in reflections over the next 0.3 s.
Samples throughARoom(const Samples &sound, int rate)
{
    std::minstd_rand random(7);
    std::uniform_real_distribution<double> when(0.003, 0.3);
    std::vector<std::pair<int64_t, double>> reflections;
    double energy = 0;
    for (int i = 0; i < 60; ++i) {
        const double t = when(random);
        const double gain = (i % 2 ? 1 : -1) * std::exp(-t / 0.1);
        reflections.push_back({std::lround(t * rate), gain});
        energy += gain * gain;
    }
    Samples out(sound.size(), 0);
    for (size_t i = 0; i < out.size(); ++i) {
        double value = sound[i];
        for (const auto &[frames, gain] : reflections)
            if (int64_t(i) >= 2 * frames)
                value += gain / std::sqrt(energy) * sound[i - size_t(2 * frames)];
        out[i] = int16_t(std::clamp(value / std::sqrt(2.0), -32768.0, 32767.0));
    }
    return out;
}

// Someone speaking: voiced syllables of a fifth of a second, a pitch of a
// man's voice, two formants that move from syllable to syllable, pauses
// between phrases; -30 dBFS while speaking.
Samples speech(double seconds, int rate)
{
    std::minstd_rand random(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Samples out(size_t(2 * std::lround(seconds * rate)), 0);
    std::vector<double> voice(out.size() / 2, 0.0);
    double energy = 0;
    int64_t spoken = 0;
    for (double t = 0.1; t < seconds;) {
        const double length = 0.12 + 0.13 * uniform(random);
        const double pitch = 100 + 60 * uniform(random), first = 300 + 500 * uniform(random),
                     second = 900 + 1300 * uniform(random);
        const int64_t from = std::lround(t * rate), to = std::min<int64_t>(int64_t(voice.size()), std::lround((t + length) * rate));
        for (int64_t n = from; n < to; ++n) {
            const double s = double(n - from) / rate, envelope = std::pow(std::sin(M_PI * s / length), 2);
            double value = 0;
            for (int h = 1; pitch * h < 3000; ++h) {
                const double f = pitch * h;
                const double formants = 1 / (1 + std::pow((f - first) / 80, 2)) + 0.5 / (1 + std::pow((f - second) / 120, 2));
                value += formants * std::sin(2 * M_PI * f * s * (1 - 0.1 * s / length));
            }
            voice[size_t(n)] = envelope * value;
            energy += voice[size_t(n)] * voice[size_t(n)];
            ++spoken;
        }
        t += length + 0.05 + 0.1 * uniform(random);
        if (uniform(random) < 0.15)
            t += 0.6;   // a breath between phrases
    }
    const double gain = decibels(-30) * 32768 / std::sqrt(energy / double(std::max<int64_t>(1, spoken)));
    for (size_t i = 0; i < voice.size(); ++i)
        out[2 * i] = out[2 * i + 1] = int16_t(std::clamp(voice[i] * gain, -32768.0, 32767.0));
    return out;
}

// The median level of the sounding 50 ms stretches, in dBFS.
double medianLevel(const Samples &sound, int rate)
{
    std::vector<double> levels;
    const size_t stretch = size_t(rate / 20) * 2;
    for (size_t from = 0; from + stretch <= sound.size(); from += stretch) {
        double energy = 0;
        for (size_t i = from; i < from + stretch; ++i)
            energy += double(sound[i]) * sound[i] / (32768.0 * 32768.0);
        if (energy > 0)
            levels.push_back(10 * std::log10(energy / double(stretch)));
    }
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels.empty() ? -200 : levels[levels.size() / 2];
}

// Made-up sound: a melody of sine notes, a held sine, a hum and white noise.
using Sound = std::function<double(double seconds)>;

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
    uint32_t x = uint32_t(std::lround(t * 44100)) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return 0.35 * (double(x) / 4294967295.0 * 2 - 1);
}

// The melody's notes are at -13.5 dBFS; these gains put them at -50 and -58.
constexpr double quiet = 0.015, barelyAudible = 0.006;

Sound scaled(const Sound &sound, double gain)
{
    return [=](double t) { return gain * sound(t); };
}

} // namespace

enum class Made { Melody, HeldChord };
enum class Input { TheMusic, Silence, Hum, Noise };
enum class Piece { Dense, Quiet, HeldChord };
enum class Heard {
    TheMusic,           // the monitor of the output
    TurnedDown,         // the monitor, its volume turned down 12 dB after five seconds
    Dropouts,           // the monitor, of which the server dropped three stretches a second apart
    PinkNoise,          // a microphone in a room, at -40 dBFS
    AnotherPiece,       // another program playing
    Microphone,         // the music 30 dB down across a room, in the room's noise
    Speaking,           // someone speaking into a microphone, the music 30 dB down behind
};
Q_DECLARE_METATYPE(Made)
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(Heard)

class InputCheckTest : public QObject
{
    Q_OBJECT

    // Rendered once for every row that plays them at that rate.
    std::map<std::pair<Piece, int>, Samples> pieces_;
    std::map<int, Samples> anotherPiece_;

    const Samples &piece(Piece piece, int rate)
    {
        Samples &rendered = pieces_[{piece, rate}];
        if (rendered.empty()) {
            QByteArray midi;
            switch (piece) {
            case Piece::Dense: midi = denseMusicMidi(11); break;
            case Piece::Quiet: midi = denseMusicMidi(11, 30); break;
            case Piece::HeldChord: {
                MidiWriter writer;
                const int track = writer.addTrack();
                writer.program(track, 0, 0, 19);    // church organ
                for (int note : {60, 64, 67}) {
                    writer.noteOn(track, 0, 0, note);
                    writer.noteOff(track, ticksFor(11), 0, note);
                }
                midi = writer.bytes();
                break;
            }
            }
            Synthesizer synthesizer(Synthesizer::defaultSoundFont(), rate);
            rendered = renderOffline(synthesizer, parsed(midi)).samples;
        }
        return rendered;
    }

    const Samples &anotherPiece(int rate)
    {
        Samples &rendered = anotherPiece_[rate];
        if (rendered.empty()) {
            Synthesizer synthesizer(Synthesizer::defaultSoundFont(), rate);
            rendered = renderOffline(synthesizer, parsed(anotherPieceMidi(11))).samples;
        }
        return rendered;
    }

private slots:
    // Made-up sound: the check knows nothing of instruments.
    void judgesMadeUpSound_data()
    {
        QTest::addColumn<Made>("music");
        QTest::addColumn<double>("musicGain");
        QTest::addColumn<Input>("input");
        QTest::addColumn<double>("inputGain");  // of the music, when the input hears it
        QTest::addColumn<double>("delay");      // of the music at the input
        QTest::addColumn<double>("musicEndsAt");
        QTest::addColumn<QString>("message");   // empty: the take goes on
        const double never = 1e9;
        QTest::newRow("the music, at once") << Made::Melody << 1.0 << Input::TheMusic << 1.0 << 0.0 << never << "";
        QTest::newRow("the music, half a second late") << Made::Melody << 1.0 << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("the music, from a sink slow to wake") << Made::Melody << 1.0 << Input::TheMusic << 1.0 << 2.5 << never << "";
        QTest::newRow("the music, quieter") << Made::Melody << 1.0 << Input::TheMusic << 0.05 << 0.6 << never << "";
        QTest::newRow("a held chord, heard") << Made::HeldChord << 1.0 << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("a held chord, and a hum") << Made::HeldChord << 1.0 << Input::Hum << 1.0 << 0.0 << never << "";
        QTest::newRow("the music stops; its tail goes on being captured")
            << Made::Melody << 1.0 << Input::TheMusic << 1.0 << 0.5 << 4.0 << "";
        QTest::newRow("a silent input") << Made::Melody << 1.0 << Input::Silence << 1.0 << 0.0 << never << "無音のままです";
        QTest::newRow("a hum instead of the music") << Made::Melody << 1.0 << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("noise instead of the music") << Made::Melody << 1.0 << Input::Noise << 1.0 << 0.0 << never << "音楽と合いません";

        // Quiet music (-50 dBFS) is judged as loud music is.
        QTest::newRow("quiet music, the monitor") << Made::Melody << quiet << Input::TheMusic << 1.0 << 0.5 << never << "";
        QTest::newRow("quiet music, the monitor, slow to wake") << Made::Melody << quiet << Input::TheMusic << 1.0 << 2.5 << never << "";
        QTest::newRow("quiet music, heard a little lower") << Made::Melody << quiet << Input::TheMusic << 0.5 << 0.3 << never << "";
        QTest::newRow("quiet music stops; its tail goes on being captured")
            << Made::Melody << quiet << Input::TheMusic << 1.0 << 0.5 << 4.0 << "";
        QTest::newRow("quiet music, a hum") << Made::Melody << quiet << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("quiet music, a hum as quiet as the music")
            << Made::Melody << quiet << Input::Hum << quiet << 0.0 << never << "音楽と合いません";
        QTest::newRow("quiet music, silence") << Made::Melody << quiet << Input::Silence << 1.0 << 0.0 << never << "無音のままです";
        QTest::newRow("quiet music, noise") << Made::Melody << quiet << Input::Noise << 1.0 << 0.0 << never << "音楽と合いません";
        QTest::newRow("a quiet held chord, and a hum") << Made::HeldChord << quiet << Input::Hum << 1.0 << 0.0 << never << "";
        // Just above the level where judging starts: the monitor still
        // counts as hearing it, even 1 dB down; a hum is still caught.
        QTest::newRow("barely audible music, the monitor 1 dB down")
            << Made::Melody << barelyAudible << Input::TheMusic << 0.89 << 0.5 << never << "";
        QTest::newRow("barely audible music, a hum") << Made::Melody << barelyAudible << Input::Hum << 1.0 << 0.0 << never << "音楽と合いません";
    }

    void judgesMadeUpSound()
    {
        QFETCH(Made, music);
        QFETCH(double, musicGain);
        QFETCH(Input, input);
        QFETCH(double, inputGain);
        QFETCH(double, delay);
        QFETCH(double, musicEndsAt);
        QFETCH(QString, message);
        const int rate = 44100;
        const Sound played = scaled(music == Made::Melody ? Sound(melody) : Sound(heldChord), musicGain);
        const Samples playedSamples = sampled(played, 12.0, rate);
        Samples heard;
        switch (input) {
        case Input::TheMusic:
            heard = delayed(playedSamples, (leadInSeconds + delay) * rate, rate, [=](double) { return inputGain; });
            break;
        case Input::Silence: heard = sampled([](double) { return 0.0; }, 12.25, rate); break;
        case Input::Hum: heard = sampled(scaled(hum, inputGain), 12.25, rate); break;
        case Input::Noise: heard = sampled(scaled(noise, inputGain), 12.25, rate); break;
        }
        double heardFor = 0;
        const QString said = run(playedSamples, heard, rate, 12.0, &heardFor, musicEndsAt);
        if (message.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        QVERIFY2(said.contains(message), qPrintable(said));
        QVERIFY2(heardFor <= 10.0, qPrintable(QString::number(heardFor)));
        qInfo("stopped after %.2f s of music", heardFor);
    }

    // Music from the synthesiser, dense (its loudness hardly moves) or
    // quiet, against what a recording device may hear instead of it: the
    // message comes within ten seconds of music, or never.
    void judgesMusic_data()
    {
        QTest::addColumn<Piece>("music");
        QTest::addColumn<Heard>("input");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("delay");      // of the music at the input, in seconds
        QTest::addColumn<bool>("stops");
        // A monitor: the lead-in, then the server's latency; through a
        // server that resamples, a fraction of a frame more.
        QTest::newRow("dense music, the monitor") << Piece::Dense << Heard::TheMusic << 44100 << 0.0 << false;
        QTest::newRow("dense music, the monitor 1.5 s late") << Piece::Dense << Heard::TheMusic << 44100 << 1.5 << false;
        // A server that mixes a new stream into a running sink rewinds it,
        // and its monitor skips part of the lead-in: the music comes early.
        QTest::newRow("dense music, the monitor skipping the lead-in") << Piece::Dense << Heard::TheMusic << 44100 << -0.2 << false;
        QTest::newRow("dense music at 48000 Hz, the monitor a fraction of a frame late")
            << Piece::Dense << Heard::TheMusic << 48000 << 0.7 + 0.37 / 48000 << false;
        QTest::newRow("dense music, the monitor turned down on the way") << Piece::Dense << Heard::TurnedDown << 44100 << 0.3 << false;
        QTest::newRow("dense music, the monitor with dropouts") << Piece::Dense << Heard::Dropouts << 44100 << 0.3 << false;
        QTest::newRow("quiet music, the monitor 1 s late") << Piece::Quiet << Heard::TheMusic << 44100 << 1.0 << false;
        QTest::newRow("quiet music at 48000 Hz, the monitor a fraction of a frame late")
            << Piece::Quiet << Heard::TheMusic << 48000 << 0.4 + 0.61 / 48000 << false;
        QTest::newRow("dense music, pink noise") << Piece::Dense << Heard::PinkNoise << 44100 << 0.0 << true;
        QTest::newRow("dense music, another piece") << Piece::Dense << Heard::AnotherPiece << 44100 << 0.0 << true;
        QTest::newRow("dense music, a microphone in the room") << Piece::Dense << Heard::Microphone << 44100 << 0.2 << true;
        QTest::newRow("dense music, someone speaking") << Piece::Dense << Heard::Speaking << 44100 << 0.2 << true;
        QTest::newRow("quiet music, pink noise") << Piece::Quiet << Heard::PinkNoise << 44100 << 0.0 << true;
        QTest::newRow("quiet music, another piece") << Piece::Quiet << Heard::AnotherPiece << 44100 << 0.0 << true;
        QTest::newRow("quiet music, a microphone in the room") << Piece::Quiet << Heard::Microphone << 44100 << 0.2 << true;
        QTest::newRow("quiet music, someone speaking") << Piece::Quiet << Heard::Speaking << 44100 << 0.2 << true;
        QTest::newRow("dense music at 48000 Hz, pink noise") << Piece::Dense << Heard::PinkNoise << 48000 << 0.0 << true;
        // Music that proves nothing either way.
        QTest::newRow("a held chord, pink noise") << Piece::HeldChord << Heard::PinkNoise << 44100 << 0.0 << false;
    }

    void judgesMusic()
    {
        QFETCH(Piece, music);
        QFETCH(Heard, input);
        QFETCH(int, rate);
        QFETCH(double, delay);
        QFETCH(bool, stops);
        const Samples &played = piece(music, rate);
        // The fixtures are what they claim to be.
        const double level = medianLevel(played, rate);
        switch (music) {
        case Piece::Dense: QVERIFY2(level > -25, qPrintable(QString::number(level))); break;
        case Piece::Quiet: QVERIFY2(level < -35 && level > -55, qPrintable(QString::number(level))); break;
        case Piece::HeldChord: QVERIFY2(level > -40, qPrintable(QString::number(level))); break;
        }

        const double latency = (leadInSeconds + delay) * rate;
        Samples heard;
        switch (input) {
        case Heard::TheMusic:
            heard = delayed(played, latency, rate, [](double) { return 1.0; });
            break;
        case Heard::TurnedDown:
            heard = delayed(played, latency, rate, [](double t) { return t < 5 ? 1.0 : decibels(-12); });
            break;
        case Heard::Dropouts:
            heard = delayed(played, latency, rate, [](double) { return 1.0; });
            for (double at : {4.0, 3.0, 2.0})
                heard.erase(heard.begin() + 2 * std::lround(at * rate), heard.begin() + 2 * (std::lround(at * rate) + 400));
            break;
        case Heard::PinkNoise:
            heard = pinkNoise(11, -40, rate);
            break;
        case Heard::AnotherPiece:
            heard = anotherPiece(rate);
            break;
        case Heard::Microphone: {
            const Samples room = throughARoom(delayed(played, latency, rate, [](double) { return 1.0; }), rate);
            const Samples noise = pinkNoise(11, -55, rate);
            heard = mixed({{&room, decibels(-30)}, {&noise, 1.0}});
            break;
        }
        case Heard::Speaking: {
            const Samples room = throughARoom(delayed(played, latency, rate, [](double) { return 1.0; }), rate);
            const Samples voice = speech(11, rate), noise = pinkNoise(11, -60, rate);
            heard = mixed({{&room, decibels(-30)}, {&voice, 1.0}, {&noise, 1.0}});
            break;
        }
        }
        double heardFor = 0;
        const QString said = run(played, heard, rate, 10.0, &heardFor);
        if (!stops) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        QVERIFY2(said.contains(QStringLiteral("音楽と合いません")), qPrintable(said));
        qInfo("stopped after %.2f s of music", heardFor);
    }
};

QTEST_GUILESS_MAIN(InputCheckTest)
#include "tst_inputcheck.moc"
