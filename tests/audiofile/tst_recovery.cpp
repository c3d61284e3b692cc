// What the start after a program died acts on: only the hidden temporaries
// of its own that a record of the user's, in the user's private state
// folder, names by device, inode and size. Everything else a record names,
// or anything in a state folder others could write to, is left as it was.
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/WavAnalysis.h"
#include "core/FileFormats.h"
#include "core/TakeRecord.h"
#include "core/ThisMachine.h"
#include "audiofile/TakeFile.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/TakeRecovery.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sorvane;

namespace {

constexpr uid_t nobody = 65534;

// What the dead program left.
enum class Abandoned {
    RealTimeTake,       // a take of TakeFile, killed mid-take
    FastConversion,     // the same, of a fast conversion
    FlacTake,           // a take recorded straight into a FLAC temporary
    Mp3Take,            // … into an MP3 temporary (no Xing header yet)
    OpusTake,           // … into an Opus temporary (no last page)
    TakeWithEncoding,   // a WAV take whose encoding had begun
    RecordOfTextFile,   // a record naming the user's victim.txt
    RecordOfPlainWav,   // a record naming song.wav, a WAV that is no temporary
};

// What happened to it afterwards, before the next start.
enum class Tamper {
    None,
    FolderWorldWritable,
    FolderOfAnotherUser,
    RecordOfAnotherUser,
    TemporaryReplaced,      // a copy, same bytes, put in its place
    TemporaryGrown,         // larger than its record allows
    RecordOfAnotherMachine, // as if written on another machine sharing the state folder
    RecordWithoutMachine,   // as written before records said their machine
};

enum class Outcome {
    Untouched,
    LeftToItsMachine,   // untouched, and its record kept for that machine
    Saved,
    Dropped,
};
enum class Told { Nothing, StateFolder, NamedFile };

std::vector<float> soundFloat(int frames)
{
    std::vector<float> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(double(i) * 0.01));
    return samples;
}

// Where a program dies: at once, its files and records as they are.
[[noreturn]] void dieHere()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Runs work, which ends in dieHere(), in a child process.
template<typename Work>
bool dieDuring(Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Frames of sound libsndfile reads from a file (after its name), -1 when it
// cannot open it.
int64_t framesIn(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    std::vector<float> block(4096 * size_t(info.channels));
    int64_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;)
        frames += got;
    sf_close(file);
    return frames;
}

