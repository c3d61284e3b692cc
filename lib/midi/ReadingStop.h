#pragma once

// Part of the MIDI file reader (MidiTrackMerge.cpp, MidiFile.cpp,
// MidiLoop.cpp); nothing else includes it.

#include "core/TerminationSignals.h"

#include <cstdint>

namespace sorvane {

namespace midifile {

// Reading a file of millions of events holds the event loop's thread for a
// second or more, and a termination signal waits for it: every so many
// events the reader looks, and gives up with Interrupted. The first look is
// at the first event, so that a signal that came before the reading began
// ends it at once.
class ReadingStop
{
public:
    void look()
    {
        if ((count_++ & lookEvery) == 0 && terminationRequested())
            giveUp();
    }

private:
    // Throws Interrupted (MidiFile.cpp).
    [[noreturn]] static void giveUp();

    static constexpr uint32_t lookEvery = 0xFFFF;    // a mask: one look per 65536 events
    uint32_t count_ = 0;
};

} // namespace midifile

} // namespace sorvane
