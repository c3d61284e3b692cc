// What a run of the command line killed outright leaves behind (a take's
// hidden temporary and its record, the folders of "-" and "-o -" in
// TMPDIR), and what the start of the next run does with it: it saves or
// removes what is its own and says so on the standard error, even with -q,
// never on the standard output; it leaves alone what belongs to a live run,
// to another machine, or to nobody it knows.
#include "core/TakeRecord.h"
#include "core/ThisMachine.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;

namespace {

// Long enough that a fast conversion is still under way when its temporary
// appears (the MIDI file is a few bytes all the same).
const QByteArray longFastMusic = singleNoteMidi(69, 1800.0);
const QByteArray longRealTimeMusic = singleNoteMidi(69, 6.0);
const QByteArray shortMusic = singleNoteMidi(64, 0.5);
constexpr qint64 oneSecondOfSound = 44100 * 4;

const QByteArray elsewhere = "elsewhere 0123456789abcdef0123456789abcdef";

struct Result
{
    int exitStatus = -1;
    QByteArray out;
    QByteArray err;
};

// What stands at a path: its kind and inode, a link's target, a small
// file's bytes. A run's temporaries are large: their inode says which file
// it is, and a run that is dead or stopped no longer changes them.
QString stateOf(const QFileInfo &entry)
{
    struct stat file;
    if (::lstat(QFile::encodeName(entry.filePath()).constData(), &file) != 0)
        return QStringLiteral("gone");
    QString state = QStringLiteral("%1 %2 %3").arg(file.st_mode, 0, 8).arg(file.st_ino).arg(file.st_size);
    if (S_ISLNK(file.st_mode))
        state += QStringLiteral(" -> ") + entry.symLinkTarget();
    else if (S_ISREG(file.st_mode) && file.st_size < 65536)
        state += QString::fromLatin1(fileBytes(entry.filePath()).toHex());
    return state;
}

struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;
    QTemporaryDir temp;     // the runs' TMPDIR

    QString path(const QString &name) const { return dir.filePath(name); }
    QString recordFolder() const { return state.filePath(QStringLiteral("sorvane")); }
    void write(const QString &name, const QByteArray &bytes) const { writeFixture(path(name), bytes); }

    void prepare(QProcess &process, const QStringList &arguments) const
    {
        process.setProgram(QStringLiteral(SORVANE_CONVERT));
        process.setArguments(arguments);
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        process.setProcessEnvironment(environment);
    }