// A folder for the files and a state folder of its own, so that a test
// never sees the records of the user's own programs.
struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;
    EnvironmentOverride stateHome{"XDG_STATE_HOME", QFile::encodeName(state.path())};
    QString folder = QFileInfo(dir.path()).canonicalFilePath();

    QString path(const QString &name) const { return folder + '/' + name; }
    QByteArray bytes(const QString &name) const { return QFile::encodeName(path(name)); }
    QString recordFolder() const { return QFile::decodeName(takeRecordFolder()); }
    QStringList temporaries() const
    {
        return QDir(folder).entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList records() const { return QDir(recordFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Every file of the folder with its bytes.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> all;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            all.insert(name, fileBytes(path(name)));
        return all;
    }

    // A take of TakeFile whose program dies mid-take; returns its temporary.
    QString killedTake(TakeKind kind)
    {
        const bool killed = dieDuring([&] {
            TakeFile file(bytes("take.wav"), {}, 0, kind);
            const std::vector<float> sound = soundFloat(4410);
            file.write(sound.data(), 4410);
            dieHere();
        });
        return killed && temporaries().size() == 1 ? path(temporaries()[0]) : QString();
    }

    // A record of a take in a temporary made here the way TakeFile makes
    // one, holding sound in its extension's format; with an encoding begun
    // when asked. Returns the temporary.
    QString recordedTemporary(const QByteArray &extension, bool withEncoding)
    {
        const bool killed = dieDuring([&] {
            const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            QByteArray name;
            const int fd = createTemporary(folderFd, extension, name);
            const FileFormat format = fileFormatOfExtension(extension).value_or(FileFormat::Wav16);
            SF_INFO info{};
            info.samplerate = rateFor(format, 44100);
            info.channels = 2;
            info.format = rowOf(format).sndfileFormat;
            SNDFILE *file = sf_open_fd(::dup(fd), SFM_WRITE, &info, SF_TRUE);
            // Two seconds: an encoder holds back its last pages or frames.
            const std::vector<float> sound = soundFloat(2 * 44100);
            sf_writef_float(file, sound.data(), 2 * 44100);
            TakeRecord record(TakeKind::RealTime, bytes(QString::fromLatin1(name)), fd, bytes("take.wav"));
            if (withEncoding) {
                QByteArray encodingName;
                const int encodingFd = createTemporary(folderFd, "flac", encodingName);
                record.addEncodingTemporary(encodingName, encodingFd);
                if (::write(encodingFd, "fLaC", 4) != 4)
                    return;
            }
            dieHere();
        });
        const QStringList left = temporaries();
        return killed && !left.isEmpty() ? path(left.filter(QString::fromLatin1(extension)).value(0)) : QString();
    }

    // A record naming a file that is no temporary, by its own device,
    // inode and size: only its name gives it away.
    QString recordOf(const QString &name)
    {
        const bool killed = dieDuring([&] {
            const int fd = ::open(bytes(name).constData(), O_RDONLY);
            TakeRecord record(TakeKind::RealTime, bytes(name), fd, bytes("take.wav"));
            dieHere();
        });
        return killed ? path(name) : QString();
    }

    QString abandon(Abandoned what)
    {
        switch (what) {
        case Abandoned::RealTimeTake:
            return killedTake(TakeKind::RealTime);
        case Abandoned::FastConversion:
            return killedTake(TakeKind::FastConversion);
        case Abandoned::FlacTake:
            return recordedTemporary("flac", false);
        case Abandoned::Mp3Take:
            return recordedTemporary("mp3", false);
        case Abandoned::OpusTake:
            return recordedTemporary("opus", false);
        case Abandoned::TakeWithEncoding:
            return recordedTemporary("wav", true);
        case Abandoned::RecordOfTextFile:
            writeFixture(path("victim.txt"), "the user's notes, not a take\n");
            return recordOf("victim.txt");
        case Abandoned::RecordOfPlainWav: {
            TakeFile song(bytes("song.wav"));
            const std::vector<float> sound = soundFloat(4410);
            song.write(sound.data(), 4410);
            if (!song.save(TakeFile::Ending::Complete).isEmpty())
                return {};
            return recordOf("song.wav");
        }
        }
        return {};
    }

    bool tamper(Tamper how, const QString &temporary)
    {
        const QByteArray records = QFile::encodeName(recordFolder());
        switch (how) {
        case Tamper::None:
            return true;
        case Tamper::FolderWorldWritable:
            return ::chmod(records.constData(), 0777) == 0;
        case Tamper::FolderOfAnotherUser:
            return ::chown(records.constData(), nobody, nobody) == 0;
        case Tamper::RecordOfAnotherUser:
            for (const QString &record : this->records()) {
                if (::chown(QFile::encodeName(recordFolder() + '/' + record).constData(), nobody, nobody) != 0)
                    return false;
            }
            return true;
        case Tamper::TemporaryReplaced: {
            const QString copy = path("copy");
            return QFile::copy(temporary, copy)
                   && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(temporary).constData()) == 0;
        }
        case Tamper::TemporaryGrown: {
            QFile file(temporary);
            return file.open(QIODevice::Append) && file.write(QByteArray(4 << 20, '\0')) == 4 << 20;
        }
        case Tamper::RecordOfAnotherMachine:
            return rewriteRecords([](QByteArray &record) {
                return record.replace(thisMachine() + '\0', "elsewhere 0123456789abcdef0123456789abcdef" + QByteArray(1, '\0'))
                    .contains("elsewhere");
            });
        case Tamper::RecordWithoutMachine:
            return rewriteRecords([](QByteArray &record) {
                const QByteArray current = "sorvane-take-record 3\n";
                const qsizetype machine = record.indexOf(thisMachine() + '\0');
                if (!record.startsWith(current) || machine < 0)
                    return false;
                record.remove(machine, thisMachine().size() + 1);
                record.replace(0, current.size(), "sorvane-take-record 2\n");
                return true;
            });
        }
        return false;
    }

    // Rewrites each record in its place, as another program wrote it.
    template<typename Edit>
    bool rewriteRecords(Edit edit)
    {
        const QStringList all = records();
        for (const QString &record : all) {
            QFile file(recordFolder() + '/' + record);
            if (!file.open(QIODevice::ReadWrite))
                return false;
            QByteArray bytes = file.readAll();
            if (!edit(bytes) || !file.resize(0) || file.write(bytes) != bytes.size())
                return false;
        }
        return !all.isEmpty();
    }
};

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void actsOnlyOnItsOwnTemporaries_data()
    {
        QTest::addColumn<Abandoned>("abandoned");
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<Told>("told");
        const QString partialWav = QStringLiteral("take (途中まで).wav");
        QTest::newRow("abandoned real-time take")
            << Abandoned::RealTimeTake << Tamper::None << Outcome::Saved << partialWav << Told::Nothing;
        QTest::newRow("abandoned take in FLAC")
            << Abandoned::FlacTake << Tamper::None << Outcome::Saved << QStringLiteral("take (途中まで).flac") << Told::Nothing;
        QTest::newRow("abandoned take in MP3")
            << Abandoned::Mp3Take << Tamper::None << Outcome::Saved << QStringLiteral("take (途中まで).mp3") << Told::Nothing;
        QTest::newRow("abandoned take in Opus")
            << Abandoned::OpusTake << Tamper::None << Outcome::Saved << QStringLiteral("take (途中まで).opus") << Told::Nothing;
        QTest::newRow("encoding begun")
            << Abandoned::TakeWithEncoding << Tamper::None << Outcome::Saved << partialWav << Told::Nothing;
        QTest::newRow("abandoned fast conversion")
            << Abandoned::FastConversion << Tamper::None << Outcome::Dropped << QString() << Told::Nothing;
        QTest::newRow("world-writable state folder")
            << Abandoned::RealTimeTake << Tamper::FolderWorldWritable << Outcome::Untouched << QString() << Told::StateFolder;
        QTest::newRow("fast conversion in a world-writable state folder")
            << Abandoned::FastConversion << Tamper::FolderWorldWritable << Outcome::Untouched << QString() << Told::StateFolder;
        QTest::newRow("state folder of another user")
            << Abandoned::RealTimeTake << Tamper::FolderOfAnotherUser << Outcome::Untouched << QString() << Told::StateFolder;
        QTest::newRow("record of another user")
            << Abandoned::RealTimeTake << Tamper::RecordOfAnotherUser << Outcome::Untouched << QString() << Told::Nothing;
        QTest::newRow("record naming a text file")
            << Abandoned::RecordOfTextFile << Tamper::None << Outcome::Untouched << QString() << Told::NamedFile;
        QTest::newRow("record naming a WAV that is no temporary")
            << Abandoned::RecordOfPlainWav << Tamper::None << Outcome::Untouched << QString() << Told::NamedFile;
        QTest::newRow("temporary replaced")
            << Abandoned::RealTimeTake << Tamper::TemporaryReplaced << Outcome::Untouched << QString() << Told::NamedFile;
        QTest::newRow("temporary larger than recorded")
            << Abandoned::RealTimeTake << Tamper::TemporaryGrown << Outcome::Untouched << QString() << Told::NamedFile;
        // Its program may be alive there, its lock unseen here (NFS).
        QTest::newRow("record of another machine")
            << Abandoned::RealTimeTake << Tamper::RecordOfAnotherMachine << Outcome::LeftToItsMachine << QString() << Told::Nothing;
        QTest::newRow("fast conversion of another machine")
            << Abandoned::FastConversion << Tamper::RecordOfAnotherMachine << Outcome::LeftToItsMachine << QString() << Told::Nothing;
        // On a disk of this machine's own, as the test's state folder is.
        QTest::newRow("record that does not say its machine")
            << Abandoned::RealTimeTake << Tamper::RecordWithoutMachine << Outcome::Saved << partialWav << Told::Nothing;
    }

    void actsOnlyOnItsOwnTemporaries()
    {
        QFETCH(Abandoned, abandoned);
        QFETCH(Tamper, tamper);
        QFETCH(Outcome, outcome);
        QFETCH(QString, savedAs);
        QFETCH(Told, told);
        if ((tamper == Tamper::FolderOfAnotherUser || tamper == Tamper::RecordOfAnotherUser) && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        Rig rig;
        if (tamper == Tamper::RecordWithoutMachine) {
            const int stateFd = ::open(QFile::encodeName(rig.state.path()).constData(), O_RDONLY | O_DIRECTORY);
            const bool ownDisk = onDiskOfThisMachine(stateFd);
            ::close(stateFd);
            if (!ownDisk)
                QSKIP("the temporary folder is on a file system that other machines may share");
        }
        const QString named = rig.abandon(abandoned);
        QVERIFY(!named.isEmpty());
        QVERIFY(rig.tamper(tamper, named));
        const QMap<QString, QByteArray> before = rig.files();
        const QStringList recordsBefore = rig.records();

        const RecoveredTakes found = recoverAbandonedTakes();
        switch (outcome) {
        case Outcome::Untouched:
            QCOMPARE(rig.files(), before);
            QCOMPARE(found.saved, QList<QByteArray>());
            QCOMPARE(found.droppedConversions, QList<QByteArray>());
            break;
        case Outcome::LeftToItsMachine:
            QCOMPARE(rig.files(), before);
            QCOMPARE(rig.records(), recordsBefore);
            QCOMPARE(found.saved, QList<QByteArray>());
            QCOMPARE(found.droppedConversions, QList<QByteArray>());
            break;
        case Outcome::Saved:
            QCOMPARE(found.saved, QList<QByteArray>{rig.bytes(savedAs)});
            QVERIFY(framesIn(rig.path(savedAs)) > 0);
            QCOMPARE(rig.temporaries(), QStringList());
            break;
        case Outcome::Dropped:
            QCOMPARE(found.droppedConversions, QList<QByteArray>{rig.bytes("take.wav")});
            QCOMPARE(found.saved, QList<QByteArray>());
            QCOMPARE(rig.temporaries(), QStringList());
            QVERIFY(!QFile::exists(rig.path("take.wav")));
            break;
        }
        switch (told) {
        case Told::Nothing:
            QCOMPARE(found.problems, QStringList());
            break;
        case Told::StateFolder:
            QCOMPARE(found.problems.size(), 1);
            QVERIFY2(found.problems[0].contains(rig.recordFolder()), qPrintable(found.problems[0]));
            break;
        case Told::NamedFile:
            QCOMPARE(found.problems.size(), 1);
            QVERIFY2(found.problems[0].contains(named), qPrintable(found.problems[0]));
            break;
        }

        // A refused state folder is left as it is, and new takes run
        // without a record in it.
        if (told == Told::StateFolder) {
            QCOMPARE(rig.records(), recordsBefore);
            TakeFile another(rig.bytes("another.wav"));
            QCOMPARE(rig.records(), recordsBefore);
        }
        // Told once: the next start is as quiet as it is harmless, unless
        // the state folder is still refused.
        const QMap<QString, QByteArray> after = rig.files();
        const RecoveredTakes again = recoverAbandonedTakes();
        QCOMPARE(again.problems, told == Told::StateFolder ? found.problems : QStringList());
        QCOMPARE(again.saved, QList<QByteArray>());
        QCOMPARE(again.droppedConversions, QList<QByteArray>());
        QCOMPARE(rig.files(), after);
    }

    // A take killed while its encoding was being made: the recording is
    // saved, and the half-made encoding goes.
    void killedWhileEncoding()
    {
        Rig rig;
        SoundSettings flac;
        flac.fileFormat = FileFormat::Flac24;
        flac.normalize = true;
        const pid_t child = ::fork();
        if (child == 0) {
            TakeFile file(rig.bytes("take.flac"), flac, 60 * 44100);
            const std::vector<float> sound = soundFloat(44100);
            for (int second = 0; second < 60; ++second)
                file.write(sound.data(), 44100);
            file.save(TakeFile::Ending::Complete);
            ::_exit(0);
        }
        // Killed once the encoding has begun to be written.
        const bool encoding = QTest::qWaitFor(
            [&] {
                const QStringList found = rig.temporaries().filter(".flac");
                return !found.isEmpty() && QFileInfo(rig.path(found[0])).size() > 0;
            },
            120000);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(encoding && WIFSIGNALED(status), "the take ended before its encoding was seen");
        QCOMPARE(rig.temporaries().size(), 2);

        const RecoveredTakes found = recoverAbandonedTakes();
        QCOMPARE(found.problems, QStringList());
        QCOMPARE(found.saved, QList<QByteArray>{rig.bytes(QStringLiteral("take (途中まで).wav"))});
        QCOMPARE(framesIn(rig.path(QStringLiteral("take (途中まで).wav"))), 60 * 44100);
        QCOMPARE(rig.temporaries(), QStringList());
    }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "tst_recovery.moc"
