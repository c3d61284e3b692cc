/*
 * Splits a take's rendered blocks into its files, the mix and a stem for each heard channel, and
 * finishes them as one set. The constructor ties each file to a plane of the block; write() then
 * hands every file its plane and, for normalised stems, gathers the shared peak and the mix's
 * loudness. save() turns those two figures into one gain, finishes all files with it, and only
 * then names them. So all blocks must be written before save(), and the planes must keep the order
 * of the stems given at the start.
 */
#include "take/TakeOutputs.h"

#include "core/AudioFormat.h"
#include "core/UserError.h"
#include "audiofile/LoudnessLimiting.h"
#include "audiofile/LoudnessMeter.h"
#include "audiofile/Normalizer.h"
#include "audiofile/TakeFileNames.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <optional>

namespace sorvane {

std::vector<SoundingChannel> stemChannels(Synthesizer &synthesizer, const MidiSequence &sequence,
                                          const SoundSettings &sound)
{
    if (sound.stems == StemFiles::None)
        return {};
    // A channel muted, or not among those played alone, makes no file.
    std::vector<SoundingChannel> channels = soundingChannels(synthesizer, sequence, sound);
    // One bit per channel counted from 0: a mask of 0x0005 keeps channels 0 and 2 and drops the
    // rest.
    const uint16_t heard = sound.parts.heardChannels();
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [heard](const SoundingChannel &each) { return !(heard & (1u << each.channel)); }),
                   channels.end());
    return channels;
}

TakeOutputs::TakeOutputs(const QByteArray &target, const std::vector<SoundingChannel> &stems,
                         const SoundSettings &sound, int64_t maxFrames, TakeKind kind, const FileTags &tags)
    : planes_(1 + int(stems.size())), sound_(sound)
{
    // Only a gain shared by several files needs the mix's loudness here. Without a target the peak
    // alone is enough, and a null meter tells write() and save() so.
    if (sound.normalize && !stems.empty() && sound.loudnessTarget != 0)
        mixLoudness_ = std::make_unique<LoudnessMeter>(channels_, sound.sampleRate);
    // One path more than there are stems means the mix is written. With three stems, four paths
    // take planes 0 to 3, while three paths take planes 1 to 3.
    const QList<QByteArray> paths = targets(target, stems, sound);
    // The mix is plane 0, written or not; the stems follow it.
    int plane = paths.size() > qsizetype(stems.size()) ? 0 : 1;
    for (const QByteArray &path : paths)
        files_.push_back({path, plane++, std::make_unique<TakeFile>(path, sound, maxFrames, kind, tags)});
}

QList<QByteArray> TakeOutputs::targets(const QByteArray &target, const std::vector<SoundingChannel> &stems,
                                       const SoundSettings &sound)
{
    QList<QByteArray> paths;
    // With no stems the mix is kept even under Only, so the list is never empty and files_.front()
    // is valid in limitedMixGain().
    if (sound.stems != StemFiles::Only || stems.empty())
        paths << target;
    for (const SoundingChannel &stem : stems)
        paths << stemTarget(target, stem.channel, stem.instrument);
    return paths;
}

TakeOutputs::~TakeOutputs() = default;

QString TakeOutputs::markLoop(int64_t start, int64_t end)
{
    // Stops at the first file that refuses; those before it have been marked by then.
    for (Output &output : files_)
        if (const QString error = output.file->markLoop(start, end); !error.isEmpty())
            return error;
    return {};
}

QString TakeOutputs::write(const float *block, int frames)
{
    // Samples of one plane: 512 frames of 2 channels make 1024, so plane 2 starts at sample 2048.
    const size_t planeSamples = size_t(frames) * size_t(channels_);
    if (sound_.normalize && planes_ > 1) {
        // The highest peak of any file: channels that cancel each other
        // in the mix can each peak above it.
        for (size_t i = 0; i < planeSamples * size_t(planes_); ++i)
            peak_ = std::max(peak_, double(std::fabs(block[i])));
        // Only the first plane is read, which is the mix even when it has no file.
        if (mixLoudness_)
            mixLoudness_->add(block, size_t(frames));
    }
    for (Output &output : files_) {
        const QString error = output.file->write(block + size_t(output.plane) * planeSamples, frames);
        // A failure ends the block at once: later files do not get it, and framesWritten_ does not
        // count it.
        if (error.isEmpty())
            continue;
        return output.plane == 0 ? error
                                 : QStringLiteral("%1: %2").arg(displayPath(output.target), error);
    }
    framesWritten_ += frames;
    return {};
}

QList<QByteArray> TakeOutputs::targetPaths() const
{
    QList<QByteArray> paths;
    for (const Output &output : files_)
        paths << output.target;
    return paths;
}

// The one limiter of every file, found from them all once each is complete;
// one that cannot be read leaves the gain as it was, and that file says why
// as it is finished.
NormalizedTake TakeOutputs::limitedMixGain(const NormalizedTake &unlimited, const std::atomic<bool> *stop)
{
    std::vector<int> recordings;
    for (Output &output : files_) {
        // The recordings go in the order of files_, so the flag passed below can say whether the
        // first one is the mix.
        const int fd = output.file->closedRecording();
        if (fd < 0)
            return unlimited;
        recordings.push_back(fd);
    }
    return limitToTarget(recordings, files_.front().plane == 0, unlimited, sound_, stop);
}

QString TakeOutputs::save(TakeFile::Ending ending, const std::atomic<bool> *stop, const Naming &naming)
{
    // Stays empty for a take of one plane or without normalising; finish() then gets a null
    // pointer instead of a shared gain.
    std::optional<NormalizedTake> mixGain;
    if (sound_.normalize && planes_ > 1)
        mixGain = normalizingGain(peak_, mixLoudness_ ? mixLoudness_->integratedLoudness() : 0.0, sound_);
    // The limiter is tried only where the ceiling kept the plain gain down and there is a loudness
    // target to reach.
    if (mixGain && mixGain->heldByCeiling && sound_.loudnessTarget != 0)
        mixGain = limitedMixGain(*mixGain, stop);
    for (Output &output : files_) {
        output.file->finish(stop, mixGain ? &*mixGain : nullptr);
        // Only normalising takes long enough to be given up.
        if (sound_.normalize && stop && *stop)
            return QCoreApplication::translate("Normalizer", "中止しました");
    }
    if (naming.before)
        naming.before();
    QStringList reasons;
    for (Output &output : files_) {
        // The folder sync is put off to the last loop, so that naming.after runs as soon as the
        // names are settled.
        const QString error = output.file->save(ending, nullptr, TakeFile::FolderSync::Later);
        if (error.isEmpty())
            continue;
        reasons << (output.plane == 0 || files_.size() == 1
                        ? error
                        : QStringLiteral("%1: %2").arg(displayPath(output.target), error));
    }
    const QString said = reasons.join(QLatin1Char('\n'));
    if (naming.after)
        naming.after(said);
    for (Output &output : files_)
        output.file->syncFolder();
    return said;
}

void TakeOutputs::discard()
{
    for (Output &output : files_)
        output.file->discard();
}

QList<QByteArray> TakeOutputs::savedPaths() const
{
    // One entry per file, empty ones included, so that the list can be compared with targetPaths()
    // entry by entry.
    QList<QByteArray> paths;
    for (const Output &output : files_)
        paths << output.file->savedPath();
    return paths;
}

} // namespace sorvane