    Result run(const QStringList &arguments) const
    {
        QProcess process;
        prepare(process, arguments);
        process.start();
        process.closeWriteChannel();
        Result result;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitStatus = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Starts a run and returns once its take's temporary (beside its target,
    // or in the folder of "-o -") holds more than minBytes.
    bool startUntilUnderWay(QProcess &process, const QStringList &arguments, const QByteArray &input, qint64 minBytes)
    {
        prepare(process, arguments);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        return QTest::qWaitFor(
            [&] {
                for (const QString &root : {dir.path(), temp.path()}) {
                    QDirIterator found(root, {QStringLiteral(".sorvane-take-*")}, QDir::Files | QDir::Hidden,
                                       QDirIterator::Subdirectories);
                    while (found.hasNext()) {
                        if (QFileInfo(found.next()).size() > minBytes)
                            return true;
                    }
                }
                return false;
            },
            60000);
    }

    // A run killed outright while it converts.
    bool killedRun(const QStringList &arguments, const QByteArray &input = {}, qint64 minBytes = 0)
    {
        QProcess process;
        if (!startUntilUnderWay(process, arguments, input, minBytes))
            return false;
        process.kill();
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::CrashExit;
    }

    // Every path under the folders a run touches, with what stands there.
    QMap<QString, QString> everything() const
    {
        QMap<QString, QString> all;
        for (const QString &root : {dir.path(), temp.path(), state.path()}) {
            QDirIterator found(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
            while (found.hasNext()) {
                found.next();
                all.insert(found.filePath(), stateOf(found.fileInfo()));
            }
        }
        return all;
    }

    QStringList leftovers() const
    {
        QStringList found;
        for (const QString &root : {dir.path(), temp.path()}) {
            QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QString name = QFileInfo(entries.next()).fileName();
                if (name.startsWith(QLatin1String(".sorvane-take-")) || name.startsWith(QLatin1String("sorvane-convert-")))
                    found << entries.filePath();
            }
        }
        return found + QDir(recordFolder()).entryList({QStringLiteral("*.take")}, QDir::Files);
    }

    QStringList streamFolders() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("sorvane-convert-*")}, QDir::AllEntries | QDir::System);
    }

    // Rewrites the files a run left, as if that run had been on another
    // machine that shares these folders.
    bool moveToAnotherMachine() const
    {
        QStringList files;
        for (const QString &record : QDir(recordFolder()).entryList({QStringLiteral("*.take")}, QDir::Files))
            files << recordFolder() + '/' + record;
        for (const QString &folder : streamFolders())
            files << temp.filePath(folder + QStringLiteral("/owner"));
        for (const QString &name : files) {
            QFile file(name);
            if (!file.open(QIODevice::ReadWrite))
                return false;
            QByteArray bytes = file.readAll();
            if (!bytes.contains(thisMachine()))
                return false;
            bytes.replace(thisMachine(), elsewhere);
            if (!file.resize(0) || file.write(bytes) != bytes.size())
                return false;
        }
        return !files.isEmpty();
    }

    // A record of a take, left by a program that died, naming the user's
    // own victim.txt by its very device and inode.
    bool recordOfTheUsersFile()
    {
        write(QStringLiteral("victim.txt"), "the user's notes, not a take\n");
        const pid_t child = ::fork();
        if (child == 0) {
            qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
            const int fd = ::open(QFile::encodeName(path(QStringLiteral("victim.txt"))).constData(), O_RDONLY);
            TakeRecord record(TakeKind::FastConversion, QFile::encodeName(path(QStringLiteral("victim.txt"))), fd,
                              QFile::encodeName(path(QStringLiteral("take.wav"))));
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
    }
};

// Stops a process and returns once every thread of it has stopped, so that
// none of its files changes any more.
bool stop(const QProcess &process)
{
    const pid_t pid = pid_t(process.processId());
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    return QTest::qWaitFor(
        [&] {
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                // "pid (name) state …": the name may hold anything but ends at the last ')'.
                const QByteArray stat = fileBytes(tasks + '/' + task + QStringLiteral("/stat"));
                const qsizetype end = stat.lastIndexOf(')');
                if (end < 0 || stat.mid(end + 2, 1) != "T")
                    return false;
            }
            return true;
        },
        60000);
}

// The run after: a small file through the standard output, -q.
Result runAfter(Rig &rig)
{
    rig.write(QStringLiteral("short.mid"), shortMusic);
    return rig.run({QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("short.mid")});
}

// The standard output holds the audio and nothing else.
bool isAudioOnly(const Rig &rig, const QByteArray &out)
{
    rig.write(QStringLiteral("out.wav"), out);
    const WavContents audio = readWav(rig.path(QStringLiteral("out.wav")));
    QFile::remove(rig.path(QStringLiteral("out.wav")));
    return out.startsWith("RIFF") && audio.valid && audio.seconds() > 0.5;
}

// What is left behind for the next start to judge.
enum class Leftover {
    LiveRun,            // a run still converting (stopped meanwhile, so nothing moves)
    RunOfAnotherMachine,// a killed run's files, as another machine's run leaves them
    RecordOfUsersFile,  // a record naming a file of the user's that is no temporary
};

// What happens to a killed run's folder of "-" before the next start.
enum class FolderChange {
    None,
    ReplacedByALink,    // moved away, a link to it under its name
    HoldsAnotherFile,   // the user put a file of theirs in it
    OpenToTheGroup,     // mode 770
};

} // namespace

Q_DECLARE_METATYPE(Leftover)
Q_DECLARE_METATYPE(FolderChange)

