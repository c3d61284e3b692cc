#include "synth/SoundFonts.h"
#include "core/Descriptor.h"

#include "core/UserError.h"
#include "synth/FluidHandles.h"
#include "synth/SoundFontFile.h"
#include "synth/Synthesizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

const char *const soundFontFolders[] = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"};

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

// FluidSynth says why it refused a file through its log, on the thread that
// loads it, first the cause and last that loading failed; each thread keeps
// its own first error, so a check on the window's thread never reads a take's.
// A DLS file is offered to FluidSynth's own loader first, which says only
// that it is no SoundFont: the DLS loader's cause is the one worth keeping.
thread_local std::string firstFluidError;

void keepFirstError(int, const char *message, void *)
{
    if (firstFluidError.empty() && message && std::strcmp(message, "Not a SoundFont file") != 0)
        firstFluidError = message;
}

// Why the file cannot be a soundfont, found before FluidSynth is asked:
// there is no such file, it cannot be read (the system's reason), or its
// RIFF structure is not a whole SoundFont's or DLS file's
// (soundFontStructureProblem()).
struct HeaderProblem
{
    bool missing = false;
    QString cause;              // empty when the file may be a soundfont
};

HeaderProblem problemOfHeader(const QByteArray &path)
{
    const auto systemReason = [](int error) { return HeaderProblem{false, QString::fromLocal8Bit(std::strerror(error))}; };
    const Descriptor file{::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return errno == ENOENT ? HeaderProblem{true, {}} : systemReason(errno);
    struct stat status;
    if (::fstat(file.fd, &status) != 0)
        return systemReason(errno);
    if (S_ISDIR(status.st_mode))
        return systemReason(EISDIR);
    if (!S_ISREG(status.st_mode))
        return {false, QCoreApplication::translate("SoundFonts", "通常のファイルではありません")};
    return {false, soundFontStructureProblem(file.fd, status.st_size)};
}

} // namespace

QList<QByteArray> installedSoundFonts()
{
    QList<QByteArray> found;
    for (const char *folder : soundFontFolders) {
        const QDir dir(QString::fromLatin1(folder));
        const QStringList names = dir.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3"), QStringLiteral("*.dls")},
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
    if (path.isEmpty())
        throw UserError(QCoreApplication::translate("SoundFonts", "サウンドフォント %1 がありません").arg(displayPath(path)));
    const auto cannotLoad = [&path](const QString &cause) {
        return UserError(QCoreApplication::translate("SoundFonts", "サウンドフォント %1 を読み込めません (%2)").arg(displayPath(path), cause));
    };
    const HeaderProblem problem = problemOfHeader(path);
    if (problem.missing)
        throw UserError(QCoreApplication::translate("SoundFonts", "サウンドフォント %1 がありません").arg(displayPath(path)));
    if (!problem.cause.isEmpty())
        throw cannotLoad(problem.cause);

    // What FluidSynth has to say about the file is said once, in the message.
    prepareSoundFontLoading();
    firstFluidError.clear();
    const QString refused = QCoreApplication::translate("SoundFonts", "FluidSynth が読み込みを拒みました");
    FluidSettings settings(new_fluid_settings());
    if (!settings)
        throw cannotLoad(refused);
    // The samples are read only when a note needs them: the structure is
    // what tells a soundfont from a broken file, and it reads in a moment.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings.get(), "synth.polyphony", 1);
    FluidSynth synth(new_fluid_synth(settings.get()));
    if (!synth || fluid_synth_sfload(synth.get(), path.constData(), 0) == FLUID_FAILED)
        throw cannotLoad(firstFluidError.empty() ? refused
                                                 : refused + QStringLiteral(": ") + QString::fromStdString(firstFluidError));
}

void prepareSoundFontLoading()
{
    quietGLibMessages();
    fluid_set_log_function(FLUID_ERR, keepFirstError, nullptr);
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quietLog, nullptr);
    // A synthesiser of one voice, never deleted, holds FluidSynth's loaders
    // (libinstpatch's among them) open until the program ends.
    static fluid_synth_t *const loaderHolder = [] {
        fluid_settings_t *settings = new_fluid_settings();
        if (!settings)
            return static_cast<fluid_synth_t *>(nullptr);
        fluid_settings_setint(settings, "synth.polyphony", 1);
        return new_fluid_synth(settings);
    }();
    (void)loaderHolder;
}

} // namespace sorvane
