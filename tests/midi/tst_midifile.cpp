// The MIDI file reader: files written by others (damaged, unusual, old) are
// read and their notes heard through the renderer, or they are refused with
// the cause; event times are exact; the title and copyright are read in
// whatever encoding the file has them.
#include "core/TerminationSignals.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/MidiText.h"
#include "midi/Music.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SlotMelody.h"
#include "synth/Synthesizer.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;

using namespace SlotMelody;

namespace {

// Wraps a MIDI file in a RIFF container. The RIFF size counts "RMID" and the chunks after it, but
// not the eight bytes of "RIFF" and the size itself, so the body is built first and measured last.
QByteArray riffMidi(const QByteArray &smf)
{
    // Shifts bind tighter than &, so each byte is shifted down before it is masked: 5 becomes 05
    // 00 00 00. RIFF sizes are little-endian, unlike those inside the MIDI file.
    auto littleEndian = [](quint32 v) { return bytesOf({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
    QByteArray body = "RMID";
    // The size 5 leaves out the pad byte, so the LIST chunk covers body offsets 4 to 16, the pad
    // is at 17 and "data" begins at 18. A reader that steps by the declared size alone lands on
    // the pad and misses the music.
    body += "LIST" + littleEndian(5) + "INFOx" + '\0';    // an odd chunk and its pad byte
    body += "data" + littleEndian(quint32(smf.size())) + smf;
    // The "data" size stays odd when the file is odd; the pad is counted only in the outer RIFF
    // size.
    if (smf.size() % 2)
        body += '\0';
    return "RIFF" + littleEndian(quint32(body.size())) + body;
}

// Counts the notes struck on all 16 channels, as the upper half of the status alone is compared. A
// note-on of velocity 0 is a release in MIDI, so it is left out.
int noteOnCount(const MidiSequence &sequence)
{
    return int(std::count_if(sequence.events.begin(), sequence.events.end(), [](const MidiEvent &e) {
        return (e.status & 0xF0) == 0x90 && e.data2 > 0;
    }));
}

// SMPTE divisions: frames a second (negative, as stored) and ticks a frame.
constexpr int smpte(int framesPerSecond, int ticksPerFrame)
{
    // The rate goes into the high byte as a negative number in two's complement: for 25 frames of
    // 40 ticks, -25 & 0xFF is 0xE7 and the result 0xE728. The set top bit is what tells this from
    // ticks per quarter note.
    return (-framesPerSecond & 0xFF) << 8 | ticksPerFrame;
}

// Writes through the system calls because the path is raw bytes: a name that is not valid UTF-8
// could not go through a QString unchanged.
bool writeFile(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One call has to take all the bytes; a short count is reported as a failure, not retried.
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    // The close comes first in the condition so that the descriptor is released even when the
    // write fell short.
    return ::close(fd) == 0 && written;
}

// What stands at the path that the reader is given.
enum class PathHolds {
    File,       // a file with the row's bytes
    Folder,
    Pipe,
    Nothing,
};

} // namespace

// Lets the enum travel in a QVariant, as a data column and QFETCH require. The macro specialises a
// template of Qt's, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(PathHolds)

// Where a text event stands in a test file.
enum class TextAt {
    FirstTrackStart,        // the first track, before any note
    FirstTrackAfterNote,    // the first track, after its first note
    SecondTrack,            // the second track's own name
};
Q_DECLARE_METATYPE(TextAt)

class MidiFileTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function, so the rows of plays() render with
    // one synthesizer instead of each making its own.
    void initTestCase()
    {
        synthesizer_ = std::make_unique<Synthesizer>();
    }

    // Rows that should play list their notes and leave the problem empty; rows that should be
    // refused list no notes and give the whole message.
    void plays_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("notes");     // heard slot by slot
        QTest::addColumn<QString>("problem");      // the cause when refused

        const QByteArray twoNotes = melody({60, 64});
        QTest::newRow("written by the fixture writer") << midiHeader(0, 1, division) + twoNotes
                                                       << QList<int>{60, 64} << QString();
        // 0x90 is sent once. The pairs after the text event and the sysex are bare data bytes, so
        // 64 and 67 are heard only if the reader still remembers 0x90 past both. The literal is
        // split before "abc" because those letters are hexadecimal digits and would join the
        // escape \x03.
        QTest::newRow("running status across meta and sysex")
            << midiHeader(0, 1, division)
                   + TrackBytes()
                         .at(0, {0xC0, ocarina})
                         .at(0, {0x90, 60, 100}).at(50, {60, 0})
                         .at(0, QByteArray("\xFF\x01\x03" "abc", 6)).at(10, {64, 100}).at(50, {64, 0})
                         .at(0, {0xF0, 0x03, 0x7D, 0x01, 0xF7}).at(10, {67, 100}).at(50, {67, 0})
                         .end().chunk()
            << QList<int>{60, 64, 67} << QString();
        // The notes come after a chunk of another type, so the reader must step over it by its
        // length to reach them.
        QTest::newRow("unknown chunk before the track")
            << midiHeader(0, 1, division) + midiChunk("XFIH", "vendor data") + twoNotes
            << QList<int>{60, 64} << QString();
        // Each system message has its own length: 0xF2 takes two data bytes, 0xF1 and 0xF3 one,
        // 0xF6 none. A wrong length would shift everything read after it. 0xFE and 0xF9 stand
        // between notes that rely on running status, so they must leave the 0x90 in force.
        QTest::newRow("system common and real-time bytes in a track")
            << midiHeader(0, 1, division)
                   + TrackBytes()
                         .at(0, {0xC0, ocarina})
                         .at(0, {0x90, 60, 100}).at(0, {0xF8}).at(50, {0x80, 60, 64})
                         .at(0, {0xF2, 0x10, 0x20}).at(0, {0xF1, 0x05}).at(0, {0xF3, 0x02}).at(0, {0xF6})
                         .at(10, {0x90, 64, 100}).at(0, {0xFE}).at(50, {64, 0})
                         .at(0, {0xF9}).at(10, {67, 100}).at(50, {0x80, 67, 64})
                         .end().chunk()
            << QList<int>{60, 64, 67} << QString();
        // The chunk's length was written before the two bytes were removed, so it points past the
        // end of the file. The three notes are complete and must still be heard.
        QTest::newRow("last track lacks its final bytes")
            << (midiHeader(1, 2, division) + melody({60}) + melody({64, 67}, 1)).chopped(2)
            << QList<int>{60, 64, 67} << QString();
        // mid(8) drops the chunk's own header so that the events can be wrapped again with 40
        // filler bytes counted in the length. Chopping 41 bytes then removes the filler and the
        // velocity of the last note-on, so 67 is incomplete and only 60 and 64 are expected.
        QTest::newRow("track runs past the end of the file, cut inside an event")
            << midiHeader(0, 1, division)
                   + midiChunk("MTrk", TrackBytes().at(0, {0xC0, ocarina}).at(0, {0x90, 60, 100}).at(50, {0x80, 60, 64})
                                           .at(10, {0x90, 64, 100}).at(50, {0x80, 64, 64}).at(10, {0x90, 67, 100})
                                           .chunk().mid(8)
                                           + QByteArray(40, 'x')).chopped(40 + 1)
            << QList<int>{60, 64} << QString();
        // One melody, 128 empty tracks (i from 1 to 128) and a second melody make 130. The second
        // note is in the very last track, so a reader that stopped earlier would lose it.
        QByteArray manyTracks = midiHeader(1, 130, division) + melody({60});
        for (int i = 1; i < 129; ++i)
            manyTracks += TrackBytes().end().chunk();
        manyTracks += melody({64}, 1);
        QTest::newRow("format 1 with 130 tracks") << manyTracks << QList<int>{60, 64} << QString();
        // Each phrase is written from its own start. The notes come out in this order only if a
        // sequence waits for the one before it; played together, 60, 67 and 72 would sound at
        // once.
        QTest::newRow("format 2: phrases one after another")
            << midiHeader(2, 3, division) + melody({60, 64}) + melody({67}) + melody({72, 76})
            << QList<int>{60, 64, 67, 72, 76} << QString();
        // Format 0 should hold a single track, yet the second one is read too: its note 64 has to
        // follow 60.
        QTest::newRow("format 0 declaring two tracks") << midiHeader(0, 2, division) + melody({60}) + melody({64}, 1)
                                                       << QList<int>{60, 64} << QString();
        // 0x03D090 is 250000 microseconds a quarter note, or 240 bpm. The tempo stands in a track
        // without notes and has to reach the melody in the other one.
        QTest::newRow("tempo from the conductor track")
            << midiHeader(1, 2, division) + TrackBytes().at(0, QByteArray("\xFF\x51\x03\x03\xD0\x90", 6)).end().chunk()
                   + melody({60, 64, 67}, 0, 2 * slotTicks)   // 240 bpm: two ticks where 120 bpm had one
            << QList<int>{60, 64, 67} << QString();
        // 25 x 40 is 1000 ticks a second, so a slot of 300 ticks lasts 0.3 s.
        QTest::newRow("SMPTE 25 frames of 40 ticks") << midiHeader(0, 1, smpte(25, 40)) + melody({60, 64}, 0, 300)
                                                     << QList<int>{60, 64} << QString();
        // The stored 29 means 30000/1001 frames a second, so 100 ticks a frame give about 2997
        // ticks a second, and 899 ticks again last almost exactly 0.3 s.
        QTest::newRow("SMPTE 29.97 frames of 100 ticks") << midiHeader(0, 1, smpte(29, 100)) + melody({60, 64}, 0, 899)
                                                         << QList<int>{60, 64} << QString();
        QTest::newRow("RIFF MIDI") << riffMidi(midiHeader(0, 1, division) + twoNotes)
                                   << QList<int>{60, 64} << QString();
        // The first two tracks hold only text and lyrics; the notes are in the third, and the
        // words must neither be taken for music nor delay it.
        QTest::newRow("karaoke: lyric and text tracks")
            << midiHeader(1, 3, division)
                   + TrackBytes().at(0, QByteArray("\xFF\x01\x13@KMIDI KARAOKE FILE", 22)).end().chunk()
                   + TrackBytes().at(0, QByteArray("\xFF\x05\x03" "Do ", 6)).at(slotTicks, QByteArray("\xFF\x05\x02" "Mi", 5)).end().chunk()
                   + twoNotes
            << QList<int>{60, 64} << QString();

        // From here on the rows are refusals. plays() compares the message for equality, so a
        // change of wording in the reader has to be made here as well.
        QTest::newRow("empty file") << QByteArray() << QList<int>() << QStringLiteral("ファイルが空です");
        QTest::newRow("text named .mid") << QByteArray("hello, this is text\n") << QList<int>()
                                         << QStringLiteral("MIDI ファイルではありません");
        // The RIFF signature alone is not enough: the form type after the size must be the MIDI
        // one.
        QTest::newRow("RIFF WAVE") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << QList<int>()
                                   << QStringLiteral("MIDI ファイルではありません");
        QTest::newRow("header cut short") << midiHeader(0, 1, division).chopped(1) << QList<int>()
                                          << QStringLiteral("ヘッダーが途中で切れています");
        // The declared length is 0x7FFFFFFF. Adding even the eight bytes before it would overflow
        // a signed 32-bit offset, so the reader has to compare it with what is left of the file.
        QTest::newRow("header length past the end") << QByteArray("MThd\x7F\xFF\xFF\xFF\x00\x00\x00\x01\x00\x60", 14) + twoNotes
                                                    << QList<int>() << QStringLiteral("ヘッダーが途中で切れています");
        // Four bytes cannot hold the format, the track count and the division, two bytes each. The
        // bytes declared are all there, so this counts as damage and not as a cut.
        QTest::newRow("header length below six") << QByteArray("MThd\x00\x00\x00\x04\x00\x00\x00\x01", 12) + twoNotes
                                                 << QList<int>() << QStringLiteral("ヘッダーが壊れています");
        // Track data inside a chunk of another type does not count as a track.
        QTest::newRow("no track chunk") << midiHeader(1, 2, division) + midiChunk("XFIH", twoNotes) << QList<int>()
                                        << QStringLiteral("トラックがありません");
        // With a division of 0 a tick has no length, and working out times would divide by zero.
        QTest::newRow("division 0") << midiHeader(0, 1, 0) + twoNotes << QList<int>() << QStringLiteral("時間単位が 0 です");
        // The 16-bit division is 0xE700 here, which is not zero as a whole; the ticks in its low
        // byte have to be checked on their own.
        QTest::newRow("SMPTE with 0 ticks a frame") << midiHeader(0, 1, smpte(25, 0)) + twoNotes << QList<int>()
                                                    << QStringLiteral("時間単位が 0 です");
        // The track opens with data bytes and no status came before them, so there is no running
        // status to apply. As no event could be read, the file is refused instead of being played
        // as far as it goes.
        QTest::newRow("nothing readable: data byte without status")
            << midiHeader(0, 1, division) + TrackBytes().at(0, {60, 100}).end().chunk() << QList<int>()
            << QStringLiteral("ステータスバイトのないイベントがあります");
        // 25.5 hours are 91800 s, or 91,800,000 ticks at 1000 a second. The limit is on the
        // playing time, however few events the file has.
        QTest::newRow("longer than 24 hours")
            << midiHeader(0, 1, smpte(25, 40))      // 1000 ticks a second
                   + TrackBytes().at(0, {0x90, 60, 100}).at((25 * 3600 + 30 * 60) * 1000, {0x80, 60, 64}).end().chunk()
            << QList<int>() << QStringLiteral("演奏時間が 25 時間 30 分あり、24 時間を超えています");
    }

    // A file either throws, and its message is compared, or it is parsed, counted and rendered, so
    // that a note lost in the reading shows apart from one lost in the sound.
    void plays()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, notes);
        QFETCH(QString, problem);

