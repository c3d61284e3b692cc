/*
 * Plays the part of a real take without recording anything. Takes made by the factory enter the
 * script's running list in start and leave it through stopAndSave, finish or destruction,
 * whichever comes first. The test ends one through the script, and its result reaches listeners by
 * way of the event loop. The script must outlive its factory and takes, which refer back to it.
 */
#include "ScriptedTake.h"

#include "core/UserError.h"

#include <QFileInfo>

namespace sorvane {

namespace {

QString baseName(const QByteArray &path)
{
    return QFileInfo(QFile::decodeName(path)).fileName();
}

} // namespace

TakeFactory TakeScript::factory()
{
    return [this](const TakeRequest &request) { return std::make_unique<ScriptedTake>(*this, request); };
}

void TakeScript::finishTake(bool complete, const QString &message)
{
    if (!running.isEmpty())
        running.first()->finish(complete, message);
}

void TakeScript::finishTakeInto(const QString &wavName, bool complete, const QString &message)
{
    for (ScriptedTake *take : running) {
        // Returning at once matters: finish removes the take from the list that this loop is
        // walking.
        if (baseName(take->request().outputPath) == wavName)
            return take->finish(complete, message);
    }
}

ScriptedTake::ScriptedTake(TakeScript &script, TakeRequest request) : script_(script), request_(std::move(request))
{
}

// Clears the script's plain pointers so that none is left dangling. removeOne does nothing if the
// take has already left the list.
ScriptedTake::~ScriptedTake()
{
    if (script_.current == this)
        script_.current = nullptr;
    script_.running.removeOne(this);
}

QString ScriptedTake::name() const
{
    return baseName(request_.music.path) + QStringLiteral(" > ") + baseName(request_.outputPath);
}

void ScriptedTake::start()
{
    // A take that cannot start throws before it is logged or listed, so finishTake will not find
    // it.
    if (script_.failStart.contains(request_.outputPath))
        throw UserError(QStringLiteral("ファイル %1 に録音できません: テスト").arg(displayPath(request_.outputPath)));
    script_.log << QStringLiteral("start ") + name();
    script_.current = this;
    script_.running << this;
}

// Emits no finished signal, unlike finish.
void ScriptedTake::stopAndSave()
{
    script_.log << QStringLiteral("stop ") + name();
    script_.running.removeOne(this);
}

// As a real take does: queued, from "another thread".
void ScriptedTake::finish(bool complete, const QString &message)
{
    script_.log << QStringLiteral("end ") + name();
    script_.running.removeOne(this);
    TakeResult result;
    result.outcome = complete ? TakeOutcome::Made : TakeOutcome::Failed;
    result.message = message;
    // The signal goes out only once the event loop runs, so a test must let it run before it looks
    // for the result. With the take as context, the call is dropped if the take is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

} // namespace sorvane
