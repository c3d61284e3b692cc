#pragma once

// Part of the take's files (AudioFileWriter.cpp); nothing else includes it.

#include <QString>
#include <cstdint>

// A loop in a FLAC file's Vorbis comments, as game engines read it:
// LOOPSTART and LOOPLENGTH in frames. libsndfile writes no such comments,
// so the file is started with a comment of this many spaces, held in its
// place; once the file is complete the comment is replaced here, in place:
// the metadata keeps its size (a padding block takes up the rest), and not
// a byte of the sound is touched. fd is the file's, read and written
// through a copy. Returns an empty string, or the reason.
constexpr int flacLoopPlaceholderBytes = 64;
QString writeFlacLoop(int fd, int64_t start, int64_t end);
