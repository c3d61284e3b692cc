#include "audiofile/Normalizer.h"

#include "core/UserError.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/LimiterCurve.h"
#include "audiofile/LoudnessLimiting.h"
#include "audiofile/LoudnessMeter.h"
#include "audiofile/RecordingReader_p.h"

#include <QCoreApplication>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sorvane {

namespace {

// Below this a take holds no sound worth raising (-120 dBFS).
constexpr double silentPeak = 1e-6;

using Recording = RecordingReader;

NormalizedTake failed(const QString &why)
{
    NormalizedTake made;
    made.problem = why;
    return made;
}

QString stoppedReason()
{
    return RecordingReader::stoppedReason();
}

// The take's own gain, from one pass over the whole recording.
NormalizedTake measureGain(Recording &recording, const SoundSettings &sound)
{
    const int channels = recording.info.channels;
    std::unique_ptr<LoudnessMeter> meter;
    if (sound.loudnessTarget != 0) {
        try {
            meter = std::make_unique<LoudnessMeter>(channels, recording.info.samplerate);
        } catch (const UserError &error) {
            return failed(error.message());
        }
    }
    double peak = 0.0;
    while (const sf_count_t got = recording.read()) {
        if (recording.stopping())
            return failed(stoppedReason());
        for (sf_count_t i = 0; i < got * channels; ++i)
            peak = std::max(peak, double(std::fabs(recording.chunk[size_t(i)])));
        if (meter)
            meter->add(recording.chunk.data(), size_t(got));
    }
    return normalizingGain(peak, meter ? meter->integratedLoudness() : 0.0, sound);
}

// Writes the recording, from its start, scaled by made's gain into the file
// at normalizedFd; fills in what the writer has to say of it.
void writeScaled(Recording &recording, int normalizedFd, const SoundSettings &sound, const FileTags &tags,
                 NormalizedTake &made)
{
    if (sf_seek(recording.file.get(), 0, SEEK_SET) != 0) {
        made.problem = soundFileReason(recording.file.get());
        return;
    }
    const SF_INFO &info = recording.info;
    AudioFileOpening opening = AudioFileWriter::open(normalizedFd, sound.fileFormat, info.samplerate, info.channels,
                                                     info.frames, tags, sound.quality);
    if (!opening.writer) {
        made.problem = opening.problem;
        return;
    }
    AudioFileWriter &normalized = *opening.writer;
    // A loop-ready take keeps its loop.
    SF_INSTRUMENT instrument{};
    if (sf_command(recording.file.get(), SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) == SF_TRUE
        && instrument.loop_count > 0) {
        made.problem = normalized.markLoop(instrument.loops[0].start, instrument.loops[0].end);
        if (!made.problem.isEmpty())
            return;
    }
    made.tagsLeftOut = normalized.tagsLeftOut();
    const double gain = std::pow(10.0, made.gainDb / 20.0);
    int64_t frame = 0;
    while (const sf_count_t got = recording.read()) {
        if (recording.stopping()) {
            made.problem = stoppedReason();
            return;
        }
        if (made.limiter) {
            made.limiter->apply(recording.chunk.data(), got, info.channels, frame, gain);
            frame += got;
        } else if (gain != 1.0) {
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                recording.chunk[size_t(i)] = float(recording.chunk[size_t(i)] * gain);
        }
        made.problem = normalized.write(recording.chunk.data(), int(got));
        if (!made.problem.isEmpty())
            return;
    }
    if (sf_error(recording.file.get()) != SF_ERR_NO_ERROR) {
        made.problem = soundFileReason(recording.file.get());
        return;
    }
    made.problem = normalized.close();
    made.decodedPeak = normalized.decodedPeak();
}

} // namespace

// The one gain of the take: its peak to the ceiling, or its loudness to the
// target as far as the ceiling allows. A take whose loudness cannot be
// measured (no 400 ms block of sound above the gate) has its peak raised.
NormalizedTake normalizingGain(double peak, double loudness, const SoundSettings &sound)
{
    NormalizedTake made;
    if (peak < silentPeak)
        return made;
    const double ceilingDb = SoundSettings::normalizedPeakDb - 20.0 * std::log10(peak);
    made.gainDb = ceilingDb;
    if (sound.loudnessTarget != 0 && std::isfinite(loudness)) {
        const double wantedDb = sound.loudnessTarget - loudness;
        made.gainDb = std::min(wantedDb, ceilingDb);
        // A hundredth of a dB is rounding, not a shortfall worth a word.
        made.heldByCeiling = wantedDb > ceilingDb + 0.01;
        made.loudness = loudness + made.gainDb;
    }
    return made;
}

NormalizedTake normalizeTake(int recordingFd, int normalizedFd, const SoundSettings &sound, const FileTags &tags,
                             const std::atomic<bool> *stop, const NormalizedTake *given)
{
    Recording recording;
    recording.stop = stop;
    if (const QString problem = recording.open(recordingFd); !problem.isEmpty())
        return failed(problem);

    NormalizedTake made = given ? *given : measureGain(recording, sound);
    if (!given && made.problem.isEmpty() && made.heldByCeiling && sound.loudnessTarget != 0)
        made = limitToTarget({recordingFd}, true, made, sound, stop);
    if (made.problem.isEmpty())
        writeScaled(recording, normalizedFd, sound, tags, made);
    return made;
}

} // namespace sorvane