        std::shared_ptr<const MidiSequence> sequence;
        try {
            sequence = parsed(file);
        } catch (const UserError &error) {
            // A row that should play has an empty problem, so a refusal fails here and shows its
            // message.
            QCOMPARE(error.message(), problem);
            return;
        }
        // Reached only when nothing was thrown: a row that names a problem must not get this far.
        QVERIFY2(problem.isEmpty(), "the file was accepted");
        QCOMPARE(noteOnCount(*sequence), int(notes.size()));
        QCOMPARE(notesHeard(renderOffline(*synthesizer_, sequence, 120), int(notes.size())), notes);
    }

    // Times are exact: hours of events at an odd tempo, SMPTE rates and
    // sequences that follow each other land on the frame computed by hand.
    void eventTimes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("events");
        QTest::addColumn<qint64>("lastFrame");

        MidiWriter hour(480);
        const int track = hour.addTrack();
        hour.tempo(track, 0, 333333);
        // Both ends are included, hence 3601 events. Each step is 1440 ticks, or three quarter
        // notes: 0.999999 s, or 44099.956 frames. Rounding each step to 44100 and adding them up
        // would end at 158760000, 159 frames late, so times have to be rounded only at the end.
        for (int beat = 0; beat <= 3600; ++beat)
            hour.raw(track, beat * 1440, bytesOf({0xB0, 7, 100}));
        // 3600 * 1440 ticks * 333333 us / 480 ticks = 3599.9964 s
        QTest::newRow("an hour of beats at an odd tempo") << hour.bytes() << 3601 << qint64(158759841);

        // 12.346 s is 544458.6 frames, rounded to the nearest.
        QTest::newRow("SMPTE 25 x 40") << midiHeader(0, 1, smpte(25, 40)) + TrackBytes().at(12346, {0xB0, 7, 100}).end().chunk()
                                       << 1 << qint64(544459);      // 12.346 s
        // The frame rate is 30000/1001. Taken as a plain 30 it would give 100 s, or frame 4410000,
        // 4410 frames too early.
        QTest::newRow("SMPTE 29.97 x 80") << midiHeader(0, 1, smpte(29, 80)) + TrackBytes().at(240000, {0xB0, 7, 100}).end().chunk()
                                          << 1 << qint64(4414410);  // 240000 * 1001 / 2400000 = 100.1 s
        // 0.5 s and 1 s make 1.5 s, or 66150 frames. The one event counted is the controller:
        // tempo changes shape the times but are not kept among the events.
        QTest::newRow("tempo changes in another track")
            << midiHeader(1, 2, 100)
                   + TrackBytes().at(0, QByteArray("\xFF\x51\x03\x03\xD0\x90", 6))
                         .at(200, QByteArray("\xFF\x51\x03\x0F\x42\x40", 6)).end().chunk()
                   + TrackBytes().at(300, {0xB0, 7, 100}).end().chunk()
            << 1 << qint64(66150);      // 200 ticks of 2.5 ms, 100 of 10 ms
        // The first sequence lasts 300 ticks of 5 ms because of its End of Track, though its only
        // event is at 0. The tempo of the second must not pass to the third, whose 100 ticks would
        // then take 0.25 s instead of 0.5 s.
        QTest::newRow("format 2 sequences start at the previous End of Track, each at 120 bpm")
            << midiHeader(2, 3, 100)
                   + TrackBytes().at(0, {0xB0, 7, 100}).end(300).chunk()                  // 1.5 s
                   + TrackBytes().at(0, QByteArray("\xFF\x51\x03\x03\xD0\x90", 6)).at(100, {0xB0, 7, 100}).end().chunk()
                   + TrackBytes().at(100, {0xB0, 7, 100}).end().chunk()
            << 3 << qint64(99225);      // 1.5 + 0.25 + 0.5 s
        // The limit itself is allowed. The product is 3,810,240,000 frames, more than a signed
        // 32-bit number holds, so the first factor is widened before multiplying.
        QTest::newRow("exactly 24 hours still plays")
            << midiHeader(0, 1, smpte(25, 40)) + TrackBytes().at(24 * 3600 * 1000, {0xB0, 7, 100}).end().chunk()
            << 1 << qint64(24) * 3600 * 44100;
        // The controller is at 100 ticks of 5 ms, 0.5 s. The text 5000 ticks later and the End of
        // Track 9000 after that leave the length at frame 22050.
        QTest::newRow("meta events after the last event do not lengthen the music")
            << midiHeader(0, 1, 100) + TrackBytes().at(100, {0xB0, 7, 100}).at(5000, QByteArray("\xFF\x01\x01z", 4)).end(9000).chunk()
            << 1 << qint64(22050);
    }

    void eventTimes()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, events);
        QFETCH(qint64, lastFrame);

        const MidiSequence sequence = parseMidi(file);
        // This also guards back() below: each row expects at least one event, and a failed
        // comparison leaves the function before an empty list is touched.
        QCOMPARE(int(sequence.events.size()), events);
        QVERIFY(std::is_sorted(sequence.events.begin(), sequence.events.end(),
                               [](const MidiEvent &a, const MidiEvent &b) { return a.frame < b.frame; }));
        QCOMPARE(qint64(sequence.events.back().frame), lastFrame);
        // In these rows the music ends with its last event.
        QCOMPARE(qint64(sequence.lengthFrames()), lastFrame);
    }

    // Each event's time becomes a frame once, at the rate it is played at:
    // tick 10 of a 1000-tick quarter at 120 bpm is 5 ms, frame 240 at 48 kHz
    // (through 44.1 kHz first it would be 220.5, rounded to 221, then 241).
    void framesAtTheChosenRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("noteFrame");
        QTest::addColumn<qint64>("endFrame");
        // 5 ms at 44.1 kHz is 220.5 frames; the half is rounded up.
        QTest::newRow("44.1 kHz") << 44100 << qint64(221) << qint64(44100);
        QTest::newRow("48 kHz") << 48000 << qint64(240) << qint64(48000);
    }

    void framesAtTheChosenRate()
    {
        QFETCH(int, rate);
        QFETCH(qint64, noteFrame);
        QFETCH(qint64, endFrame);
        // The deltas add up to 2000 ticks, two quarter notes at 120 bpm, so the End of Track is at
        // one second and the end frame equals the rate.
        const QByteArray file = midiHeader(0, 1, 1000)
                                + TrackBytes().at(10, {0x90, 60, 100}).at(10, {0x80, 60, 64}).end(1980).chunk();
        const MidiSequence sequence = parseMidi(file, rate);
        QCOMPARE(sequence.sampleRate, rate);
        QCOMPARE(int(sequence.events.size()), 2);
        QCOMPARE(qint64(sequence.events[0].frame), noteFrame);
        QCOMPARE(qint64(sequence.lengthFrames()), endFrame);
    }

    void damagedFilesPlayAsFarAsTheyGo_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("cutTick");          // where the cut track's last event is
        QTest::addColumn<QList<int>>("released");  // status << 8 | key or pedal, sent there
        QTest::addColumn<QString>("said");         // in the notice; empty: no notice

        // The last eight bytes are the release of 67 and the End of Track, four bytes each.
        // Cutting them off leaves 60, 64 and 67 all sounding, with the last event at tick 96.
        const QByteArray held = TrackBytes().at(0, {0xC0, ocarina}).at(0, {0x90, 60, 100}).at(0, {0x91, 64, 100})
                                    .at(96, {0x90, 67, 100}).at(48, {0x80, 67, 64}).end().chunk();
        // Each note is released before the next is struck, so a track of this kind that loses only
        // its end has nothing left to release.
        const QByteArray steady = TrackBytes().at(0, {0x90, 72, 90}).at(50, {0x80, 72, 64}).at(50, {0x90, 74, 90})
                                      .at(50, {0x80, 74, 64}).at(50, {0x90, 76, 90}).at(50, {0x80, 76, 64}).end().chunk();
        // The header declares 0 tracks while 16 follow, so none can be called missing.
        QByteArray sixteen = midiHeader(1, 0, division);
        for (int i = 0; i < 16; ++i)
            sixteen += steady;
        QTest::newRow("whole") << midiHeader(1, 1, division) + held << 0 << 0 << 0 << QList<int>() << QString();
        // Twelve declared and one found make eleven missing. A missing track is not a cut one, so
        // no releases are expected.
        QTest::newRow("tracks the header declares are missing")
            << midiHeader(1, 12, division) + held << 11 << 0 << 0 << QList<int>()
            << QStringLiteral("トラック 12 個のうち 11 個がありません");
        QTest::newRow("the file ends inside a track, notes held")
            << (midiHeader(1, 1, division) + held).chopped(8) << 0 << 1 << 96
            << QList<int>{0x8000 | 60, 0x8100 | 64, 0x8000 | 67} << QStringLiteral("1 個が途中で切れています");
        // The meta event stops after its type, without a length. It would have been at tick 30,
        // but the release belongs at tick 20, where the last whole event is. 62 was already
        // released and must not appear again.
        QTest::newRow("a track broken off inside a meta event")
            << midiHeader(1, 1, division) + TrackBytes().at(0, {0x90, 62, 100}).at(10, {0x80, 62, 0})
                                                .at(10, {0x90, 65, 100}).at(10, {0xFF, 0x58}).chunk()
            << 0 << 1 << 20 << QList<int>{0x8000 | 65} << QStringLiteral("1 個が途中で切れています");
        // The cut comes after a long marker: the notes end where the track's
        // last event was, not after the other track's notes.
        QTest::newRow("cut after a long silence, pedal down, beside a whole track")
            << midiHeader(1, 2, division) + steady
                   + TrackBytes().at(0, {0xB3, 64, 127}).at(10, {0x93, 48, 100})
                         .at(280, QByteArray("\xFF\x06\x01m", 4)).at(0, {0xFF, 0x01}).chunk()
            << 0 << 1 << 10 << QList<int>{0x8300 | 48, 0xB300 | 64} << QStringLiteral("1 個が途中で切れています");
        // A header that declares no tracks: the count said is the tracks found.
        QTest::newRow("no count in the header, the last of 16 tracks cut")
            << sixteen.chopped(4) << 0 << 1 << 300 << QList<int>()
            << QStringLiteral("トラック 16 個のうち 1 個が途中で切れています");
    }

    // Tracks missing or cut: what was read plays, in order; the notes and
    // pedals a cut track left down end where it stops; the user is told.
    void damagedFilesPlayAsFarAsTheyGo()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, missing);
        QFETCH(int, cut);
        QFETCH(int, cutTick);
        QFETCH(QList<int>, released);
        QFETCH(QString, said);

        const MidiSequence sequence = parseMidi(file);
        QCOMPARE(sequence.missingTracks, missing);
        QCOMPARE(sequence.cutTracks, cut);
        QVERIFY(std::is_sorted(sequence.events.begin(), sequence.events.end(),
                               [](const MidiEvent &a, const MidiEvent &b) { return a.frame < b.frame; }));
        // At 120 bpm a second has two quarter notes, so 2 * division ticks. The division here
        // drops any fraction while the reader rounds, so a row that lists releases needs a cutTick
        // that falls on a whole frame.
        const int64_t cutFrame = int64_t(cutTick) * 44100 / (2 * division);
        QList<int> releasedAtTheCut;
        for (const MidiEvent &event : sequence.events) {
            // Velocity 64 marks the releases looked for; a release the file wrote with another
            // velocity, such as the 0 for note 62, is passed over.
            const bool noteOff = (event.status & 0xF0) == 0x80 && event.data2 == 64;
            // Controllers from 64 up are taken as pedals, and the value 0 as letting go.
            const bool pedalUp = (event.status & 0xF0) == 0xB0 && event.data1 >= 64 && event.data2 == 0;
            // The releases are gathered only for rows that list some. In "whole" nothing is cut
            // and its cutTick of 0 is only a filler.
            if ((noteOff || pedalUp) && event.frame == cutFrame && cut > 0 && !released.isEmpty())
                releasedAtTheCut.append(event.status << 8 | event.data1);
        }
        // Order counts: the notes in the order they were struck (60, 64, 67), and a pedal after
        // the notes, although it went down before them.
        QCOMPARE(releasedAtTheCut, released);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("壊れた.mid"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        // Closing flushes QFile's buffer; openMusic() reads the file from the disk and would
        // otherwise find it short.
        out.close();
        const Music music = openMusic(QFile::encodeName(path));
        if (said.isEmpty()) {
            QCOMPARE(music.damageNotice, QString());
        } else {
            QVERIFY2(music.damageNotice.contains(said), qPrintable(music.damageNotice));
            QVERIFY2(music.damageNotice.contains(path), qPrintable(music.damageNotice));
        }
    }

    // Equal ticks keep track order, then file order; sysex payloads stay
    // with their events through the merge.
    void mergesTracksInOrder()
    {
        // The second track's sysex is at tick 5 and the first track's at 10, so the payloads
        // change places in the merge. At tick 10 the first track's sysex comes before the second
        // track's note-off.
        const QByteArray file = midiHeader(1, 2, 100)
                                + TrackBytes().at(0, {0xC0, ocarina}).at(0, {0xB0, 7, 100})
                                      .at(10, {0xF0, 0x03, 0x01, 0x02, 0x03}).end().chunk()
                                + TrackBytes().at(0, {0x90, 60, 100}).at(5, {0xF0, 0x04, 0x7E, 0x7F, 0x09, 0xF7})
                                      .at(5, {0x80, 60, 64}).end().chunk();
        const MidiSequence sequence = parseMidi(file);
        QList<int> statuses;
        QList<QByteArray> payloads;
        for (const MidiEvent &event : sequence.events) {
            statuses.append(event.status);
            if (event.status == 0xF0) {
                // The bytes are reached through the event, so a link to its payload that was lost
                // or mixed up in the merge shows here.
                const MidiSequence::Payload payload = sequence.sysexData(event);
                payloads.append(QByteArray(reinterpret_cast<const char *>(payload.data), qsizetype(payload.size)));
            }
        }
        QCOMPARE(statuses, (QList<int>{0xC0, 0xB0, 0x90, 0xF0, 0xF0, 0x80}));
        // The closing 0xF7 is counted in the file's length of 4 but is no part of the payload. The
        // other sysex has no 0xF7 and keeps all its three bytes.
        QCOMPARE(payloads, (QList<QByteArray>{bytesOf({0x7E, 0x7F, 0x09}), bytesOf({0x01, 0x02, 0x03})}));
    }

    void texts_data()
    {
        QTest::addColumn<int>("type");              // 0x03 name, 0x02 copyright
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<TextAt>("at");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copyright");
        const QString none;
        QTest::newRow("Shift_JIS title") << 0x03 << QByteArray("\x8c\xf0\x8b\xbf\x8b\xc8 \x91\xe6\x82\x54\x94\xd4")
                                         << TextAt::FirstTrackStart << QStringLiteral("交響曲 第５番") << none;
        // Each byte is a kana of its own in Shift_JIS and a valid Latin-1 character too; a run of
        // them has to be read as kana.
        QTest::newRow("Shift_JIS with a half-width kana") << 0x03 << QByteArray("\xbb\xb8\xda") << TextAt::FirstTrackStart
                                                          << QStringLiteral("ｻｸﾚ") << none;
        QTest::newRow("UTF-8 title") << 0x03 << QStringLiteral("夜想曲 Op.9").toUtf8() << TextAt::FirstTrackStart
                                     << QStringLiteral("夜想曲 Op.9") << none;
        // 0xE9 opens a two-byte character in Shift_JIS, but the text ends there, and it is not
        // valid UTF-8 either.
        QTest::newRow("Latin-1 title") << 0x03 << QByteArray("Caf\xe9") << TextAt::FirstTrackStart
                                       << QStringLiteral("Café") << none;
        // 0xA9 alone is also a half-width kana, so being valid Shift_JIS is not enough to choose
        // that encoding.
        QTest::newRow("Latin-1 copyright sign") << 0x02 << QByteArray("Copyright \xa9 1998 Roland") << TextAt::FirstTrackStart
                                                << none << QStringLiteral("Copyright © 1998 Roland");
        // The literal is split because the digits of the year would otherwise be read as part of
        // the escape \xa9.
        QTest::newRow("Latin-1 © against a digit") << 0x02 << QByteArray("\xa9" "1994 by J. Smith")
                                                   << TextAt::FirstTrackStart << none
                                                   << QStringLiteral("©1994 by J. Smith");
        // 0xE9 and the "o" after it form a valid Shift_JIS pair. The plain letters around them
        // have to tip the choice to Latin-1.
        QTest::newRow("Latin-1 é before a letter (a kanji in Shift_JIS)") << 0x03 << QByteArray("L\xe9on's Waltz")
                                                                          << TextAt::FirstTrackStart
                                                                          << QStringLiteral("Léon's Waltz") << none;
        QTest::newRow("Latin-1 umlauts") << 0x02 << QByteArray("(c) J\xf6rg M\xfcller") << TextAt::FirstTrackStart
                                         << none << QStringLiteral("(c) Jörg Müller");
        // The second bytes are the ASCII codes of a backslash, j, b and N; they must be taken with
        // the byte before them, not as letters.
        QTest::newRow("Shift_JIS kana with ASCII second bytes")
            << 0x03 << bytesOf({0x83, 0x5c, 0x83, 0x6a, 0x83, 0x62, 0x83, 0x4e}) << TextAt::FirstTrackStart
            << QStringLiteral("ソニック") << none;
        QTest::newRow("Shift_JIS kanji") << 0x03 << bytesOf({0x90, 0xe7, 0x96, 0x7b, 0x8d, 0xf7})
                                         << TextAt::FirstTrackStart << QStringLiteral("千本桜") << none;
        QTest::newRow("Shift_JIS full-width (C) and kana") << 0x02
            << bytesOf({0x81, 0x69, 0x82, 0x62, 0x81, 0x6a, '1', '9', '9', '6', ' ', 0x83, 0x52, 0x83, 0x69, 0x83, 0x7e})
            << TextAt::FirstTrackStart << none << QStringLiteral("（Ｃ）1996 コナミ");
        QTest::newRow("Shift_JIS half-width kana words") << 0x03
            << bytesOf({0xbf, 0xc6, 0xaf, 0xb8, ' ', 0xc3, 0xb0, 0xcf}) << TextAt::FirstTrackStart
            << QStringLiteral("ｿﾆｯｸ ﾃｰﾏ") << none;
        QTest::newRow("UTF-8 copyright sign") << 0x02 << QStringLiteral("© 2001 Café").toUtf8() << TextAt::FirstTrackStart
                                              << none << QStringLiteral("© 2001 Café");
        // The length is given because a QByteArray made from the literal alone would stop at the
        // first NUL. The padding, spaces included, has to go from the title.
        QTest::newRow("ASCII padded with NULs") << 0x03 << QByteArray("Etude\0\0\0  ", 10) << TextAt::FirstTrackStart
                                                << QStringLiteral("Etude") << none;
        QTest::newRow("Shift_JIS copyright") << 0x02 << QByteArray("(C) 1995 \x8e\x52\x93\x63")
                                             << TextAt::FirstTrackStart << none << QStringLiteral("(C) 1995 山田");
        QTest::newRow("copyright after the first note") << 0x02 << QByteArray("(C) Someone") << TextAt::FirstTrackAfterNote
                                                        << none << QStringLiteral("(C) Someone");
        QTest::newRow("a name after the first note is a section's") << 0x03 << QByteArray("Verse")
                                                                     << TextAt::FirstTrackAfterNote << none << none;
        QTest::newRow("the second track's name is an instrument's") << 0x03 << QByteArray("Piano")
                                                                      << TextAt::SecondTrack << none << none;
    }

    // The words the file's tags are made of: the first track's name before
    // any note, the copyright notice, decoded as UTF-8, Shift_JIS or Latin-1.
    void texts()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, text);
        QFETCH(TextAt, at);
        QFETCH(QString, title);
        QFETCH(QString, copyright);
        MidiWriter writer;
        const int first = writer.addTrack();
        const int second = writer.addTrack();
        // The length is written as one byte, which in a MIDI file holds up to 127; a longer text
        // would need it encoded in several.
        const QByteArray event = QByteArray(1, char(0xFF)) + char(type) + char(text.size()) + text;
        // The first track's first note is at tick 5, so tick 0 puts the text before it and tick 10
        // after it.
        writer.raw(at == TextAt::SecondTrack ? second : first, at == TextAt::FirstTrackAfterNote ? 10 : 0, event);
        writer.noteOn(first, 5, 0, 60);
        writer.noteOff(first, 200, 0, 60);
        writer.noteOn(second, 0, 1, 64);
        writer.noteOff(second, 200, 1, 64);
        const MidiSequence sequence = parseMidi(writer.bytes());
        QCOMPARE(decodeMidiText(sequence.titleText), title);
        QCOMPARE(decodeMidiText(sequence.copyrightText), copyright);
        QCOMPARE(noteOnCount(sequence), 2);     // the texts take nothing from the music
    }

    // A termination signal stops the reading of a file, large or small, and
    // the repeating of its loop: the reader gives up with Interrupted (a
    // UserError naming the file) instead of holding the program up. Once
    // nobody listens for the signal, files read again.
    void givesUpOnATerminationSignal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("大きい.mid"));
        const QByteArray huge = hugeMidi(200000);
        writeFixture(path, huge);
        // Parsed before the signal is raised, since parseMidi() would give up afterwards and leave
        // no loop to repeat.
        const MidiSequence looped = parseMidi(loopMidi(LoopMarks::Controller111));
        {
            // Must exist before SIGTERM is raised, or the signal's default action would end the
            // test program. The inner block sets how long it listens.
            TerminationSignals termination;
            QSignalSpy received(&termination, &TerminationSignals::received);
            QVERIFY(!terminationRequested());
            ::raise(SIGTERM);
            // Seen at once, before any event loop has run, so that a reader busy in a long loop
            // can notice it.
            QVERIFY(terminationRequested());
            try {
                readMidiFile(QFile::encodeName(path));
                QFAIL("the file was read to its end");
            } catch (const Interrupted &stopped) {
                QVERIFY2(stopped.message().contains(path), qPrintable(stopped.message()));
            }
            // Two notes are enough: the request is noticed in a small file as well, not only after
            // a long stretch of reading.
            QVERIFY_THROWS_EXCEPTION(Interrupted, parseMidi(midiHeader(0, 1, division) + melody({60, 64})));
            QVERIFY_THROWS_EXCEPTION(Interrupted, repeatLoop(looped, 2));
            // The event loop still hears of the signal, once.
            QVERIFY(received.wait(5000));
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.at(0).at(0).toInt(), int(SIGTERM));
        }
        // The listener is gone with the block, and the request with it. If it outlived the
        // listener, every later read in this program would be given up.
        QVERIFY(!terminationRequested());
        // The same path now reads whole: 200000 asked of hugeMidi() give 400000 events.
        QCOMPARE(readMidiFile(QFile::encodeName(path)).events.size(), size_t(400000));
        QVERIFY(repeatLoop(looped, 2).events.size() > looped.events.size());
    }

    void readsFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<PathHolds>("holds");
        QTest::addColumn<QByteArray>("contents");   // of the file
        QTest::addColumn<QString>("message");       // %1 the path; empty: read

        const QByteArray midi = midiHeader(0, 1, division) + melody({60, 64});
        // These bytes cannot be decoded as UTF-8, so the name is kept as a QByteArray from here to
        // the system call.
        QTest::newRow("name that is not UTF-8") << QByteArray("\xFF\xFE-\x80.mid") << PathHolds::File << midi << QString();
        QTest::newRow("Japanese name") << QByteArray("曲 一.mid") << PathHolds::File << midi << QString();
        QTest::newRow("missing") << QByteArray("none.mid") << PathHolds::Nothing << QByteArray()
                                 << QStringLiteral("ファイル %1 が見つかりません");
        QTest::newRow("not a MIDI file") << QByteArray("text.mid") << PathHolds::File << QByteArray("hello\n")
                                         << QStringLiteral("ファイル %1 を再生できません: MIDI ファイルではありません");
        // The expected text stops at the bracket, where the cause begins; readsFile() compares
        // only the start of the message.
        QTest::newRow("folder") << QByteArray("folder.mid") << PathHolds::Folder << QByteArray()
                                << QStringLiteral("ファイル %1 を開けません (");
        // Opening a pipe to read normally waits for a writer. None ever comes here, so a reader
        // that simply opened it would hang the test.
        QTest::newRow("named pipe: refused without waiting for a writer")
            << QByteArray("pipe.mid") << PathHolds::Pipe << QByteArray()
            << QStringLiteral("ファイル %1 を再生できません: 通常のファイルではありません");
    }

    void readsFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(PathHolds, holds);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Joined as bytes, since QTemporaryDir::filePath() takes a QString and could not carry the
        // name that is not UTF-8.
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        switch (holds) {
        case PathHolds::File:
            QVERIFY(writeFile(path, contents));
            break;
        case PathHolds::Folder:
            QVERIFY(::mkdir(path.constData(), 0755) == 0);
            break;
        case PathHolds::Pipe:
            QVERIFY(::mkfifo(path.constData(), 0644) == 0);
            break;
        case PathHolds::Nothing:
            break;
        }
        try {
            const MidiSequence sequence = readMidiFile(path);
            // Reached only when the file was read, which is right only for rows without a message.
            QVERIFY2(message.isEmpty(), "the file was read");
            QCOMPARE(noteOnCount(sequence), 2);
        } catch (const UserError &error) {
            QVERIFY2(!message.isEmpty(), qPrintable(error.message()));
            // The message shows the path in the form displayPath() gives it, so the expected text
            // is filled in with the same function.
            QVERIFY2(error.message().startsWith(message.arg(displayPath(path))), qPrintable(error.message()));
        }
        // QTemporaryDir removes by decoded names; a name that is not UTF-8
        // has to go by its bytes.
        ::unlink(path.constData());
    }

private:
    std::unique_ptr<Synthesizer> synthesizer_;     // shared by the tests, as by the program's takes
};

// Runs the tests under a QCoreApplication: that gives the event loop the termination signal is
// delivered through, and needs no display.
QTEST_GUILESS_MAIN(MidiFileTest)
#include "tst_midifile.moc"
