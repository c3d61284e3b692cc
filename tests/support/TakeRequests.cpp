/*
 * Builds the take requests of the tests, with default sound settings, and unpacks what a finished
 * take reported.
 */
#include "TakeRequests.h"

#include <QVariant>

namespace sorvane {

TakeRequest takeRequest(Music music, const QByteArray &outputPath, SoundOrigin origin, Pace pace)
{
    return TakeRequest{std::move(music), outputPath, origin, pace, SoundSettings{}, nullptr};
}

TakeRequest takeRequest(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin, Pace pace)
{
    return takeRequest(openMusic(midiPath), outputPath, origin, pace);
}

TakeResult spiedResult(const QList<QVariant> &finished)
{
    // The list must not be empty, and a variant of another type would come out as a default
    // TakeResult.
    return qvariant_cast<TakeResult>(finished.at(0));
}

QStringList warningMessages(const TakeResult &result)
{
    QStringList messages;
    for (const TakeWarning &warning : result.warnings)
        messages << warning.message;
    return messages;
}

} // namespace sorvane
