// The two readers of outside input, the Standard MIDI File check and the WAV
// header reader, and the name of each take of a batch.
#include "media/SmfCheck.h"
#include "media/WavHeader.h"
#include "recording/BatchTakePath.h"
#include "recording/WavSeedFile.h"
#include "support/MidiWriter.h"

#include <QtTest>

namespace {

// Builds the 14-byte MThd chunk. Numbers are stored high byte first and each char() cast keeps the
// low eight bits: a division of 96 becomes 00 60, and 0xE728 becomes E7 28.
QByteArray header(int format, int tracks, int division)
{
    // The explicit length is needed because the literal contains zero bytes, where a plain
    // conversion would stop.
    QByteArray h("MThd\x00\x00\x00\x06", 8);
    h += char(format >> 8);
    h += char(format);
    h += char(tracks >> 8);
    h += char(tracks);
    h += char(division >> 8);
    h += char(division);
    return h;
}

// Takes the chunk length from the events, so the declared size is right by construction: 12 bytes
// of events give 00 00 00 0C. Rows that need a wrong length cut the result afterwards.
QByteArray track(const QByteArray &events)
{
    QByteArray t("MTrk", 4);
    const int n = int(events.size());
    t += char(n >> 24);
    t += char(n >> 16);
    t += char(n >> 8);
    t += char(n);
    return t + events;
}

// Delta time 0, then the meta event FF 2F with length 0 that closes a track.
const QByteArray endOfTrack("\x00\xFF\x2F\x00", 4);
// Note 69 on at once with velocity 100, and off after 0x60 = 96 ticks, a quarter note at the
// division of 96 used with it.
const QByteArray noteOnOff("\x00\x90\x45\x64\x60\x80\x45\x40", 8);

// Returns a copy, so rows can patch single bytes without changing the shared header.
QByteArray seedHeader()
{
    return QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), int(WavSeedHeader.size()));
}

} // namespace

// The functions under test take bytes or plain values, so no device or file is involved. Both
// readers describe a refusal in a problem text, and an empty text means the input was accepted.
class ParsersTest : public QObject
{
    Q_OBJECT

private slots:
    void midiCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");   // empty: accepted

