#include "take/TakeOutputs.h"

#include "core/AudioFormat.h"
#include "core/UserError.h"
#include "wav/TakeFileNames.h"

std::vector<SoundingChannel> stemChannels(Synthesizer &synthesizer, const MidiSequence &sequence,
                                          const SoundSettings &sound)
{
    if (sound.stems == StemFiles::None)
        return {};
    return soundingChannels(synthesizer, sequence, sound);
}

TakeOutputs::TakeOutputs(const QByteArray &target, const std::vector<SoundingChannel> &stems,
                         const SoundSettings &sound, int64_t maxFrames, TakeKind kind, const FileTags &tags)
    : planes_(1 + int(stems.size()))
{
    if (sound.stems != StemFiles::Only || stems.empty())
        files_.push_back({target, 0, std::make_unique<TakeFile>(target, sound, maxFrames, kind, tags)});
    int plane = 1;
    for (const SoundingChannel &stem : stems) {
        const QByteArray path = stemTarget(target, stem.channel, stem.instrument);
        files_.push_back({path, plane++, std::make_unique<TakeFile>(path, sound, maxFrames, kind, tags)});
    }
}

TakeOutputs::~TakeOutputs() = default;

QString TakeOutputs::markLoop(int64_t start, int64_t end)
{
    for (Output &output : files_)
        if (const QString error = output.file->markLoop(start, end); !error.isEmpty())
            return error;
    return {};
}

QString TakeOutputs::write(const float *block, int frames)
{
    const size_t planeSamples = size_t(frames) * size_t(channels_);
    for (Output &output : files_) {
        const QString error = output.file->write(block + size_t(output.plane) * planeSamples, frames);
        if (error.isEmpty())
            continue;
        return output.plane == 0 ? error
                                 : QStringLiteral("%1: %2").arg(displayPath(output.target), error);
    }
    return {};
}

QString TakeOutputs::save(TakeFile::Ending ending, const std::atomic<bool> *stop)
{
    QStringList reasons;
    for (Output &output : files_) {
        const QString error = output.file->save(ending, stop);
        if (error.isEmpty())
            continue;
        reasons << (output.plane == 0 || files_.size() == 1
                        ? error
                        : QStringLiteral("%1: %2").arg(displayPath(output.target), error));
    }
    return reasons.join(QLatin1Char('\n'));
}

void TakeOutputs::discard()
{
    for (Output &output : files_)
        output.file->discard();
}

QList<QByteArray> TakeOutputs::savedPaths() const
{
    QList<QByteArray> paths;
    for (const Output &output : files_)
        paths << output.file->savedPath();
    return paths;
}
