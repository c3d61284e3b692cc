#pragma once

#include <QProcess>
#include <QString>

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
