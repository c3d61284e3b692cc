#pragma once

#include <QByteArray>

namespace sorvane {

// The MIDI files that the benchmark records, written with the test suite's
// MidiWriter so that nothing depends on files from elsewhere.

// A multi-track piece of about the given length (120 bpm, 2 s a bar): drums on
// channel 10, a bass line, a sustained string pad and a piano melody, all with
// a high reverb send, ending on a long chord whose release leaves a reverb
// tail of a few seconds.
QByteArray benchPiece(double seconds);

// A phrase of about one second for the batch: a few notes and a chord,
// transposed by variant semitones so that each entry of a batch differs.
QByteArray shortPhrase(int variant);

} // namespace sorvane
