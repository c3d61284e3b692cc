#pragma once

#include "take/Take.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <memory>

namespace sorvane {

class ScriptedTake;

// A stand-in for real takes: nothing makes a sound, every take writes what
// happens to it into a shared log ("start a.mid > out.wav", "stop out.wav"),
// and the test decides when the take ends and how.
struct TakeScript
{
    QStringList log;
    QSet<QByteArray> failStart;     // WAV paths whose take cannot start
    ScriptedTake *current = nullptr;        // the take begun last
    QList<ScriptedTake *> running;          // begun and not yet ended, oldest first

    TakeFactory factory();
    // Ends the oldest take under way as a real one ends by itself.
    void finishTake(bool complete = true, const QString &message = {});
    // Ends the take under way into the WAV file of that name.
    void finishTakeInto(const QString &wavName, bool complete = true, const QString &message = {});
};

class ScriptedTake : public Take
{
public:
    ScriptedTake(TakeScript &script, TakeRequest request);
    ~ScriptedTake() override;
    void start() override;
    void stopAndSave() override;
    // How far the take says it is: what the test sets (nothing by default).
    Progress progress() const override { return progress_; }
    void setProgress(Progress progress) { progress_ = progress; }
    void finish(bool complete, const QString &message);
    const TakeRequest &request() const { return request_; }

private:
    QString name() const;
    TakeScript &script_;
    TakeRequest request_;
    Progress progress_;
};

} // namespace sorvane
