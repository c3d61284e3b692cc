#pragma once

#include "take/Take.h"

#include <QByteArray>
#include <vector>

namespace sorvane {

struct SoundingChannel;

// The takes of a run, of every kind its requests ask for: real-time takes
// from the synthesiser or the recording device, and fast conversions. They
// share the run's synthesisers (each soundfont load kept for the run, reset
// between takes; one pool for each list of soundfonts asked for) and its one
// connection to the sound server. A soundfont that cannot be loaded is the
// failure of the first take that needs it. A request that names no
// soundfont gets defaultSoundFont.
TakeFactory standardTakes(const QByteArray &defaultSoundFont);
TakeFactory standardTakes();    // Synthesizer::defaultSoundFont()

// Hands request.claimOutputs, when there is one, the targets of every file a
// take of it with these stems and sound is about to make, as TakeOutputs
// names them: the mix unless only the stems are asked for (and a channel
// plays), then each stem. Throws the claim's UserError.
void claimOutputs(const TakeRequest &request, const std::vector<SoundingChannel> &stems, const SoundSettings &sound);

} // namespace sorvane
