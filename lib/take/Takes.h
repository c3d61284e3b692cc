#pragma once

#include "take/Take.h"

#include <QByteArray>

// The takes of a run, of every kind its requests ask for: real-time takes
// from the synthesiser or the recording device, and fast conversions. They
// share the run's synthesisers (each soundfont load kept for the run, reset
// between takes) and its one connection to the sound server. A soundfont
// that cannot be loaded is the failure of the first take that needs it.
TakeFactory standardTakes(const QByteArray &soundFontPath);
TakeFactory standardTakes();    // the default soundfont