        QTest::newRow("written by the fixture writer") << singleNoteMidi(69, 1.0) << QString();
        QTest::newRow("format 1, two tracks") << header(1, 2, 96) + track(endOfTrack) + track(noteOnOff + endOfTrack)
                                              << QString();
        // The second event, after a delta of 0x10, has no status byte and reuses 0x90. Velocity 0
        // makes it a note off.
        QTest::newRow("running status") << header(0, 1, 96) + track(QByteArray("\x00\x90\x45\x64\x10\x45\x00", 7) + endOfTrack)
                                        << QString();
        // The foreign chunk must be stepped over by its length and must not count as the one
        // declared track.
        QTest::newRow("unknown chunk skipped") << header(0, 1, 96) + QByteArray("XXXX\x00\x00\x00\x02zz", 10)
                                                      + track(endOfTrack)
                                               << QString();
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("ファイルが空です");
        QTest::newRow("text named .mid") << QByteArray("hello, this is text\n")
                                         << QStringLiteral("Standard MIDI File ではありません");
        // The chunk length says 6, but only one byte follows it.
        QTest::newRow("header cut short") << QByteArray("MThd\x00\x00\x00\x06\x00", 9)
                                          << QStringLiteral("ヘッダーが途中で切れています");
        QTest::newRow("SMPTE timing") << header(0, 1, 0xE728) + track(endOfTrack)
                                      << QStringLiteral("SMPTE タイムコードの時間単位には対応していません");
        QTest::newRow("format 3") << header(3, 1, 96) + track(endOfTrack) << QStringLiteral("未対応の形式 (フォーマット 3) です");
        QTest::newRow("no tracks declared") << header(0, 0, 96) << QStringLiteral("トラックがありません");
        QTest::newRow("track missing") << header(1, 2, 96) + track(endOfTrack)
                                       << QStringLiteral("トラックが足りません (2 個のうち 1 個)");
        // The track declares 12 bytes and 9 are left.
        QTest::newRow("track longer than file") << (header(0, 1, 96) + track(noteOnOff + endOfTrack)).chopped(3)
                                                << QStringLiteral("トラックが途中で切れています");
        // Here the chunk length is right, but the note on lacks its second data byte when the
        // track ends.
        QTest::newRow("event cut inside track") << header(0, 1, 96) + track(QByteArray("\x00\x90\x45", 3))
                                                << QStringLiteral("トラックが途中で切れています");
        // Data bytes must stay below 0x80, so 0x94 can't be a velocity.
        QTest::newRow("data byte with high bit") << header(0, 1, 96) + track(QByteArray("\x00\x90\x45\x94", 4) + endOfTrack)
                                                 << QStringLiteral("イベントのデータが壊れています");
        QTest::newRow("running status without status") << header(0, 1, 96) + track(QByteArray("\x00\x45\x64", 3))
                                                       << QStringLiteral("ステータスバイトのないイベントがあります");
        // A delta time has at most four bytes, and a set high bit means another follows. All four
        // have it set, so the reader must give up instead of reading on.
        QTest::newRow("endless delta time") << header(0, 1, 96) + track(QByteArray("\xFF\xFF\xFF\xFF\x00", 5))
                                            << QStringLiteral("トラックが途中で切れています");
        // The text event claims 0x7F = 127 bytes where the track has none left.
        QTest::newRow("meta length past track") << header(0, 1, 96) + track(QByteArray("\x00\xFF\x01\x7F", 4))
                                                << QStringLiteral("トラックが途中で切れています");
    }

    void midiCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const SmfCheckResult result = checkStandardMidiFile(bytes);
        QCOMPARE(result.problem, problem);
        // The parsed info is present exactly when there is no problem, so callers can test either
        // one.
        QCOMPARE(result.info.has_value(), problem.isEmpty());
    }

    void wavHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");

        QTest::newRow("the seed header") << seedHeader() << QString() << 2 << 44100;
        QByteArray mono = seedHeader();
        // Only the channel count and block align change. The byte rate at 28 to 31 keeps the
        // seed's value, and the header is still expected to be accepted.
        mono[22] = 1;
        mono[32] = 2;
        QTest::newRow("mono header") << mono << QString() << 1 << 44100;
        QByteArray listFirst = seedHeader();
        // Offset 12 is just after "WAVE", where the first chunk begins. The chunk holds 3 bytes
        // plus the pad byte that follows an odd size; without skipping the pad, the search for
        // "fmt " would be off by one. The literal is split because a, b and c are hex digits and
        // would join the \x00 escape.
        listFirst.insert(12, QByteArray("LIST\x03\x00\x00\x00" "abc\x00", 12));
        QTest::newRow("odd chunk before fmt") << listFirst << QString() << 2 << 44100;
        QTest::newRow("empty") << QByteArray() << QStringLiteral("ファイルが空です") << 0 << 0;
        QTest::newRow("garbage") << QByteArray(200, 'x') << QStringLiteral("WAV ファイルのヘッダーではありません") << 0 << 0;
        QTest::newRow("RIFF without fmt") << QByteArray("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20)
                                          << QStringLiteral("WAV ファイルにフォーマット情報がありません") << 0 << 0;
        // The format fields begin at byte 20, after the 12-byte RIFF head and the 8-byte chunk
        // head, so only 8 bytes of them remain.
        QTest::newRow("fmt cut short") << seedHeader().left(28) << QStringLiteral("WAV ファイルのフォーマット情報が壊れています")
                                       << 0 << 0;
        // A size of 0xFFFFFFFF must end the search, not wrap the read position round to an earlier
        // byte.
        QTest::newRow("chunk size past end") << QByteArray("RIFF\x04\x00\x00\x00WAVEjunk\xFF\xFF\xFF\xFF", 20)
                                             << QStringLiteral("WAV ファイルにフォーマット情報がありません") << 0 << 0;
    }

    void wavHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const WavHeaderResult result = readWavHeader(bytes);
        QCOMPARE(result.problem, problem);
        // A refused header has no format to look at, so the zeros in those rows are only fillers
        // for the columns.
        if (problem.isEmpty()) {
            QFETCH(int, channels);
            QFETCH(int, rate);
            QCOMPARE(result.format->channels, channels);
            QCOMPARE(result.format->sampleRate, rate);
        }
    }

    // Tag 1 is PCM and 3 is floating point. Each refused row departs from the seed format in what
    // its name says, while the mono 48 kHz row shows that channel count and rate may vary.
    void recordingFormat_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("usable");

        QTest::newRow("seed format") << 1 << 2 << 44100 << 16 << true;
        QTest::newRow("mono 48 kHz") << 1 << 1 << 48000 << 16 << true;
        QTest::newRow("float") << 3 << 2 << 44100 << 32 << false;
        QTest::newRow("8-bit PCM") << 1 << 2 << 44100 << 8 << false;
        QTest::newRow("no channels") << 1 << 0 << 44100 << 16 << false;
        QTest::newRow("rate 0") << 1 << 2 << 0 << 16 << false;
    }

    void recordingFormat()
    {
        QFETCH(int, tag);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(bool, usable);
        // The last value is the size of a frame in bytes: 2 × 16 / 8 = 4 for the seed format.
        const WavFormat format{tag, channels, rate, bits, channels * bits / 8};
        QCOMPARE(unsupportedRecordingFormat(format).isEmpty(), usable);
    }

    // A take's number goes into the file's name, never into the folder
    // above it, however short the name.
    void takePathInShortNames_data()
    {
        // In these rows the two-digit number goes four bytes before the end, as in x.wav with 10
        // giving x10.wav, or at the start of the name if that is shorter. Counting back four bytes
        // from the end of /tmp/ab would land in the folder's name, and in /録音/ab in the middle of
        // a character.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        QTest::newRow("three-byte name") << "/tmp/a.b" << 0 << "/tmp/00a.b";
        QTest::newRow("two-byte name") << "/tmp/ab" << 1 << "/tmp/01ab";
        QTest::newRow("four-byte name") << "/tmp/a.wa" << 2 << "/tmp/02a.wa";
        QTest::newRow("five-byte name") << "/tmp/x.wav" << 10 << "/tmp/x10.wav";
        QTest::newRow("no name") << "/tmp/" << 3 << "/tmp/03";
        QTest::newRow("root") << "/" << 4 << "/04";
        QTest::newRow("relative") << "d/x" << 5 << "d/05x";
        QTest::newRow("Japanese one-character name") << "/d/曲" << 6 << "/d/06曲";
        QTest::newRow("Japanese folder") << "/録音/ab" << 7 << "/録音/07ab";
    }

    void takePathInShortNames()
    {
        QFETCH(QString, chosen);
        QFETCH(int, index);
        QFETCH(QString, path);
        // The path is handled as UTF-8 bytes, so the lengths in the row names are bytes: 曲 is one
        // character but three bytes.
        QCOMPARE(QString::fromUtf8(batchTakePath(chosen.toUtf8(), index)), path);
    }
};

QTEST_GUILESS_MAIN(ParsersTest)
#include "tst_parsers.moc"
