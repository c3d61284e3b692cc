#pragma once

// One take run to its end on the event loop, for the tests that look at the
// files it makes.

#include "core/UserError.h"
#include "support/TakeRequests.h"
#include "take/Takes.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace sorvane {

// Makes request's take through takes: empty when it was made, else why not
// (its start's refusal, its result's message, or that it did not end within
// ms). notices, when given, gets what the take said in passing, then its
// result's warnings and notices.
inline QString makeTake(const TakeFactory &takes, const TakeRequest &request, QStringList *notices = nullptr,
                        int ms = 60000)
{
    std::unique_ptr<Take> take = takes(request);
    QSignalSpy finished(take.get(), &Take::finished);
    QSignalSpy noticed(take.get(), &Take::notice);
    try {
        take->start();
    } catch (const UserError &error) {
        return error.message();
    }
    if (!finished.wait(ms))
        return QStringLiteral("did not end");
    const TakeResult result = spiedResult(finished.first());
    if (notices) {
        for (const QList<QVariant> &notice : noticed)
            *notices << notice.at(0).toString();
        *notices << warningMessages(result);
        *notices << result.notices;
    }
    return result.made() ? QString() : result.message;
}

// A fast conversion of the MIDI file at midiPath into target with this
// sound, the music read at the sound's rate as the program reads it.
inline QString makeFastConversion(const TakeFactory &takes, const QString &midiPath, const QString &target,
                                  const SoundSettings &sound, QStringList *notices = nullptr)
{
    TakeRequest request = takeRequest(openMusic(QFile::encodeName(midiPath), sound.sampleRate),
                                      QFile::encodeName(target), SoundOrigin::Synthesizer, Pace::Fast);
    request.sound = sound;
    return makeTake(takes, request, notices);
}

} // namespace sorvane
