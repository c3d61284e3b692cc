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
// the first fragment on, so that whatever happens later (a full disk, a lost
// source, the program closed) what was recorded is a valid file. Saving is
// completing that file's header, syncing it and renaming it over the target:
// constant time whatever the take's length, and no second copy. Until then
// the target is not touched; a symbolic link at the target is replaced by
// the take, and the file it pointed to is left alone.
//
// Writes come from one thread at a time.
class TakeFile
{
public:
    // Checks the target, creates the temporary file, writes the 58-byte
    // seed header into it and takes the recording format from that header.
    // Throws UserError naming the target and the cause; the target is then
    // untouched and no temporary file is left.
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

    // Completes the file and puts it at the target. Returns an empty string,
    // or the reason; the recording is then kept in the temporary file and
    // the reason names it.
    QString save();

private:
    struct Data;
    std::unique_ptr<Data> d;
    QByteArray target_;
    WavFormat format_;
    int64_t framesWritten_ = 0;
};

// The process's file-creation mask, read once at start-up: changing it later
// to read it would race with the other threads that create files.
unsigned processUmask();
