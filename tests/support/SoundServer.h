#pragma once

#include <QtGlobal>

namespace sorvane {

// The sound tests talk only to the private server that the test command
// starts (PULSE_SERVER); without it they are skipped rather than reaching a
// user's own server.
#define REQUIRE_PRIVATE_SOUND_SERVER()                                                         \
    do {                                                                                       \
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))                                       \
            QSKIP("needs the private sound server that scripts/test.sh starts");               \
    } while (false)

} // namespace sorvane
