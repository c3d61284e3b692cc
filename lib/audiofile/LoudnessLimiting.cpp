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
#include <utility>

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

// The gains tried so far: the highest known to fall short of the target,
// the lowest known to pass it (none at first: the cap bounds it), and the
// last two tried, from which the next is drawn (the shortfall divided by how
// much the loudness followed the gain between them: limiting takes part of
// any rise away). The next stays between the bounds, halfway between them
// where it would leave them.
struct GainSearch
{
    double shortDb;
    double capDb;
    double pastDb = 0;
    bool pastKnown = false;
    double lastDb = 0, lastLoudness = 0;
    double previousDb = 0, previousLoudness = 0;
    int tries = 0;

    double next(double target) const
    {
        double slope = 1.0;
        if (tries > 1 && lastDb != previousDb)
            slope = std::clamp((lastLoudness - previousLoudness) / (lastDb - previousDb), 0.1, 1.0);
        const double wanted = lastDb + (target - lastLoudness) / slope;
        if (!pastKnown)
            return std::min(std::max(wanted, shortDb), capDb);
        return wanted > shortDb && wanted < pastDb ? wanted : (shortDb + pastDb) / 2.0;
    }
    void tried(double gainDb, double loudness, double target)
    {
        previousDb = std::exchange(lastDb, gainDb);
        previousLoudness = std::exchange(lastLoudness, loudness);
        ++tries;
        if (loudness < target) {
            shortDb = std::max(shortDb, gainDb);
        } else {
            pastDb = pastKnown ? std::min(pastDb, gainDb) : gainDb;
            pastKnown = true;
        }
    }
};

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
    // At the ceiling's gain the loudness is under the target already.
    GainSearch search{unlimited.gainDb, mostDb};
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
        search.tried(gainDb, measured.loudness, target);
        gainDb = search.next(target);
    }
    // Short of the target by more than rounding: the depth cap held it.
    made.heldByCeiling = made.loudness < target - 2 * landedDb;
    return made;
}

} // namespace sorvane
