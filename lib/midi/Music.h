#pragma once

#include "core/FileTags.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace sorvane {

class MidiSequence;

// A MIDI file, read and checked, ready to be played by a take.
struct Music
{
    QByteArray path;
    std::shared_ptr<const MidiSequence> sequence;
    // What the user should know about how the file is played, naming it;
    // each empty when there is nothing to say: tracks missing or cut short
    // (played as far as they go) or a bank of its own cut short (left out),
    // an End of Track far after the last sound (not followed).
    QString damageNotice;
    QString endOfTrackNotice;
    // The file's title and copyright notice, for the tags of the file made.
    FileTags tags;
};

// Reads the MIDI file at path (file-system bytes). The extension chooses the
// player, as it always has: .mid, .midi, .kar (karaoke files are Standard
// MIDI Files) and .rmi. Its events are timed in frames at sampleRate, the
// rate it will be played at. Throws UserError naming the file and the cause.
Music openMusic(const QByteArray &path, int sampleRate = 44100);

} // namespace sorvane
