#pragma once

// The bytes of a take's record (see TakeRecord), written and read by
// TakeRecord.cpp alone.

#include "core/TakeRecord.h"

#include <QByteArray>
#include <cstdint>
#include <sys/stat.h>

namespace sorvane::takeRecord {

// Where the size bound sits in a record, rewritten in place as the take grows.
extern const qsizetype boundOffset;

// The bound a temporary of bytes gets: at least a MiB and a quarter above
// it, so that few writes of the record keep a bound never far above the file.
int64_t boundAbove(int64_t bytes);
// The bound as it is written in the record, of a fixed width.
QByteArray boundField(int64_t bound);

// The whole record of a take whose temporary is the file described by
// temporary, written by the program on machine.
QByteArray recordOf(TakeKind kind, const QByteArray &machine, const QByteArray &temporaryPath,
                    const struct stat &temporary, const QByteArray &target, int64_t bound);
// The part a record gains once the take's encoding begins.
QByteArray encodingPartOf(const QByteArray &name, const struct stat &encoding);

// Reads a record back: false when bytes are no record of this program's.
bool parse(const QByteArray &bytes, AbandonedTake &take);

} // namespace sorvane::takeRecord
