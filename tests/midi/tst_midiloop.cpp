// The loop a MIDI file marks, each way game music marks it, and the music
// with its loop played a number of times.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"

#include <QtTest>

using namespace sorvane;

namespace {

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
        QTest::addColumn<LoopMarks>("marks");
        QTest::addColumn<bool>("hasLoop");
        QTest::newRow("none") << LoopMarks::None << false;
        QTest::newRow("controller 111, to the end") << LoopMarks::Controller111 << true;
        QTest::newRow("controllers 116 and 117") << LoopMarks::Controllers116And117 << true;
        QTest::newRow("markers, any case") << LoopMarks::Markers << true;
        QTest::newRow("text events, any case") << LoopMarks::TextEvents << true;
        QTest::newRow("other words, other meta events") << LoopMarks::OtherText << false;
    }

    // Every way of marking finds the same loop: 0.5 s to 1.5 s, where the
    // last note ends for controller 111.
    void marks()
    {
        QFETCH(LoopMarks, marks);
        QFETCH(bool, hasLoop);
        const MidiSequence sequence = parseMidi(loopMidi(marks));
        QCOMPARE(sequence.hasLoop(), hasLoop);
        if (hasLoop) {
            QCOMPARE(sequence.loopStart(), at(0.5));
            QCOMPARE(sequence.loopEnd(), at(1.5));
        }
    }

    // Marks as files have them, not always well: a text mark with spaces
    // around it still counts; an end at or before the start, and a second
    // start or end, cannot count and are counted as ignored, the loop being
    // what the marks that do count say.
    void oddMarks_data()
    {
        QTest::addColumn<QList<QByteArray>>("marks");     // text events, one every half second
        QTest::addColumn<double>("start");                // -1: no loop
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("ignored");
        QTest::newRow("well marked") << QList<QByteArray>{"loopStart", "loopEnd"} << 0.5 << 1.0 << 0;
        QTest::newRow("spaces around the words") << QList<QByteArray>{"loopStart ", " LOOPEND\r\n"} << 0.5 << 1.0 << 0;
        QTest::newRow("the end before the start") << QList<QByteArray>{"loopEnd", "loopStart"} << 0.0 << 0.5 << 1;
        QTest::newRow("a second pair") << QList<QByteArray>{"loopStart", "loopEnd", "loopStart", "loopEnd"} << 0.5 << 1.0 << 2;
        QTest::newRow("start and end at one moment") << QList<QByteArray>{"loopStart", ""} << 0.5 << 2.0 << 1;
    }

    void oddMarks()
    {
        QFETCH(QList<QByteArray>, marks);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, ignored);
        // Each mark half a second after the one before; an empty one puts
        // the other word at the same moment as the one before. A note
        // sounds from 0 to 2 s.
        const auto text = [](const QByteArray &words) { return QByteArray("\xFF\x01", 2) + char(words.size()) + words; };
        TrackBytes track;
        track.at(0, {0x90, 60, 100});
        quint32 since = 0;
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (marks[i].isEmpty()) {
                track.at(0, text(marks[i - 1] == "loopStart" ? "loopEnd" : "loopStart"));
                continue;
            }
            const quint32 delta = quint32(ticksFor(0.5));
            track.at(delta, text(marks[i]));
            since += delta;
        }
        track.at(quint32(ticksFor(2.0)) - since, {0x80, 60, 0});
        const MidiSequence sequence = parseMidi(midiHeader(0, 1, 480) + track.end(0).chunk());
        QCOMPARE(sequence.ignoredLoopMarks, ignored);
        if (start < 0) {
            QVERIFY(!sequence.hasLoop());
            return;
        }
        QVERIFY(sequence.hasLoop());
        QCOMPARE(sequence.loopStart(), at(start));
        QCOMPARE(sequence.loopEnd(), at(end));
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
        const MidiSequence sequence = parseMidi(loopMidi(LoopMarks::Controllers116And117, heldPastEnd));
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
        const MidiSequence sequence = parseMidi(loopMidi(LoopMarks::None));
        const MidiSequence repeated = repeatLoop(sequence, 4);
        QCOMPARE(repeated.events.size(), sequence.events.size());
        QCOMPARE(repeated.lengthFrames(), sequence.lengthFrames());
    }
};

QTEST_GUILESS_MAIN(MidiLoopTest)
#include "tst_midiloop.moc"