class LeftoversTest : public QObject
{
    Q_OBJECT

private slots:
    // Each kind of run killed outright: the next run removes what it left
    // (a real-time take is saved under its partial name) and says which
    // file it saved or which conversion it removed; the run after is quiet.
    void nextRunCleansUpAfterAKill_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fromStandardInput");
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<QString>("told");     // %1 the folder the run was in
        QTest::newRow("fast conversion") << QStringList{"long.mid"} << false << false
                                         << QStringLiteral("%1/long.wav への高速変換の途中のファイルを削除しました");
        QTest::newRow("from standard input") << QStringList{"-o", "made.flac", "-"} << true << false
                                             << QStringLiteral("%1/made.flac への高速変換の途中のファイルを削除しました");
        QTest::newRow("from standard input to standard output") << QStringList{"-o", "-", "-"} << true << false
                                                                << QStringLiteral("/標準出力.wav への高速変換の途中のファイルを削除しました");
        QTest::newRow("real-time take") << QStringList{"--real-time", "long.mid"} << false << true
                                        << QStringLiteral("録音を %1/long (途中まで).wav に保存しました");
        // A name that would clear the terminal, or forge a line of a log,
        // reaches them escaped.
        QTest::newRow("a name with control characters")
            << QStringList{"-o", QStringLiteral("clear\x1b[2J\nforged.wav"), "long.mid"} << false << false
            << QStringLiteral("%1/clear\\e[2J\\nforged.wav への高速変換の途中のファイルを削除しました");
    }

    void nextRunCleansUpAfterAKill()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fromStandardInput);
        QFETCH(bool, realTime);
        QFETCH(QString, told);
        if (realTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        const QByteArray music = realTime ? longRealTimeMusic : longFastMusic;
        rig.write(QStringLiteral("long.mid"), music);
        QVERIFY(rig.killedRun(arguments, fromStandardInput ? music : QByteArray(), realTime ? oneSecondOfSound : 0));
        QVERIFY(!rig.leftovers().isEmpty());
        if (fromStandardInput)
            QVERIFY(!rig.streamFolders().isEmpty());

        const Result after = runAfter(rig);
        QCOMPARE(after.exitStatus, 0);
        QVERIFY(isAudioOnly(rig, after.out));
        const QString expected = told.contains(QLatin1String("%1")) ? told.arg(rig.dir.path()) : told;
        QVERIFY2(QString::fromUtf8(after.err).contains(expected), after.err.constData());
        QVERIFY(!after.err.contains('\x1b'));
        QCOMPARE(rig.leftovers(), QStringList());
        if (realTime) {
            const WavContents saved = readWav(rig.path(QStringLiteral("long (途中まで).wav")));
            QVERIFY2(saved.valid, qPrintable(saved.error));
            QVERIFY(saved.seconds() >= 1.0);
        }

        // Said once: nothing is left to say.
        const Result again = runAfter(rig);
        QCOMPARE(again.exitStatus, 0);
        QCOMPARE(again.err, QByteArray());
    }

    // What is not the next run's to remove stays as it is, every byte and
    // name of it.
    void leavesAloneWhatIsNotItsOwn_data()
    {
        QTest::addColumn<Leftover>("leftover");
        QTest::addColumn<QString>("told");     // a name the message holds; empty when nothing is said
        QTest::newRow("a live run") << Leftover::LiveRun << QString();
        QTest::newRow("a run on another machine") << Leftover::RunOfAnotherMachine << QString();
        QTest::newRow("a record of the user's own file") << Leftover::RecordOfUsersFile << QStringLiteral("victim.txt");
    }

    void leavesAloneWhatIsNotItsOwn()
    {
        QFETCH(Leftover, leftover);
        QFETCH(QString, told);
        Rig rig;
        rig.write(QStringLiteral("long.mid"), longFastMusic);
        const QStringList fromStandardInput{"-o", "made.wav", "-"};
        QProcess live;
        switch (leftover) {
        case Leftover::LiveRun:
            QVERIFY(rig.startUntilUnderWay(live, fromStandardInput, longFastMusic, 0));
            QVERIFY(stop(live));
            break;
        case Leftover::RunOfAnotherMachine:
            QVERIFY(rig.killedRun(fromStandardInput, longFastMusic));
            QVERIFY(rig.moveToAnotherMachine());
            break;
        case Leftover::RecordOfUsersFile:
            QVERIFY(rig.recordOfTheUsersFile());
            break;
        }
        const QMap<QString, QString> before = rig.everything();

        const Result after = runAfter(rig);
        QCOMPARE(after.exitStatus, 0);
        QVERIFY(isAudioOnly(rig, after.out));
        QMap<QString, QString> now = rig.everything();
        now.remove(rig.path(QStringLiteral("short.mid")));
        if (told.isEmpty()) {
            QCOMPARE(after.err, QByteArray());
            QCOMPARE(now, before);
        } else {
            // The record goes, said once; the file it names stays.
            QVERIFY2(QString::fromUtf8(after.err).contains(rig.path(told)), after.err.constData());
            QCOMPARE(now.value(rig.path(told)), before.value(rig.path(told)));
            QCOMPARE(rig.leftovers(), QStringList());
        }
        if (leftover == Leftover::LiveRun) {
            live.kill();
            QVERIFY(live.waitForFinished(60000));
        }
    }

    // The folder of "-" is removed only as the killed run left it: never
    // through a link, never with a file it did not make, never one that
    // others may write to.
    void removesOnlyTheFolderAsItsRunLeftIt_data()
    {
        QTest::addColumn<FolderChange>("change");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("told");
        QTest::newRow("as left") << FolderChange::None << true << false;
        QTest::newRow("a link in its place") << FolderChange::ReplacedByALink << false << false;
        QTest::newRow("holding another file") << FolderChange::HoldsAnotherFile << false << true;
        QTest::newRow("open to the group") << FolderChange::OpenToTheGroup << false << false;
    }

    void removesOnlyTheFolderAsItsRunLeftIt()
    {
        QFETCH(FolderChange, change);
        QFETCH(bool, removed);
        QFETCH(bool, told);
        Rig rig;
        QVERIFY(rig.killedRun({"-o", "made.wav", "-"}, longFastMusic));
        QCOMPARE(rig.streamFolders().size(), 1);
        const QString folder = rig.temp.filePath(rig.streamFolders()[0]);
        const QByteArray folderBytes = QFile::encodeName(folder);
        switch (change) {
        case FolderChange::None:
            break;
        case FolderChange::ReplacedByALink: {
            const QString moved = rig.temp.filePath(QStringLiteral("moved"));
            QVERIFY(QDir().rename(folder, moved));
            QVERIFY(QFile::link(moved, folder));
            break;
        }
        case FolderChange::HoldsAnotherFile:
            writeFixture(folder + QStringLiteral("/notes.txt"), "the user's\n");
            break;
        case FolderChange::OpenToTheGroup:
            QCOMPARE(::chmod(folderBytes.constData(), 0770), 0);
            break;
        }
        QMap<QString, QString> before;
        for (auto [path, state] : rig.everything().asKeyValueRange()) {
            if (path.startsWith(rig.temp.path()))
                before.insert(path, state);
        }

        const Result after = runAfter(rig);
        QCOMPARE(after.exitStatus, 0);
        QVERIFY(isAudioOnly(rig, after.out));
        QMap<QString, QString> now;
        for (auto [path, state] : rig.everything().asKeyValueRange()) {
            if (path.startsWith(rig.temp.path()))
                now.insert(path, state);
        }
        if (removed)
            QCOMPARE(now, (QMap<QString, QString>()));
        else
            QCOMPARE(now, before);
        QVERIFY2(QString::fromUtf8(after.err).contains(folder) == told, after.err.constData());
        // The take's temporary went through its record all the same.
        QCOMPARE(QDir(rig.dir.path()).entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(LeftoversTest)
#include "tst_leftovers.moc"
