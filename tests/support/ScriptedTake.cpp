#include "ScriptedTake.h"

#include "core/UserError.h"

#include <QFileInfo>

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
    if (current)
        current->finish(complete, message);
}

ScriptedTake::ScriptedTake(TakeScript &script, TakeRequest request) : script_(script), request_(std::move(request))
{
}

ScriptedTake::~ScriptedTake()
{
    if (script_.current == this)
        script_.current = nullptr;
}

QString ScriptedTake::name() const
{
    return baseName(request_.music.path) + QStringLiteral(" > ") + baseName(request_.wavPath);
}

void ScriptedTake::start()
{
    if (script_.failStart.contains(request_.wavPath))
        throw UserError(QStringLiteral("ファイル %1 に録音できません: テスト").arg(displayPath(request_.wavPath)));
    script_.log << QStringLiteral("start ") + name();
    script_.current = this;
}

void ScriptedTake::stopAndSave()
{
    script_.log << QStringLiteral("stop ") + name();
}

// As a real take does: queued, from "another thread".
void ScriptedTake::finish(bool complete, const QString &message)
{
    script_.log << QStringLiteral("end ") + name();
    QMetaObject::invokeMethod(this, [this, complete, message] { emit finished(complete, message); }, Qt::QueuedConnection);
}
