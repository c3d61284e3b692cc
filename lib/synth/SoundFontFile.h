#pragma once

#include <QString>
#include <sys/types.h>

namespace sorvane {

// What the RIFF structure of a soundfont file says of it, read before
// FluidSynth is given the file: a SoundFont 2 (.sf2, .sf3: "RIFF", size,
// "sfbk", its INFO, sdta and pdta lists) or a DLS file ("RIFF", size, "DLS ",
// its colh, lins and wvpl). Only the chunks' headers are read (a large
// soundfont is checked in a moment): every chunk must lie within the one it
// is in, and the file must be as long as its header says.
//
// Returns, in the program's words, why the file open at fd (size bytes)
// cannot be one: truncated, damaged (naming the chunk), or neither kind;
// empty when its structure is whole. What lies inside the chunks is
// FluidSynth's to judge.
QString soundFontStructureProblem(int fd, off_t size);

// FluidSynth's DLS loader, libinstpatch, reports through GLib, which prints
// to the standard error ("** CRITICAL **: ipatch_container_init_iter: …")
// at files it fails on, among them every SoundFont that FluidSynth's own
// loader refused. From the first call on, no GLib message of this process is
// printed: what they say is the library's inner state, and the program says
// what is wrong with the file itself. Any thread may call it.
void quietGLibMessages();

} // namespace sorvane
