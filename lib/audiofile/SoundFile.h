#pragma once

#include <QString>
#include <memory>

// libsndfile's handle and the description it fills in (SNDFILE, SF_INFO),
// declared here so that only the files that use them include <sndfile.h>.
struct sf_private_tag;
struct SF_INFO;

namespace sorvane {

// Closes a libsndfile handle: the one deleter of SNDFILE in the program.
struct SoundFileCloser
{
    void operator()(sf_private_tag *file) const;
};

// Owns one open libsndfile handle.
using SoundFile = std::unique_ptr<sf_private_tag, SoundFileCloser>;

// What openSoundFile() made: the handle, or none and the reason (the
// system's or libsndfile's).
struct SoundFileOpening
{
    SoundFile file;
    QString problem;
};

enum class SoundFileMode { Read, Write };

// Opens the file at fd from its offset 0 for libsndfile, through a copy of
// fd that the handle owns: libsndfile closes the descriptor it is given
// when it cannot open it, whatever it is told. fd stays the caller's, and
// shares its offset with the copy. info is read (Read) or used (Write) as
// sf_open_fd() does.
SoundFileOpening openSoundFile(int fd, SoundFileMode mode, SF_INFO &info);

// libsndfile's reason for the last failure of file (of an opening, when null).
QString soundFileReason(sf_private_tag *file);

} // namespace sorvane
