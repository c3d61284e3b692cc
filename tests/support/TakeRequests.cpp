#include "TakeRequests.h"

TakeRequest takeRequest(Music music, const QByteArray &wavPath, SoundOrigin origin, Pace pace)
{
    return TakeRequest{std::move(music), wavPath, origin, pace, SoundSettings{}, nullptr};
}

TakeRequest takeRequest(const QByteArray &midiPath, const QByteArray &wavPath, SoundOrigin origin, Pace pace)
{
    return takeRequest(openMusic(midiPath), wavPath, origin, pace);
}
