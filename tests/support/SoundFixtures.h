#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>
#include <vector>

namespace sorvane {

// Another program playing a steady tone into a sink for as long as it lives.
class Tone
{
public:
    explicit Tone(const QString &sink, double frequency = 1000.0, double seconds = 15.0);
    ~Tone();
    Tone(const Tone &) = delete;
    Tone &operator=(const Tone &) = delete;

private:
    QProcess process_;
};

// Another program playing the given sound (16-bit stereo at 44100 Hz) into
// a sink for as long as it lives.
class SoundPlayer
{
public:
    SoundPlayer(const QString &sink, const std::vector<int16_t> &samples);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

private:
    QProcess process_;
};

// Pink noise (the same in both channels, the same every time) of the given
// loudness in dBFS: a room as a microphone hears it.
std::vector<int16_t> pinkNoise(double seconds, double dbfs, int rate = 44100);

// A null sink of the test's own on the test server, removed afterwards.
class ExtraSink
{
public:
    explicit ExtraSink(const QString &name);
    ~ExtraSink();
    ExtraSink(const ExtraSink &) = delete;
    ExtraSink &operator=(const ExtraSink &) = delete;
    bool loaded() const { return !module_.isEmpty(); }

private:
    QString module_;
};

} // namespace sorvane
