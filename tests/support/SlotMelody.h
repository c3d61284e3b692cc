#pragma once

#include "WavAnalysis.h"

#include <QByteArray>
#include <QList>

namespace sorvane {

// A time grid for melodies whose notes can be told apart by ear: at 100
// ticks a quarter and 120 bpm, note k of a melody sounds in slot k, from
// 0.3 k s for 0.25 s, on an instrument that is nearly a sine.
namespace SlotMelody {
constexpr int division = 100;
constexpr int slotTicks = 60;
constexpr double slotSeconds = 0.3;
constexpr int ocarina = 79;
} // namespace SlotMelody

// A melody track on channel 0 from slot firstSlot on, with its End of Track
// at the end of its last slot.
QByteArray melody(const QList<int> &notes, int firstSlot = 0, int ticksPerSlot = SlotMelody::slotTicks);

// The note heard in each slot (nearest equal-tempered note), -1 where there
// is next to nothing.
QList<int> notesHeard(const WavContents &wav, int slotCount, double seconds = SlotMelody::slotSeconds);

} // namespace sorvane
