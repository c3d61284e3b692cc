#pragma once

// The state of a TakeFile, shared by the files that implement it (making and
// writing the take in TakeFile.cpp, naming it in TakeFileSaving.cpp). Not
// for other folders.

#include "core/Descriptor.h"
#include "core/TakeRecord.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/TakeFile.h"
#include "audiofile/TakeFileNames.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <unistd.h>

namespace sorvane {

using Clock = std::chrono::steady_clock;

// Declared in the order they are made, so that they go in reverse: the
// writer before the descriptor it writes through, the record (which names
// the temporaries) before the folder.
struct TakeFile::Data
{
    Descriptor folder;
    QByteArray temporaryName;       // in the folder; empty once it is not ours
    QByteArray temporaryPath;       // for messages
    Descriptor temporary;
    std::unique_ptr<TakeRecord> record;
    std::unique_ptr<AudioFileWriter> writer;    // writes through temporary
    bool keepTemporary = false;
    // Once a normalised take is made into its format, the recording it was
    // made from, removed when the normalised file is saved or kept.
    Descriptor recording;
    QByteArray recordingName;
    // Whether the recording's writer was closed (finish()'s first step),
    // and why that failed.
    bool recordingClosed = false;
    QString closeFailure;
    // What finish() came to: done, and why it failed (stopped: gave up).
    bool finished = false;
    bool finishStopped = false;
    bool saveTried = false;
    QString finishFailure;
    Clock::time_point headerWritten = Clock::now();
    Clock::time_point synced = Clock::now();

    ~Data()
    {
        writer.reset();
        // Only the file this take made, never whatever has its name now.
        if (!keepTemporary && !temporaryName.isEmpty() && names(folder.fd, temporaryName, temporary.fd))
            ::unlinkat(folder.fd, temporaryName.constData(), 0);
        if (!recordingName.isEmpty() && names(folder.fd, recordingName, recording.fd))
            ::unlinkat(folder.fd, recordingName.constData(), 0);
    }
};

} // namespace sorvane
