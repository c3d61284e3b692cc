#include "TakeRequests.h"

TakeRequest takeRequest(Music music, const QByteArray &wavPath, TakeSource source)
{
    return TakeRequest{std::move(music), wavPath, source, SoundSettings{}};
}

TakeRequest takeRequest(const QByteArray &midiPath, const QByteArray &wavPath, TakeSource source)
{
    return takeRequest(openMusic(midiPath), wavPath, source);
}
