#pragma once

#include <QByteArray>

namespace sorvane {

// A RIFF MIDI file (.rmi) for test fixtures: the Standard MIDI File in its
// 'data' chunk, an INFO list with a DBNK chunk when bankOffset is 0 or
// more, and the bank (a whole DLS or SoundFont file) after it.
QByteArray riffMidi(const QByteArray &midi, const QByteArray &bank = {}, int bankOffset = -1);

} // namespace sorvane
