#pragma once

#include <QString>

namespace sorvane {

// What a file says about its music, taken from the MIDI file's own text
// (its first track's name and its copyright notice) and written as the
// audio file's tags where its format holds them: WAV INFO, FLAC, Ogg
// Vorbis and Opus comments, MP3 ID3. Empty fields are not written.
struct FileTags
{
    QString title;
    QString copyright;

    bool isEmpty() const { return title.isEmpty() && copyright.isEmpty(); }
};

} // namespace sorvane
