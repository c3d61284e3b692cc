#pragma once

#include "wav/WavHeader.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

// The WAV file of one take while it is being recorded.
//
// The take is written into a temporary file beside the target, as a WAV from
// the first fragment on: its header is brought up to date every half second
// and its data synced every few seconds, so that whatever happens later (a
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
// Writes come from one thread at a time.
class TakeFile
{
public:
    enum class Ending { Complete, Partial };

    // Checks the target, creates the temporary file, writes the 58-byte
    // seed header into it and takes the recording format from that header.
    // Throws UserError naming the target and the cause (among them a name
    // too long for its folder, or another take under way into it); the
    // target is then untouched and no temporary file is left.
    explicit TakeFile(const QByteArray &target);
    // Removes the temporary file unless it was saved or kept.
    ~TakeFile();

    TakeFile(const TakeFile &) = delete;
    TakeFile &operator=(const TakeFile &) = delete;

    const WavFormat &format() const { return format_; }
    const QByteArray &target() const { return target_; }
    int64_t framesWritten() const { return framesWritten_; }

    // Appends whole frames (a partial frame is kept for the next call).
    // Returns an empty string, or the system's reason (a full disk).
    QString write(const void *data, size_t bytes);

    // Completes the file and gives it its name: the target, or for a
    // partial take over an existing file a free name beside it. Returns an
    // empty string, or the reason; the reason then names where the
    // recording is, if it could be kept.
    QString save(Ending ending);

    // Where save() put the take (empty until then, or when it failed).
    const QByteArray &savedPath() const { return savedPath_; }

private:
    struct Data;
    std::unique_ptr<Data> d;
    QByteArray target_;
    QByteArray savedPath_;
    WavFormat format_;
    int64_t framesWritten_ = 0;
};

// The name beside target that the given try gives a partial take:
// "name (途中まで).wav" for the first, "name (途中まで 2).wav" for the second,
// … shortened in the name's part where it would exceed nameMax bytes.
QByteArray partialTakeName(const QByteArray &target, int attempt, long nameMax = 255);

// Gives the file open at fd a free name beside target, never replacing
// anything: the partial names in turn, or with complete "name (2).wav", ….
// folderFd is target's folder. Returns the full new path, or empty with
// errno set.
QByteArray linkUnderFreeName(int fd, int folderFd, const QByteArray &target, TakeFile::Ending ending);

// The process's file-creation mask, read once at start-up: changing it later
// to read it would race with the other threads that create files.
unsigned processUmask();
