#pragma once

// Part of the take's files (AudioFileWriter.cpp); nothing else includes it.

#include <QString>
#include <cstdint>

#include <QByteArray>

namespace sorvane {

// A loop in the Vorbis comments of a FLAC or Ogg Vorbis file, as game
// engines read it: LOOPSTART and LOOPLENGTH, in frames. libsndfile writes
// no such comments, so the file is started with a COMMENT of spaces
// (loopPlaceholder()) held in their place; once the file is complete that
// comment is replaced here, in place: the file keeps its size and not a
// byte of the sound is touched (a FLAC file's padding takes up the rest;
// an Ogg file's comment packet keeps its length exactly, and its page is
// given its new checksum). fd is the file's, read and written through a
// copy. Return an empty string, or the reason.
QByteArray loopPlaceholder(int64_t start, int64_t end);
QString writeFlacLoop(int fd, int64_t start, int64_t end);
QString writeOggLoop(int fd, int64_t start, int64_t end);

} // namespace sorvane
