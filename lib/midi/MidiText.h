#pragma once

#include <QByteArray>
#include <QString>

namespace sorvane {

// The words of a MIDI file's text events, which carry no encoding of their
// own: valid UTF-8 is taken as it is; ASCII with lone Latin-1 letters or
// signs (©, é, ü) as Latin-1; else Shift_JIS, as Japanese files are
// written, when the bytes are valid Shift_JIS; else Latin-1, which every
// byte string is. Control characters and the spaces and NULs that pad
// fixed-width fields are trimmed.
QString decodeMidiText(const QByteArray &bytes);

} // namespace sorvane
