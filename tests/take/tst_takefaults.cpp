// The file a take leaves at its target, end to end through the private sound
// server: untouched when the take cannot start, what was recorded when it is
// stopped or the disk fills up, a file of the user's own in every case.
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/TakeRun.h"
#include "support/TinyDisk.h"
#include "support/WavAnalysis.h"
#include "audiofile/TakeFile.h"

#include <QtTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;

namespace {

// Why a take cannot start.
enum class StartFault {
    MissingDevice,          // the recording device named in PULSE_SOURCE is not there
    UnknownExtension,       // out.aiff
    ReadOnlyFolder,         // the target's folder is on a read-only file system
    NoWritePermission,      // the target's folder may not be written
    FolderAtName,           // a folder stands at the target's name
    FifoAtName,             // a named pipe stands at the target's name
};

} // namespace

Q_DECLARE_METATYPE(StartFault)

class TakeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // Nothing is touched at the target before the take has something to
    // put there.
    void takeThatCannotStartLeavesTheFile_data()
    {
        QTest::addColumn<StartFault>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing recording device") << StartFault::MissingDevice << "録音デバイス sorvane_no_such_source が見つかりません";
        QTest::newRow("unknown extension") << StartFault::UnknownExtension << "拡張子 .aiff の形式は作れません";
        QTest::newRow("read-only folder") << StartFault::ReadOnlyFolder << "一時ファイルを作れません";
        QTest::newRow("folder without write permission") << StartFault::NoWritePermission << "一時ファイルを作れません";
        QTest::newRow("folder at the name") << StartFault::FolderAtName << "を作成できません";
        QTest::newRow("FIFO at the name") << StartFault::FifoAtName << "通常のファイルではありません";
    }

    void takeThatCannotStartLeavesTheFile()
    {
        QFETCH(StartFault, fault);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), melodyMidi());
        QString folder = dir.path();
        QString wav = folder + "/out.wav";
        bool previousTakeKept = true;
        std::optional<TinyDisk> disk;
        std::optional<EnvironmentOverride> source;
        switch (fault) {
        case StartFault::MissingDevice:
            writeFixture(wav, "previous take");
            source.emplace("PULSE_SOURCE", "sorvane_no_such_source");
            break;
        case StartFault::UnknownExtension:
            wav = folder + "/out.aiff";
            writeFixture(wav, "previous take");
            break;
        case StartFault::ReadOnlyFolder:
            folder = dir.filePath("ro");
            wav = folder + "/out.wav";
            disk.emplace(folder, 64);
            if (!disk->mounted)
                QSKIP("needs root to mount a read-only tmpfs");
            writeFixture(wav, "previous take");
            QCOMPARE(::mount(nullptr, disk->path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
            break;
        case StartFault::NoWritePermission:
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            writeFixture(wav, "previous take");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            break;
        case StartFault::FolderAtName:
            QVERIFY(QDir().mkpath(wav));
            previousTakeKept = false;
            break;
        case StartFault::FifoAtName:
            QCOMPARE(::mkfifo(QFile::encodeName(wav).constData(), 0600), 0);
            previousTakeKept = false;
            break;
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        TakeRun run;
        run.start(midi, wav, fault == StartFault::MissingDevice ? SoundOrigin::RecordingDevice : SoundOrigin::Synthesizer);
        QVERIFY(!run.started);
        QVERIFY2(run.startError.contains(cause), qPrintable(run.startError));
        QVERIFY2(run.startError.contains(QStringLiteral("out.")), qPrintable(run.startError));
        QVERIFY(run.clock.elapsed() < 5000);
        if (previousTakeKept)
            QCOMPARE(fileBytes(wav), QByteArray("previous take"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (fault == StartFault::NoWritePermission)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The take replaces a link at the target; the file it pointed to stays.
    void linkAtTheTargetIsReplaced()
    {
        QTemporaryDir dir;
        const QString victim = writeFixture(dir.filePath("private.txt"), "someone's private file");
        const QString wav = dir.filePath("x00.wav");
        QVERIFY(QFile::link(victim, wav));
        TakeRun run;
        QVERIFY2(run.record(writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.3)), wav, SoundOrigin::Synthesizer),
                 qPrintable(run.failure()));
        QCOMPARE(fileBytes(victim), QByteArray("someone's private file"));
        QVERIFY(!QFileInfo(wav).isSymLink());
        QVERIFY(readWav(wav).valid);
    }

    // A saved take gets the mode a file made by the user would have, or
    // keeps the one of the file it replaces.
    void savedTakeMode()
    {
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.2));
        const QString fresh = dir.filePath("fresh.wav"), kept = dir.filePath("kept.wav");
        writeFixture(kept, "old");
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        for (const QString &wav : {fresh, kept}) {
            TakeRun run;
            QVERIFY2(run.record(midi, wav, SoundOrigin::Synthesizer), qPrintable(run.failure()));
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666 & ~processUmask());
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
    }

    // Stopping in the middle keeps what was recorded, at once.
    void stoppingKeepsWhatWasRecorded_data()
    {
        QTest::addColumn<SoundOrigin>("source");
        QTest::newRow("synthesiser") << SoundOrigin::Synthesizer;
        QTest::newRow("recording device") << SoundOrigin::RecordingDevice;
    }

    void stoppingKeepsWhatWasRecorded()
    {
        QFETCH(SoundOrigin, source);
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(20)), dir.filePath("out.wav"), source);
        QVERIFY2(run.started, qPrintable(run.startError));
        // An idle test server may take up to two seconds to wake its source.
        QTest::qWait(3500);
        QElapsedTimer stopping;
        stopping.start();
        run.take->stopAndSave();
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QVERIFY2(take.seconds() > 0.8 && take.seconds() < 5, qPrintable(QString::number(take.seconds())));
        QVERIFY(firstSoundFrame(take) >= 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A take stopped before it had a single frame is still a consistent file.
    void takeStoppedAtOnce()
    {
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi()), dir.filePath("out.wav"), SoundOrigin::Synthesizer);
        QVERIFY2(run.started, qPrintable(run.startError));
        run.take->stopAndSave();
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QCOMPARE(QFileInfo(dir.filePath("out.wav")).size(), 44 + take.frames() * 4);
    }

    // A disk that fills up in the middle ends the take at once; what was
    // recorded up to then is a valid file at the target.
    void diskFullEndsTheTake_data()
    {
        QTest::addColumn<SoundOrigin>("source");
        QTest::addColumn<double>("musicSeconds");
        QTest::addColumn<bool>("complete");
        // 300 KB hold 1.7 s: once, not twice.
        QTest::newRow("fits once") << SoundOrigin::Synthesizer << 1.0 << true;
        QTest::newRow("full, synthesiser") << SoundOrigin::Synthesizer << 20.0 << false;
        QTest::newRow("full, recording device") << SoundOrigin::RecordingDevice << 20.0 << false;
    }

    void diskFullEndsTheTake()
    {
        QFETCH(SoundOrigin, source);
        QFETCH(double, musicSeconds);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("song.mid"), melodyMidi(musicSeconds));
        TinyDisk disk(dir.filePath("small"), 300);
        if (!disk.mounted)
            QSKIP("needs root to mount a small tmpfs");
        const QString wav = dir.filePath("small/out.wav");
        TakeRun run;
        run.start(midi, wav, source);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.complete, complete);
        if (!complete) {
            QVERIFY2(run.message.contains(QStringLiteral("途中で切れました")), qPrintable(run.message));
            QVERIFY2(run.message.contains(QStringLiteral("out.wav")), qPrintable(run.message));
            QVERIFY2(run.clock.elapsed() < musicSeconds * 1000 / 2, qPrintable(QString::number(run.clock.elapsed())));
        }
        const WavContents take = readWav(wav);
        QVERIFY2(take.valid, qPrintable(take.error));
        QVERIFY(take.seconds() > 0.8);
        QCOMPARE(QDir(dir.filePath("small")).entryList(QDir::Files | QDir::Hidden), QStringList{"out.wav"});
    }
};

QTEST_GUILESS_MAIN(TakeFileTest)
#include "tst_takefaults.moc"
