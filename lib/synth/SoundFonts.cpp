#include "synth/SoundFonts.h"

#include "core/UserError.h"
#include "synth/Synthesizer.h"

#include <QDir>
#include <QFileInfo>
#include <fluidsynth.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

const char *const soundFontFolders[] = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"};

struct SettingsDeleter { void operator()(fluid_settings_t *s) const { delete_fluid_settings(s); } };
struct SynthDeleter { void operator()(fluid_synth_t *s) const { delete_fluid_synth(s); } };

// The file a path names, links followed; empty when it names no file.
QByteArray realFile(const QByteArray &path)
{
    const QFileInfo info(QString::fromLocal8Bit(path));
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return {};
    return real.toLocal8Bit();
}

void quietLog(int, const char *, void *) {}

} // namespace

QList<QByteArray> installedSoundFonts()
{
    QList<QByteArray> found;
    for (const char *folder : soundFontFolders) {
        const QDir dir(QString::fromLatin1(folder));
        const QStringList names = dir.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3")},
                                                QDir::Files | QDir::Readable);
        for (const QString &name : names) {
            const QByteArray real = realFile(dir.filePath(name).toLocal8Bit());
            if (!real.isEmpty() && !found.contains(real))
                found.append(real);
        }
    }
    std::sort(found.begin(), found.end(), [](const QByteArray &a, const QByteArray &b) {
        return QFileInfo(QString::fromLocal8Bit(a)).fileName().compare(QFileInfo(QString::fromLocal8Bit(b)).fileName(),
                                                                        Qt::CaseInsensitive) < 0;
    });
    const QByteArray defaultFont = realFile(Synthesizer::defaultSoundFont());
    if (!defaultFont.isEmpty()) {
        found.removeAll(defaultFont);
        found.prepend(defaultFont);
    }
    return found;
}

void checkSoundFont(const QByteArray &path)
{
    if (path.isEmpty() || ::access(path.constData(), F_OK) != 0)
        throw UserError(QStringLiteral("サウンドフォント %1 がありません").arg(displayPath(path)));
    // What is wrong with the file is said once, in the message.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quietLog, nullptr);
    const UserError cannotLoad(QStringLiteral("サウンドフォント %1 を読み込めません").arg(displayPath(path)));
    if (QFileInfo(QString::fromLocal8Bit(path)).isDir() || !fluid_is_soundfont(path.constData()))
        throw cannotLoad;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings)
        throw cannotLoad;
    // The samples are read only when a note needs them: the structure is
    // what tells a soundfont from a broken file, and it reads in a moment.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings.get(), "synth.polyphony", 1);
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth || fluid_synth_sfload(synth.get(), path.constData(), 0) == FLUID_FAILED)
        throw cannotLoad;
}
