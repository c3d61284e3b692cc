#pragma once

#include "core/SoundSettings.h"
#include "core/TakeRecord.h"
#include "synth/ChannelInstruments.h"
#include "audiofile/TakeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane {

class LoudnessMeter;
struct NormalizedTake;
class Synthesizer;

// The channels that get files of their own under sound's choice: none, or
// every channel of the music that plays a note and is heard (neither muted
// nor left out by a solo).
std::vector<SoundingChannel> stemChannels(Synthesizer &synthesizer, const MidiSequence &sequence,
                                          const SoundSettings &sound);

// The files one take writes: the mix at the take's target and, when the
// user asks for them, a file per MIDI channel that plays beside it (or
// instead of it). Each is a TakeFile with all its safety: its own
// temporary, header, syncs and record, so that a take that breaks off or
// whose program is killed leaves every one of them complete or partial,
// never a good file replaced by a partial one.
//
// The take hands over blocks of planes (see MidiRenderer): the mix first,
// then the channels in the order given here; plane k of a block of frames
// frames starts at k * frames * channels samples.
//
// Writes come from one thread at a time.
class TakeOutputs
{
public:
    // Creates the files' temporaries. Throws UserError as TakeFile does;
    // the temporaries made before are then removed again.
    // The mix is left out when sound asks for the stems only, unless no
    // channel plays: a take always makes a file.
    TakeOutputs(const QByteArray &target, const std::vector<SoundingChannel> &stems, const SoundSettings &sound,
                int64_t maxFrames, TakeKind kind, const FileTags &tags = {});
    ~TakeOutputs();

    // The files such a take writes, in its order (see savedPaths()).
    static QList<QByteArray> targets(const QByteArray &target, const std::vector<SoundingChannel> &stems,
                                     const SoundSettings &sound);

    TakeOutputs(const TakeOutputs &) = delete;
    TakeOutputs &operator=(const TakeOutputs &) = delete;

    // Planes a block must hold: the mix's, written or not, and the stems'.
    int planes() const { return planes_; }

    // The loop points of a loop-ready take, into every file (see
    // TakeFile::markLoop). Returns an empty string or the reason.
    QString markLoop(int64_t start, int64_t end);

    // Appends a block of planes. Returns an empty string or the reason,
    // naming the file when it is not the mix.
    QString write(const float *block, int frames);

    // Saves every file, each as TakeFile::save() does, even when one of
    // them fails. Returns an empty string or the reasons. Every file is
    // made (normalised) before any is named: stop, once set, gives the take
    // up with none of its files saved, and a non-empty reason; the caller
    // then discards it. Normalised stems are scaled by the mix's gain, so
    // that they still add up to it; its ceiling is the highest peak of
    // any of the files. A limiter that brings the mix to its loudness
    // target scales every file by its one curve, and holds the true peaks
    // of them all.
    //
    // naming.before, when given, is called once every file is made and
    // none is named yet; naming.after once every file has been given its
    // name (or has failed to be), with the reasons, before the folders are
    // synced: the moments a take's report is made and written.
    struct Naming
    {
        std::function<void()> before;
        std::function<void(const QString &reasons)> after;
    };
    QString save(TakeFile::Ending ending, const std::atomic<bool> *stop = nullptr, const Naming &naming = {});
    // The files' targets, in the order of savedPaths().
    QList<QByteArray> targetPaths() const;
    void discard();

    // Where save() put the files, the main one (the mix, else the first
    // stem) first; empty for a file that could not be saved.
    QList<QByteArray> savedPaths() const;
    // What the files have to say once finished (the same of each: the main
    // one's), and the gain normalising gave them; see TakeFile.
    QString tagsNotice() const { return files_.empty() ? QString() : files_.front().file->tagsNotice(); }
    QString loudnessNotice() const { return files_.empty() ? QString() : files_.front().file->loudnessNotice(); }
    double appliedGainDb() const { return files_.empty() ? 0.0 : files_.front().file->appliedGainDb(); }
    TakeFile::Limiting limiting() const { return files_.empty() ? TakeFile::Limiting{} : files_.front().file->limiting(); }
    double decodedPeak() const { return files_.empty() ? -1.0 : files_.front().file->decodedPeak(); }
    // Frames written so far into each file.
    int64_t framesWritten() const { return framesWritten_; }

private:
    NormalizedTake limitedMixGain(const NormalizedTake &unlimited, const std::atomic<bool> *stop);

    struct Output
    {
        QByteArray target;
        int plane = 0;
        std::unique_ptr<TakeFile> file;
    };
    std::vector<Output> files_;
    int planes_ = 1;
    int channels_ = 2;
    SoundSettings sound_;
    // For the one gain of normalised stems: the highest peak of any
    // plane, and the mix's loudness.
    double peak_ = 0.0;
    std::unique_ptr<LoudnessMeter> mixLoudness_;
    int64_t framesWritten_ = 0;
};

} // namespace sorvane
