#pragma once

#include "core/AudioFormat.h"
#include "core/FileTags.h"
#include "core/SoundSettings.h"
#include "core/TakeRecord.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvane {

struct NormalizedTake;

// The file of one take while it is being recorded.
//
// The take is written into a temporary file beside the target, in the
// format it will have, from the first block on (see AudioFileWriter): a WAV
// file's header is brought up to date every half second, and the data of
// every format synced every few seconds, so that whatever happens later (a
// full disk, a lost source, the program closed or killed, the power gone)
// what was recorded is a valid file. A record of the take under way (see
// TakeRecord) lets the next start save a take whose program died.
//
// The file is only ever written through the descriptor made when the
// temporary was created: in a folder others may write to, its name can be
// taken away and pointed elsewhere at any moment. Saving renames it only
// while that name is still the file; otherwise the take is given a new name
// from the descriptor and the reason says where it is.
//
// Saving a complete take is completing the header, syncing the file and
// renaming it over the target: constant time whatever the take's length.
// A take that broke off or was stopped never replaces an existing file: it
// goes beside it as "name (途中まで).wav" (or "name (途中まで 2).wav", …).
// A symbolic link at the target is replaced by the take, and the file it
// pointed to is left alone.
//
// A normalised take alone needs its whole sound first: it is recorded as a
// floating-point WAV, as recoverable as the others, and made into the chosen
// format at saving (see Normalizer), in a second temporary file beside the
// target that is then renamed as above; the recording is removed once the
// take has its name.
//
// Writes come from one thread at a time.
class TakeFile
{
public:
    enum class Ending { Complete, Partial };

    // Checks the target, creates the temporary file, writes the 58-byte
    // seed header into it, then starts the file in its format over it.
    // Throws UserError naming the target and the cause (among them a name
    // too long for its folder, or another take under way into it); the
    // target is then untouched and no temporary file is left.
    // The file is made at sound.sampleRate in sound.fileFormat; its
    // extension must be one of the formats' (the user's, whichever).
    // maxFrames is as many frames as the take can come to: a WAV file that
    // may pass 4 GiB is written as RF64. kind says what the next start
    // makes of the temporary should the program die: a real-time take is
    // saved, a fast conversion's is removed. tags go into the file, where
    // its format holds them.
    TakeFile(const QByteArray &target, const SoundSettings &sound, int64_t maxFrames,
             TakeKind kind = TakeKind::RealTime, const FileTags &tags = {});
    explicit TakeFile(const QByteArray &target) : TakeFile(target, SoundSettings{}, 0) {}
    // Removes the temporary file unless it was saved or kept.
    ~TakeFile();

    TakeFile(const TakeFile &) = delete;
    TakeFile &operator=(const TakeFile &) = delete;

    // Marks the loop a player repeats, frames [start, end), before the
    // first write (see AudioFileWriter::markLoop). A normalised
    // take keeps it. Returns an empty string, or the reason.
    QString markLoop(int64_t start, int64_t end);

    // Appends frames of interleaved floats (full scale 1.0) at the take's
    // rate. Returns an empty string, or the reason (a full disk).
    QString write(const float *samples, int frames);

    // Completes the file and gives it its name: the target, or for a
    // partial take over an existing file a free name beside it. Returns an
    // empty string, or the reason; the reason then names where the
    // recording is, if it could be kept. A normalised take is made into its
    // format here: stop, when set meanwhile, gives that up.
    // The folder's entry is made durable (fsync of the folder) here, unless
    // the caller does it itself later with syncFolder().
    enum class FolderSync { Now, Later };
    QString save(Ending ending, const std::atomic<bool> *stop = nullptr, FolderSync folderSync = FolderSync::Now);
    void syncFolder();

    // The first half of save(), for takes of several files that must all be
    // made before any of them is named: completes the file's sound (a
    // normalised take made into its format, scaled by gain when given,
    // else by its own) without naming it. save() then names it, and
    // reports what went wrong here. Returns an empty string, or the reason.
    QString finish(const std::atomic<bool> *stop = nullptr, const NormalizedTake *gain = nullptr);
    // For a normalised take of several files that one limiter scales alike:
    // the recording, complete (finish()'s first step), to be read before
    // finish() is called; -1 when it could not be completed (finish() then
    // says why) or the take is not normalised.
    int closedRecording();

    // For a take that is worth nothing (a stopped fast conversion): its
    // temporaries go with it, even those a failed save() kept.
    void discard();

    // Where save() put the take (empty until then, or when it failed).
    const QByteArray &savedPath() const { return savedPath_; }
    // What the user should know of the file that is no failure, naming the
    // file; empty otherwise. Whole once finish() has run: tags its format
    // cannot hold, and a loudness left below its target (see
    // limiterDepthCapDb).
    const QString &tagsNotice() const { return tagsNotice_; }
    const QString &loudnessNotice() const { return loudnessNotice_; }
    // The gain normalising applied to every sample (dB); 0 for a take that
    // is not normalised, or not yet.
    double appliedGainDb() const { return appliedGainDb_; }
    // Of a take the limiter brought to its loudness target (see
    // LoudnessLimiting.h): how far it lowered the sound at most (dB; 0 for
    // a take it did not limit), and the loudness (LUFS) and sample peak
    // (dBFS) of the take's mix as limited.
    struct Limiting
    {
        double depthDb = 0;
        double loudness = 0;
        double peakDb = 0;
    };
    const Limiting &limiting() const { return limiting_; }
    // A lossy file's highest |sample| as it decodes; -1 for other formats,
    // or before finish().
    double decodedPeak() const { return decodedPeak_; }

private:
    QString keepValid();
    QString keptReason(const QString &why);
    QString renamedReason(const QString &why, Ending ending, FolderSync folderSync);
    QString makeDurable();
    QByteArray moveToName(Ending ending);
    QString tagsLeftOutText(const QString &leftOut) const;
    QString normalize(const std::atomic<bool> *stop, const NormalizedTake *gain);
    QString closeRecording();

    struct Data;
    std::unique_ptr<Data> d;
    QByteArray target_;
    QByteArray savedPath_;
    QString tagsNotice_;
    QString loudnessNotice_;
    double appliedGainDb_ = 0;
    Limiting limiting_;
    double decodedPeak_ = -1;
    FileTags tags_;
    AudioFormat format_;
    SoundSettings sound_;
    int64_t framesWritten_ = 0;
};

// The process's file-creation mask, read once at start-up: changing it later
// to read it would race with the other threads that create files.
unsigned processUmask();

} // namespace sorvane
