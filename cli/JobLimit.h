#pragma once

#include <QString>

namespace sorvane {

// How many fast conversions the machine can hold at once. Each one keeps a
// synthesiser in memory and files open, and -j 99999 on a big folder once
// took gigabytes and ran out of descriptors ("Too many open files"), so the
// run is held to the smaller of:
// - four per core: more only share the cores and fill the memory;
// - what the open-file limit (RLIMIT_NOFILE) leaves, after the descriptors
//   open already and a margin for the files read on the way, at the most one
//   conversion holds at once.
struct JobLimit
{
    int most = 1;
    QString why;    // the limit that decides, as the user is told it

    static JobLimit ofThisMachine();

    // A conversion holds at the most: the take's folder, its temporary, its
    // record in the state folder, and while it is encoded the encoded file
    // and a second descriptor of the recording (counted in /proc/self/fd
    // during a conversion to FLAC), with one more for the moment it syncs
    // its folder or a library reads a file of /proc.
    static constexpr int descriptorsPerConversion = 6;
    // The MIDI file being read, the soundfont being loaded, the list, the
    // state folder while a record is made, and what the libraries open.
    static constexpr int descriptorsOfTheRun = 16;
};

} // namespace sorvane
