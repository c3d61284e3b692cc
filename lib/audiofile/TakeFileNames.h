#pragma once

#include "audiofile/TakeFile.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace sorvane {

// Where a take's files go in the target's folder: the temporary made for
// it, and the free names beside the target for a take that must not
// replace what is there. Every name is looked up in the folder open at
// folderFd and never followed through a link.

// The last part of a path.
QByteArray nameOf(const QByteArray &path);
// Another file in target's folder, spelt the way target is.
QByteArray besideTarget(const QByteArray &target, const QByteArray &name);
// Whether name in the folder is, right now, the file open at fd.
bool names(int folderFd, const QByteArray &name, int fd);
// Creates a file of our own in the folder, private, by a name that cannot
// take anything's place (".sorvane-take-XXXXXX.extension"). Returns its
// descriptor and sets name, or returns -1 with errno set.
int createTemporary(int folderFd, const QByteArray &extension, QByteArray &name);
// The same, but the file gets its name only after named(name, fd) has run
// (where its record is written): a program killed before that leaves no
// file at all, and one killed after it a file its record names. Where the
// file system cannot make a file without a name, as createTemporary().
int createNamedAfter(int folderFd, const QByteArray &extension, QByteArray &name,
                     const std::function<void(const QByteArray &name, int fd)> &named);
// Whether name is one that createTemporary() gives, for a take's format.
bool isTemporaryName(const QByteArray &name);

// The name beside target that the given try gives a partial take:
// "name (途中まで).wav" for the first, "name (途中まで 2).wav" for the second,
// … shortened in the name's part where it would exceed nameMax bytes.
QByteArray partialTakeName(const QByteArray &target, int attempt, long nameMax = 255);

// The file of one MIDI channel (from 0) of the take made into target, beside
// it and sorting with it: "song (ch01 Acoustic Grand Piano).wav". The
// instrument's name is the soundfont's, without what a file name cannot hold.
QByteArray stemTarget(const QByteArray &target, int channel, const QByteArray &instrument, long nameMax = 255);

// The start that every stem of target has in its name, unless shortened to
// fit: target's name without its extension ("song" for "song.wav").
QByteArray stemNameStart(const QByteArray &target);
// Where each " (chNN" of a file's name begins that may start a stem's label.
QList<qsizetype> stemLabelStarts(const QByteArray &name);
// The channel (from 0) of the stem of target that a file's name is, or -1:
// the name read as "<start> (chNN[ instrument]).<extension>" is one only when
// stemTarget() gives that very name to the channel and instrument it reads.
// A partial stem ("… (ch01 Piano) (途中まで).wav") is none.
int stemChannelOf(const QByteArray &name, const QByteArray &target);

// Gives the file open at fd a free name beside target, never replacing
// anything: the partial names in turn, or with complete "name (2).wav", ….
// folderFd is target's folder. Returns the full new path, or empty with
// errno set.
QByteArray linkUnderFreeName(int fd, int folderFd, const QByteArray &target, TakeFile::Ending ending);

} // namespace sorvane
