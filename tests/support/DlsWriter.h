#pragma once

#include <QByteArray>

namespace sorvane {

// A tiny DLS Level 1 file for test fixtures: one instrument of one region
// over every key, playing one looped wave (a sine of 441 Hz at key 69, or a
// square wave), so that what it plays is told from any soundfont's sound.
struct DlsInstrument
{
    int bank = 0;           // the bank select's MSB (GS numbering)
    int program = 0;
    bool drums = false;     // a drum kit (bank 128 to FluidSynth)
    bool square = false;    // a square wave instead of the sine
    QByteArray name = "Tiny Sine";
};

QByteArray tinyDls(const DlsInstrument &instrument = DlsInstrument());

} // namespace sorvane
