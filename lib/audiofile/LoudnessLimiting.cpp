#include "audiofile/LoudnessLimiting.h"

#include "core/FileFormats.h"
#include "core/UserError.h"
#include "audiofile/LimiterCurve.h"
#include "audiofile/LoudnessMeter.h"
#include "audiofile/RecordingReader_p.h"
#include "audiofile/TruePeakBlocks.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sorvane {

namespace {

// Close enough to the target to stop measuring again.
constexpr double landedDb = 0.05;
constexpr int maxPasses = 6;

struct Measured
{
    double loudness = 0;
    double peakDb = 0;
    QString problem;
};

using Readers = std::vector<std::unique_ptr<RecordingReader>>;

// The true peaks of every recording, block by block, the highest of them.
QString measureTruePeaks(Readers &readers, TruePeakBlocks &peaks)
{
    for (std::unique_ptr<RecordingReader> &reader : readers) {
        if (QString problem = reader->rewind(); !problem.isEmpty())
            return problem;
        TruePeakBlocks own(reader->info.channels);
        while (const sf_count_t got = reader->read()) {
            if (reader->stopping())
                return RecordingReader::stoppedReason();
            own.add(reader->chunk.data(), size_t(got));
        }
        if (QString problem = reader->readFault(); !problem.isEmpty())
            return problem;
        own.finish();
        peaks.merge(own);
    }
    return {};
}

// The mix's loudness and sample peak once scaled by gainDb and the curve.
Measured measureLimited(Readers &readers, bool firstIsMix, const LimiterCurve &curve, double gainDb)
{
    Measured measured;
    const int channels = readers.front()->info.channels;
    std::unique_ptr<LoudnessMeter> meter;
    try {
        meter = std::make_unique<LoudnessMeter>(channels, readers.front()->info.samplerate);
    } catch (const UserError &error) {
        measured.problem = error.message();
        return measured;
    }
    const size_t mixed = firstIsMix ? 1 : readers.size();
    for (size_t i = 0; i < mixed; ++i)
        if (QString problem = readers[i]->rewind(); !problem.isEmpty()) {
            measured.problem = problem;
            return measured;
        }
    std::vector<float> mix(readers.front()->chunk.size());
    const double gain = std::pow(10.0, gainDb / 20.0);
    int64_t frame = 0;
    while (const sf_count_t got = readers.front()->read()) {
        if (readers.front()->stopping()) {
            measured.problem = RecordingReader::stoppedReason();
            return measured;
        }
        const size_t samples = size_t(got) * size_t(channels);
        std::copy_n(readers.front()->chunk.begin(), samples, mix.begin());
        for (size_t i = 1; i < mixed; ++i) {
            const sf_count_t also = readers[i]->read();
            for (size_t s = 0; s < size_t(std::min(also, got)) * size_t(channels); ++s)
                mix[s] += readers[i]->chunk[s];
        }
        curve.apply(mix.data(), got, channels, frame, gain);
        meter->add(mix.data(), size_t(got));
        frame += got;
    }
    for (size_t i = 0; i < mixed; ++i)
        if (QString problem = readers[i]->readFault(); !problem.isEmpty()) {
            measured.problem = problem;
            return measured;
        }
    measured.loudness = meter->integratedLoudness();
    measured.peakDb = meter->samplePeakDb();
    return measured;
}

// The next gain to try: the shortfall divided by how much the loudness
// followed the gain between the last two tries (limiting takes part of any
// rise away), the shortfall itself at first.
double nextGain(double gainDb, double loudness, double previousGainDb, double previousLoudness, double target,
                bool first)
{
    double slope = 1.0;
    if (!first && gainDb != previousGainDb)
        slope = std::clamp((loudness - previousLoudness) / (gainDb - previousGainDb), 0.1, 1.0);
    return gainDb + (target - loudness) / slope;
}

} // namespace

NormalizedTake limitToTarget(const std::vector<int> &recordingFds, bool firstIsMix, const NormalizedTake &unlimited,
                             const SoundSettings &sound, const std::atomic<bool> *stop)
{
    NormalizedTake made = unlimited;
    Readers readers;
    for (const int fd : recordingFds) {
        readers.push_back(std::make_unique<RecordingReader>());
        readers.back()->stop = stop;
        if (QString problem = readers.back()->open(fd); !problem.isEmpty()) {
            made.problem = problem;
            return made;
        }
    }
    if (readers.empty())
        return made;
    TruePeakBlocks peaks(readers.front()->info.channels);
    if (QString problem = measureTruePeaks(readers, peaks); !problem.isEmpty()) {
        made.problem = problem;
        return made;
    }
    const double target = sound.loudnessTarget;
    const double ceilingDb = SoundSettings::normalizedPeakDb
                             - (rowOf(sound.fileFormat).lossy ? lossyLimiterMarginDb : limiterMarginDb);
    // unlimited's gain is the ceiling's, its loudness that gain's.
    const double mostDb = unlimited.gainDb + limiterDepthCapDb;
    double gainDb = std::min(target - (unlimited.loudness - unlimited.gainDb), mostDb);
    double previousGainDb = gainDb;
    double previousLoudness = 0;
    for (int pass = 0; pass < maxPasses; ++pass) {
        auto curve = std::make_shared<const LimiterCurve>(peaks.peaks(), TruePeakBlocks::blockFrames, gainDb,
                                                          ceilingDb, readers.front()->info.samplerate);
        const Measured measured = measureLimited(readers, firstIsMix, *curve, gainDb);
        if (!measured.problem.isEmpty()) {
            made.problem = measured.problem;
            return made;
        }
        made.gainDb = gainDb;
        made.limiter = curve;
        made.limitedDb = curve->deepestDb();
        made.loudness = measured.loudness;
        made.peakDb = measured.peakDb;
        const bool capped = gainDb >= mostDb && measured.loudness < target;
        if (std::fabs(target - measured.loudness) <= landedDb || capped || !std::isfinite(measured.loudness))
            break;
        const double next = std::min(mostDb, nextGain(gainDb, measured.loudness, previousGainDb, previousLoudness,
                                                      target, pass == 0));
        previousGainDb = std::exchange(gainDb, next);
        previousLoudness = measured.loudness;
    }
    // Short of the target by more than rounding: the depth cap held it.
    made.heldByCeiling = made.loudness < target - 2 * landedDb;
    return made;
}

} // namespace sorvane
