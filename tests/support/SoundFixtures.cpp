#include "SoundFixtures.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>

Tone::Tone(const QString &sink, double frequency, double seconds)
{
    process_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                             QStringLiteral("--latency-msec=50")});
    QByteArray samples(int(seconds * 44100) * 4, '\0');
    auto *out = reinterpret_cast<int16_t *>(samples.data());
    for (int i = 0; i < int(seconds * 44100); ++i)
        out[2 * i] = out[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * frequency * i / 44100));
    process_.waitForStarted();
    process_.write(samples);
}

Tone::~Tone()
{
    process_.kill();
    process_.waitForFinished();
}

ExtraSink::ExtraSink(const QString &name)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=") + name});
    pactl.waitForFinished();
    module_ = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
}

ExtraSink::~ExtraSink()
{
    if (!module_.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
}
