// The WAV header reader (the seed header is where a take's format comes
// from) and the name of each take of a batch.
#include "audiofile/WavHeader.h"
#include "recording/BatchTakePath.h"
#include "audiofile/WavSeedFile.h"

#include <QtTest>

using namespace sorvane;

namespace {

// Deep-copies the seed bytes, so each row can edit its own header without touching the shared
// constant or another row.
QByteArray seedHeader()
{
    return QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), int(WavSeedHeader.size()));
}

} // namespace

// Qt Test runs each test slot once per row that its _data slot adds, so a new case needs only a
// new row there.
class ParsersTest : public QObject
{
    Q_OBJECT

private slots:
    void wavHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");

        QTest::newRow("the seed header") << seedHeader() << QString() << 2 << 44100;
        QByteArray mono = seedHeader();
        // Byte 22 is the low byte of the channel count and byte 32 that of the frame size: one
        // channel of two bytes makes 2. Both change together to keep the header consistent.
        mono[22] = 1;
        mono[32] = 2;
        QTest::newRow("mono header") << mono << QString() << 1 << 44100;
        QByteArray listFirst = seedHeader();
        // A chunk of odd size is followed by a pad byte that its size leaves out: 8 bytes of
        // header, 3 of body and 1 of padding make the 12 inserted. The literal is split because
        // "\x00abc" would be read as one long hex escape.
        listFirst.insert(12, QByteArray("LIST\x03\x00\x00\x00" "abc\x00", 12));
        QTest::newRow("odd chunk before fmt") << listFirst << QString() << 2 << 44100;
        QTest::newRow("empty") << QByteArray() << QStringLiteral("ファイルが空です") << 0 << 0;
        QTest::newRow("garbage") << QByteArray(200, 'x') << QStringLiteral("WAV ファイルのヘッダーではありません") << 0 << 0;
        // The length is passed because the zero bytes would otherwise end the string early.
        QTest::newRow("RIFF without fmt") << QByteArray("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20)
                                          << QStringLiteral("WAV ファイルにフォーマット情報がありません") << 0 << 0;
        // The chunk's body starts at byte 20, so a cut at 28 leaves 8 of its 16 bytes.
        QTest::newRow("fmt cut short") << seedHeader().left(28) << QStringLiteral("WAV ファイルのフォーマット情報が壊れています")
                                       << 0 << 0;
        // A size of 0xFFFFFFFF would wrap a 32-bit offset back into the buffer; the search for a
        // format has to end here instead.
        QTest::newRow("chunk size past end") << QByteArray("RIFF\x04\x00\x00\x00WAVEjunk\xFF\xFF\xFF\xFF", 20)
                                             << QStringLiteral("WAV ファイルにフォーマット情報がありません") << 0 << 0;
    }

    void wavHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const WavHeaderResult result = readWavHeader(bytes);
        QCOMPARE(result.problem, problem);
        // The format is read only when no problem is expected; a mismatch in the comparison above
        // has already left the function. The zeros in the failing rows are therefore never looked
        // at.
        if (problem.isEmpty()) {
            QFETCH(int, channels);
            QFETCH(int, rate);
            QCOMPARE(result.format->channels, channels);
            QCOMPARE(result.format->sampleRate, rate);
        }
    }

    // A take's number goes into the file's name, never into the folder
    // above it, however short the name.
    void takePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        // Two digits are a minimum width, so 100 takes three.
        const struct { int index; const char *number; } numbers[] = {
            {0, "00"}, {1, "01"}, {9, "09"}, {10, "10"}, {11, "11"}, {99, "99"}, {100, "100"}};
        for (const auto &n : numbers)
            QTest::addRow("x.wav %d", n.index) << "/d/x.wav" << n.index << QStringLiteral("/d/x%1.wav").arg(n.number);
        QTest::newRow("song.mp3") << "song.mp3" << 0 << "song00.mp3";
        QTest::newRow("x.ogg") << "/d/x.ogg" << 3 << "/d/x03.ogg";
        QTest::newRow("x.flac") << "/d/x.flac" << 3 << "/d/x03.flac";
        // Four bytes from the end would give "X.12FLAC"; the five-byte extension is recognised in
        // capitals too.
        QTest::newRow("X.FLAC") << "/d/X.FLAC" << 12 << "/d/X12.FLAC";
        // With an extension not recognised, the number goes four bytes before the end, here ahead
        // of "c.ab".
        QTest::newRow("rec.ab") << "rec.ab" << 0 << "re00c.ab";
        QTest::newRow("shorter than four bytes") << "a.w" << 3 << "03a.w";
        QTest::newRow("empty") << "" << 1 << "01";
        QTest::newRow("Japanese with ASCII extension") << "/録音/曲.wav" << 12 << "/録音/曲12.wav";
        // Four bytes from the end of these 15 is offset 11, inside the three-byte イ, so the number
        // moves back to that character's start at 9.
        QTest::newRow("Japanese without extension") << "/d/録音テイク" << 0 << "/d/録音テ00イク";
        QTest::newRow("Japanese short extension") << "録音.ab" << 5 << "録05音.ab";
        // Names shorter than four bytes: the number goes at the start of the
        // name, never into the folder.
        QTest::newRow("three-byte name") << "/tmp/a.b" << 0 << "/tmp/00a.b";
        // Counted over the whole path, four bytes from the end would give "/tm01p/ab".
        QTest::newRow("two-byte name") << "/tmp/ab" << 1 << "/tmp/01ab";
        QTest::newRow("four-byte name") << "/tmp/a.wa" << 2 << "/tmp/02a.wa";
        QTest::newRow("five-byte name") << "/tmp/x.wav" << 10 << "/tmp/x10.wav";
        QTest::newRow("no name") << "/tmp/" << 3 << "/tmp/03";
        QTest::newRow("root") << "/" << 4 << "/04";
        QTest::newRow("relative") << "d/x" << 5 << "d/05x";
        QTest::newRow("Japanese one-character name") << "/d/曲" << 6 << "/d/06曲";
        QTest::newRow("Japanese folder") << "/録音/ab" << 7 << "/録音/07ab";
    }

    void takePath()
    {
        QFETCH(QString, chosen);
        QFETCH(int, index);
        QFETCH(QString, path);
        // The path is built in UTF-8 bytes; a number put inside a character would decode to
        // replacement characters and fail the comparison.
        QCOMPARE(QString::fromUtf8(batchTakePath(chosen.toUtf8(), index)), path);
    }
};

QTEST_GUILESS_MAIN(ParsersTest)
#include "tst_parsers.moc"
