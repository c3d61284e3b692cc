#pragma once

#include "core/SoundSettings.h"

#include <QByteArray>
#include <vector>

namespace sorvane {

// The clips --clips cuts a piece into: each a part of the music as played,
// from its start, one every span.clipEverySeconds (or one after the other),
// within --from and --to. The last ends where the music (or --to) does,
// shorter when the piece is; a clip with no sound at all is still made, so
// that the numbering stays regular. A clip reaching the music's end plays
// to it (toSeconds 0).
std::vector<MusicSpan> planClips(const MusicSpan &span, double musicSeconds);

// The clip's file beside output: song.wav → "song (0:10-0:20).wav".
QByteArray clipPath(const QByteArray &output, const MusicSpan &clip, double musicSeconds);

} // namespace sorvane
