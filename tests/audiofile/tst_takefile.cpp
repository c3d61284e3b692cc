// The take's file: written only through its own descriptor, never replacing a
// good file with a partial take, valid at every moment, and saved on the next
// start when its program died.
#include "support/EnvironmentOverride.h"
#include "support/TinyDisk.h"
#include "support/WavAnalysis.h"
#include "core/UserError.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/TakeFile.h"
#include "audiofile/TakeRecovery.h"

#include <QtTest>
#include <sndfile.h>
#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;

namespace {

// Stereo frames of a sound that is neither silence nor a plain tone.
std::vector<float> sound(int frames)
{
    std::vector<float> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int(i * 7 % 251) - 125) / 256.0f;
    return samples;
}

void writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder for the files and one for the takes-under-way records, so that a
// test never sees the records of the user's own programs.
struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;
    EnvironmentOverride stateHome{"XDG_STATE_HOME", QFile::encodeName(state.path())};
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray bytes(const QString &name) const { return QFile::encodeName(path(name)); }
};

} // namespace

class TakeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void partialTakesNeverReplaceAFile_data()
    {
        QTest::addColumn<TakeFile::Ending>("ending");
        QTest::addColumn<QStringList>("existing");   // files there before, each holding "old"
        QTest::addColumn<QString>("savedAs");
        const QString first = QStringLiteral("take (途中まで).wav");
        const QString second = QStringLiteral("take (途中まで 2).wav");
        QTest::newRow("complete, nothing there") << TakeFile::Ending::Complete << QStringList{} << "take.wav";
        QTest::newRow("complete replaces") << TakeFile::Ending::Complete << QStringList{"take.wav"} << "take.wav";
        QTest::newRow("partial, nothing there") << TakeFile::Ending::Partial << QStringList{} << "take.wav";
        QTest::newRow("partial beside a file") << TakeFile::Ending::Partial << QStringList{"take.wav"} << first;
        QTest::newRow("partial beside an earlier partial")
            << TakeFile::Ending::Partial << QStringList{"take.wav", first} << second;
        QTest::newRow("partial where only a partial is") << TakeFile::Ending::Partial << QStringList{first} << "take.wav";
    }

    void partialTakesNeverReplaceAFile()
    {
        QFETCH(TakeFile::Ending, ending);
        QFETCH(QStringList, existing);
        QFETCH(QString, savedAs);
        Rig rig;
        for (const QString &name : existing)
            writeFixture(rig.path(name), "old");
        {
            TakeFile file(rig.bytes("take.wav"));
            QCOMPARE(file.write(sound(4410).data(), 4410), QString());
            QCOMPARE(file.save(ending), QString());
            QCOMPARE(file.savedPath(), rig.bytes(savedAs));
        }
        const WavContents saved = readWav(rig.path(savedAs));
        QVERIFY2(saved.valid, qPrintable(saved.error));
        QCOMPARE(saved.frames(), 4410);
        for (const QString &name : existing) {
            if (name != savedAs)
                QCOMPARE(readAll(rig.path(name)), QByteArray("old"));
        }
        QStringList expected = existing;
        if (!expected.contains(savedAs))
            expected << savedAs;
        expected.sort();
        QCOMPARE(filesIn(rig.dir.path()), expected);
    }

    // A full disk ends a take: what it has goes beside the complete file.
    void fullDiskKeepsTheExistingFile()
    {
        Rig rig;
        TinyDisk disk(rig.path("disk"), 256);
        if (!disk.mounted)
            QSKIP("mounting a tiny tmpfs needs root");
        const QByteArray good(80000, 'g');
        writeFixture(rig.path("disk/take.wav"), good);
        TakeFile file(rig.bytes("disk/take.wav"));
        QString error;
        for (int i = 0; i < 100 && error.isEmpty(); ++i)
            error = file.write(sound(4410).data(), 4410);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(file.save(TakeFile::Ending::Partial), QString());
        QCOMPARE(file.savedPath(), rig.bytes(QStringLiteral("disk/take (途中まで).wav")));
        QCOMPARE(readAll(rig.path("disk/take.wav")), good);
        const WavContents partial = readWav(rig.path(QStringLiteral("disk/take (途中まで).wav")));
        QVERIFY2(partial.valid, qPrintable(partial.error));
        QVERIFY(partial.frames() > 0);
    }

    // Another user swaps the temporary for a link to a file of ours the
    // moment it appears, over and over: nothing is written through the link,
    // and the take never claims success at a name that is not its file.
    void temporarySwappedForALink()
    {
        Rig rig;
        const QByteArray precious("precious contents that must stay as they are\n");
        writeFixture(rig.path("victim"), precious);
        QVERIFY(QDir().mkpath(rig.path("shared")));
        const QString shared = rig.path("shared");
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread attacker([&] {
            const QByteArray victim = QFile::encodeName(rig.path("victim"));
            const QDeadlineTimer bound(60000);
            while (!stop && !bound.hasExpired()) {
                for (const QString &name : QDir(shared).entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden)) {
                    const QByteArray from = QFile::encodeName(shared + '/' + name);
                    if (isLink(shared + '/' + name))
                        continue;
                    const QByteArray away = QFile::encodeName(shared + "/stolen-" + QString::number(swaps));
                    if (::rename(from.constData(), away.constData()) == 0) {
                        if (::symlink(victim.constData(), from.constData()) == 0)
                            ++swaps;
                    }
                }
            }
        });
        int claimedSuccess = 0;
        for (int take = 0; take < 30; ++take) {
            const QString target = shared + QStringLiteral("/out%1.wav").arg(take);
            try {
                TakeFile file(QFile::encodeName(target));
                QCOMPARE(file.write(sound(2205).data(), 2205), QString());
                const QString error = file.save(TakeFile::Ending::Complete);
                if (error.isEmpty()) {
                    ++claimedSuccess;
                    QVERIFY2(!isLink(target), qPrintable(target));
                    QCOMPARE(readWav(target).frames(), 2205);
                } else if (!file.savedPath().isEmpty()) {
                    QVERIFY2(error.contains(displayPath(file.savedPath())), qPrintable(error));
                    QVERIFY(!isLink(QFile::decodeName(file.savedPath())));
                    QCOMPARE(readWav(QFile::decodeName(file.savedPath())).frames(), 2205);
                }
            } catch (const UserError &) {
                // Refusing to start is fine; writing through the link is not.
            }
            QCOMPARE(readAll(rig.path("victim")), precious);
        }
        stop = true;
        attacker.join();
        QCOMPARE(readAll(rig.path("victim")), precious);
        qInfo("%d swaps, %d takes saved at their target", int(swaps), claimedSuccess);
    }

    void nameTooLongIsRefusedAtTheStart()
    {
        Rig rig;
        const QString name = QString(252, QLatin1Char('n')) + QStringLiteral(".wav");
        try {
            TakeFile file(rig.bytes(name));
            QFAIL("the take started");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(rig.path(name)), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))),
                     qPrintable(error.message()));
        }
        QCOMPARE(filesIn(rig.dir.path()), QStringList());
    }

    // Two takes into one name would both say they saved it; the second is
    // refused at its start, whichever way the name is spelt.
    void secondTakeToTheSameNameIsRefused()
    {
        Rig rig;
        QVERIFY(QDir().mkpath(rig.path("sub")));
        auto first = std::make_unique<TakeFile>(rig.bytes("take.wav"));
        try {
            TakeFile second(rig.bytes("sub/../take.wav"));
            QFAIL("a second take started into the same file");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(rig.path("take.wav")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("別の録音が進行中")), qPrintable(error.message()));
        }
        TakeFile other(rig.bytes("other.wav"));
        QCOMPARE(first->save(TakeFile::Ending::Complete), QString());
        first.reset();
        TakeFile again(rig.bytes("take.wav"));
    }

    // A program killed at any moment leaves a file that says how much it
    // holds, at most half a second short.
    void headerKeptUpToDate()
    {
        Rig rig;
        TakeFile file(rig.bytes("take.wav"));
        QCOMPARE(file.write(sound(4410).data(), 4410), QString());
        QTest::qWait(600);
        QCOMPARE(file.write(sound(4410).data(), 4410), QString());
        const QStringList temporaries = QDir(rig.dir.path()).entryList({".sorvane-take-*.wav"}, QDir::Files | QDir::Hidden);
        QCOMPARE(temporaries.size(), 1);
        const WavContents now = readWav(rig.path(temporaries[0]));
        QVERIFY2(now.valid, qPrintable(now.error));
        QCOMPARE(now.frames(), 8820);
    }

    // A take whose program died is saved on the next start beside its
    // target; a live take, of this program or another, is never touched.
    void takesOfADeadProgramAreSaved_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("rf64");         // long enough to pass the (lowered) RIFF limit
        QTest::newRow("sound, no file there") << 8821 << false << true << false;
        QTest::newRow("sound beside a file") << 4410 << true << true << false;
        QTest::newRow("killed before any sound") << 0 << false << false << false;
        QTest::newRow("an RF64 take") << 8821 << false << true << true;
    }

    void takesOfADeadProgramAreSaved()
    {
        QFETCH(int, frames);
        QFETCH(bool, targetExists);
        QFETCH(bool, saved);
        QFETCH(bool, rf64);
        Rig rig;
        if (targetExists)
            writeFixture(rig.path("take.wav"), "old");
        TakeFile live(rig.bytes("live.wav"));
        QCOMPARE(live.write(sound(100).data(), 100), QString());

        // A program that dies mid-take: its last frame only half written,
        // its header never completed.
        const QDir folder(rig.dir.path());
        const QStringList before = folder.entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden);
        const pid_t child = ::fork();
        if (child == 0) {
            if (rf64)
                AudioFileWriter::setWavDataLimit(4096);
            TakeFile file(rig.bytes("take.wav"), {}, rf64 ? 3600 * 44100 : 0);
            file.write(sound(frames).data(), frames);
            if (frames > 0) {
                for (const QString &name : folder.entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden)) {
                    QFile temporary(folder.filePath(name));
                    if (!before.contains(name) && temporary.open(QIODevice::Append))
                        temporary.write("ab");
                }
            }
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        const RecoveredTakes found = recoverAbandonedTakes();
        QCOMPARE(found.problems, QStringList());
        if (!saved) {
            QCOMPARE(found.saved, QList<QByteArray>());
        } else {
            QCOMPARE(found.saved.size(), 1);
            const QString path = QFile::decodeName(found.saved[0]);
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("take (途中まで).wav"));
            const WavContents wav = readWav(path);
            QVERIFY2(wav.valid, qPrintable(wav.error));
            QCOMPARE(wav.frames(), frames);
            QCOMPARE(wav.format & SF_FORMAT_TYPEMASK, rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
        }
        if (targetExists)
            QCOMPARE(readAll(rig.path("take.wav")), QByteArray("old"));
        // The live take's temporary is the only one left, and it is still its own.
        QCOMPARE(QDir(rig.dir.path()).entryList({".sorvane-take-*"}, QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(recoverAbandonedTakes().saved, QList<QByteArray>());
        QCOMPARE(live.save(TakeFile::Ending::Complete), QString());
        QCOMPARE(readWav(rig.path("live.wav")).frames(), 100);
    }
};

QTEST_GUILESS_MAIN(TakeFileTest)
#include "tst_takefile.moc"
