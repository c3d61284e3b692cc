// The loop a MIDI file marks, each way game music marks it, and the music
// with its loop played a number of times.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"

#include <QtTest>

namespace {

enum class Marks { None, Controller111, Controllers116And117, Markers, TextEvents, OtherText };

QByteArray metaText(int type, const QByteArray &text)
{
    return bytesOf({0xFF, type, int(text.size())}) + text;
}

// An introduction (a note at 0.1 s), a loop from 0.5 s to 1.5 s (notes at
// 0.5 s and 1.0 s, the second held past the loop's end when asked), marked
// as given. At 120 bpm one tick is 1/960 s.
QByteArray loopMidi(Marks marks, bool heldPastEnd = false)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 73);
    writer.noteOn(track, ticksFor(0.1), 0, 60);
    writer.noteOff(track, ticksFor(0.4), 0, 60);
    writer.noteOn(track, ticksFor(0.5), 0, 64);
    writer.noteOff(track, ticksFor(0.8), 0, 64);
    writer.noteOn(track, ticksFor(1.0), 0, 67);
    writer.noteOff(track, ticksFor(heldPastEnd ? 1.7 : 1.5), 0, 67);
    const int start = ticksFor(0.5);
    const int end = ticksFor(1.5);
    switch (marks) {
    case Marks::None:
        break;
    case Marks::Controller111:
        writer.raw(track, start, bytesOf({0xB0, 111, 0}));
        break;
    case Marks::Controllers116And117:
        writer.raw(track, start, bytesOf({0xB0, 116, 0}));
        writer.raw(track, end, bytesOf({0xB0, 117, 127}));
        break;
    case Marks::Markers:
        writer.raw(track, start, metaText(0x06, "loopStart"));
        writer.raw(track, end, metaText(0x06, "LOOPEND"));
        break;
    case Marks::TextEvents:
        writer.raw(track, start, metaText(0x01, "LoopStart"));
        writer.raw(track, end, metaText(0x01, "loopend"));
        break;
    case Marks::OtherText:
        writer.raw(track, start, metaText(0x06, "loopStart here"));
        writer.raw(track, end, metaText(0x03, "loopEnd"));     // a track name
        break;
    }
    return writer.bytes();
}

constexpr int64_t at(double seconds)
{
    return int64_t(seconds * 44100 + 0.5);
}

} // namespace

class MidiLoopTest : public QObject
{
    Q_OBJECT

private slots:
    void marks_data()
    {
        QTest::addColumn<Marks>("marks");
        QTest::addColumn<bool>("hasLoop");
        QTest::newRow("none") << Marks::None << false;
        QTest::newRow("controller 111, to the end") << Marks::Controller111 << true;
        QTest::newRow("controllers 116 and 117") << Marks::Controllers116And117 << true;
        QTest::newRow("markers, any case") << Marks::Markers << true;
        QTest::newRow("text events, any case") << Marks::TextEvents << true;
        QTest::newRow("other words, other meta events") << Marks::OtherText << false;
    }

    // Every way of marking finds the same loop: 0.5 s to 1.5 s, where the
    // last note ends for controller 111.
    void marks()
    {
        QFETCH(Marks, marks);
        QFETCH(bool, hasLoop);
        const MidiSequence sequence = parseMidi(loopMidi(marks));
        QCOMPARE(sequence.hasLoop(), hasLoop);
        if (hasLoop) {
            QCOMPARE(sequence.loopStart(), at(0.5));
            QCOMPARE(sequence.loopEnd(), at(1.5));
        }
    }

    // The loop's events come again pass after pass, a whole loop later each
    // time; the introduction once; the End of Track after the last pass;
    // a note held past the loop's end is released at the end of each pass.
    void repeated_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<bool>("heldPastEnd");
        QTest::newRow("once") << 1 << false;
        QTest::newRow("three times") << 3 << false;
        QTest::newRow("three times, a note held past the end") << 3 << true;
    }

    void repeated()
    {
        QFETCH(int, passes);
        QFETCH(bool, heldPastEnd);
        const MidiSequence sequence = parseMidi(loopMidi(Marks::Controllers116And117, heldPastEnd));
        const MidiSequence repeated = repeatLoop(sequence, passes);
        QCOMPARE(repeated.endOfTrackFrame, at(0.5) + passes * (at(1.5) - at(0.5)));
        QVERIFY(!repeated.hasLoop());

        auto noteOnsOf = [](const MidiSequence &music, int note) {
            QList<int64_t> frames;
            for (const MidiEvent &event : music.events)
                if ((event.status & 0xF0) == 0x90 && event.data1 == note && event.data2 > 0)
                    frames << event.frame;
            return frames;
        };
        QCOMPARE(noteOnsOf(repeated, 60), QList<int64_t>{at(0.1)});
        QList<int64_t> loopNotes;
        for (int pass = 0; pass < passes; ++pass)
            loopNotes << at(0.5) + pass * at(1.0);
        QCOMPARE(noteOnsOf(repeated, 64), loopNotes);
        // Every note that sounds is released by the end of its pass.
        int sounding = 0;
        for (const MidiEvent &event : repeated.events) {
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
                ++sounding;
            else if ((event.status & 0xF0) == 0x80 || (event.status & 0xF0) == 0x90)
                --sounding;
            QVERIFY(event.frame <= repeated.endOfTrackFrame);
        }
        QCOMPARE(sounding, 0);
        QCOMPARE(repeated.events.back().frame, repeated.endOfTrackFrame);
    }

    void withoutLoopUnchanged()
    {
        const MidiSequence sequence = parseMidi(loopMidi(Marks::None));
        const MidiSequence repeated = repeatLoop(sequence, 4);
        QCOMPARE(repeated.events.size(), sequence.events.size());
        QCOMPARE(repeated.lengthFrames(), sequence.lengthFrames());
    }
};

QTEST_GUILESS_MAIN(MidiLoopTest)
#include "tst_midiloop.moc"
