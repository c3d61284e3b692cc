// A part of a piece: the times the user writes, the state chased at its
// start, the notes let go at its end, the tempo, and the clips of a piece.
#include "cli/ClipPlan.h"
#include "core/MusicTime.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "midi/MusicRange.h"
#include "support/MidiWriter.h"

#include <QtTest>

using namespace sorvane;

namespace {

constexpr int64_t at(double seconds) { return int64_t(seconds * 44100 + 0.5); }

// What a part sends before its music starts (the chase and the pre-roll).
std::vector<MidiEvent> before(const MidiSequence &part)
{
    std::vector<MidiEvent> events;
    for (const MidiEvent &event : part.events)
        if (event.frame < 0)
            events.push_back(event);
    return events;
}

bool sends(const std::vector<MidiEvent> &events, int status, int data1, int data2 = -1)
{
    return std::any_of(events.begin(), events.end(), [&](const MidiEvent &e) {
        return e.status == status && e.data1 == data1 && (data2 < 0 || e.data2 == data2);
    });
}

// A program change, a pedal held, a pitch bend and a GS reset, long before
// the part from 8 s; a note held from 6.5 s across it; a note from 9 s.
QByteArray stateMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.raw(track, 0, bytesOf({0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
    writer.program(track, ticksFor(0.5), 0, 19);
    writer.raw(track, ticksFor(0.6), bytesOf({0xB0, 64, 127}));
    writer.raw(track, ticksFor(0.7), bytesOf({0xE0, 0x00, 0x50}));
    writer.noteOn(track, ticksFor(1.0), 0, 55);          // let go under the pedal: still sounding
    writer.noteOff(track, ticksFor(1.5), 0, 55);
    writer.noteOn(track, ticksFor(6.5), 0, 60);
    writer.noteOn(track, ticksFor(9.0), 0, 64);
    writer.noteOff(track, ticksFor(11.0), 0, 60);
    writer.noteOff(track, ticksFor(11.0), 0, 64);
    return writer.bytes();
}

} // namespace

class MusicRangeTest : public QObject
{
    Q_OBJECT

private slots:
    void times_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<double>("seconds");    // -1: refused
        QTest::newRow("seconds") << "90" << 90.0;
        QTest::newRow("decimal seconds") << "90.25" << 90.25;
        QTest::newRow("minutes and seconds") << "1:30" << 90.0;
        QTest::newRow("with decimals") << "1:30.5" << 90.5;
        QTest::newRow("hours") << "1:02:03" << 3723.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-5" << -1.0;
        QTest::newRow("seconds past 59") << "1:75" << -1.0;
        QTest::newRow("empty field") << "1:" << -1.0;
        QTest::newRow("words") << "soon" << -1.0;
        QTest::newRow("exponent") << "1e3" << -1.0;
        QTest::newRow("too many fields") << "1:2:3:4" << -1.0;
    }

    void times()
    {
        QFETCH(QString, written);
        QFETCH(double, seconds);
        const std::optional<double> parsed = parseMusicTime(written);
        QCOMPARE(parsed.has_value(), seconds >= 0);
        if (parsed)
            QCOMPARE(*parsed, seconds);
    }

    void timeNames_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("name");
        QTest::newRow("start") << 0.0 << "0:00";
        QTest::newRow("minute") << 90.0 << "1:30";
        QTest::newRow("tenths") << 2.5 << "0:02.5";
        QTest::newRow("hundredths") << 2.25 << "0:02.25";
        QTest::newRow("hours") << 3723.0 << "1:02:03";
    }

    void timeNames()
    {
        QFETCH(double, seconds);
        QFETCH(QString, name);
        QCOMPARE(musicTimeName(seconds), name);
    }

    // The state the music has built up is sent before the part, the held
    // notes struck again, the music before it played in the pre-roll.
    void chase()
    {
        const MidiSequence whole = parseMidi(stateMidi());
        const MidiSequence part = musicRange(whole, at(8.0));
        const std::vector<MidiEvent> sent = before(part);
        QVERIFY(sends(sent, 0xC0, 19));
        QVERIFY(sends(sent, 0xB0, 64, 127));
        QVERIFY(sends(sent, 0xE0, 0x00, 0x50));
        QVERIFY(std::any_of(sent.begin(), sent.end(), [](const MidiEvent &e) { return e.status == 0xF0; }));
        // The pedal holds the note let go at 1.5 s, struck again; the note
        // from 6.5 s is in the pre-roll at its own time.
        QVERIFY(sends(sent, 0x90, 55));
        QVERIFY(std::any_of(sent.begin(), sent.end(), [](const MidiEvent &e) {
            return e.status == 0x90 && e.data1 == 60 && e.frame == at(6.5) - at(8.0);
        }));
        // The pre-roll reaches back to the held note, on a whole block.
        QVERIFY(part.preRollFrames >= at(1.5) && part.preRollFrames <= at(maxPreRollSeconds) + 1024);
        QCOMPARE((at(8.0) - part.preRollFrames) % 1024, 0);
        // The part's own music from its frame 0.
        QVERIFY(std::any_of(part.events.begin(), part.events.end(), [](const MidiEvent &e) {
            return e.status == 0x90 && e.data1 == 64 && e.frame == at(9.0) - at(8.0);
        }));
        QCOMPARE(part.lengthFrames(), whole.lengthFrames() - at(8.0));
        // The mode the reset chose is the part's too.
        QCOMPARE(whole.detectedMode, MidiMode::Gs);
        QCOMPARE(part.detectedMode, MidiMode::Gs);
    }

    // At --to every note and pedal is let go, and the part ends there.
    void end()
    {
        const MidiSequence whole = parseMidi(stateMidi());
        const MidiSequence part = musicRange(whole, at(8.0), at(10.0));
        QCOMPARE(part.endOfTrackFrame, at(2.0));
        QCOMPARE(part.lastEventFrame(), at(2.0));
        std::vector<MidiEvent> last;
        for (const MidiEvent &event : part.events) {
            QVERIFY(event.frame <= at(2.0));
            if (event.frame == at(2.0))
                last.push_back(event);
        }
        QVERIFY(sends(last, 0x80, 60));
        QVERIFY(sends(last, 0x80, 64));
        QVERIFY(sends(last, 0xB0, 64, 0));
    }

    void refused_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("from past the end") << 30.0 << 0.0;
        QTest::newRow("to before from") << 5.0 << 4.0;
        QTest::newRow("to at from") << 5.0 << 5.0;
    }

    void refused()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        auto whole = std::make_shared<const MidiSequence>(parseMidi(stateMidi()));
        MusicSpan span;
        span.fromSeconds = from;
        span.toSeconds = to;
        try {
            playedMusic(whole, span, "song.mid");
            QFAIL("a part that cannot be played was played");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(QLatin1String("song.mid")), qPrintable(error.message()));
        }
    }

    // A part with nothing in it but what sounds on from before is played.
    void emptyPart()
    {
        const MidiSequence whole = parseMidi(stateMidi());
        const MidiSequence part = musicRange(whole, at(7.0), at(8.5));
        QCOMPARE(part.lengthFrames(), at(1.5));
        QVERIFY(sends(part.events, 0x80, 60));  // held from 6.5 s, let go at the end
    }

    // The whole piece at its own tempo is the sequence itself.
    void wholeIsUntouched()
    {
        auto whole = std::make_shared<const MidiSequence>(parseMidi(stateMidi()));
        QCOMPARE(playedMusic(whole, MusicSpan(), "song.mid").get(), whole.get());
    }

    void tempo_data()
    {
        QTest::addColumn<int>("percent");
        QTest::newRow("half") << 50;
        QTest::newRow("three quarters") << 75;
        QTest::newRow("double") << 200;
    }

    void tempo()
    {
        QFETCH(int, percent);
        const MidiSequence whole = parseMidi(loopMidi(LoopMarks::Controllers116And117));
        const MidiSequence scaled = atTempo(whole, percent);
        QCOMPARE(scaled.events.size(), whole.events.size());
        for (size_t i = 0; i < whole.events.size(); ++i) {
            QVERIFY(std::llabs(scaled.events[i].frame - whole.events[i].frame * 100 / percent) <= 1);
            QCOMPARE(scaled.events[i].data1, whole.events[i].data1);
        }
        QVERIFY(std::llabs(scaled.loopStart() - whole.loopStart() * 100 / percent) <= 1);
        QVERIFY(std::llabs(scaled.loopEnd() - whole.loopEnd() * 100 / percent) <= 1);
        QVERIFY(std::llabs(scaled.lengthFrames() - whole.lengthFrames() * 100 / percent) <= 1);
    }

    void loops_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("kept");
        // The fixture's loop is 0.5 s to 1.5 s.
        QTest::newRow("wholly inside") << 0.25 << 0.0 << true;
        QTest::newRow("start cut off") << 0.75 << 0.0 << false;
        QTest::newRow("end cut off") << 0.0 << 1.0 << false;
    }

    void loops()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, kept);
        const MidiSequence whole = parseMidi(loopMidi(LoopMarks::Controllers116And117));
        const MidiSequence part = musicRange(whole, at(from), to > 0 ? at(to) : -1);
        QCOMPARE(part.hasLoop(), kept);
        QCOMPARE(part.loopOutsideRange, !kept);
        if (kept) {
            QCOMPARE(part.loopStart(), whole.loopStart() - at(from));
            QCOMPARE(part.loopEnd(), whole.loopEnd() - at(from));
        }
    }

    void clips_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("every");
        QTest::addColumn<double>("music");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one after the other, the last shorter")
            << 10.0 << 0.0 << 25.0 << QStringList{"s (0:00-0:10).wav", "s (0:10-0:20).wav", "s (0:20-0:25).wav"};
        QTest::newRow("exactly") << 10.0 << 0.0 << 20.0 << QStringList{"s (0:00-0:10).wav", "s (0:10-0:20).wav"};
        QTest::newRow("overlapping") << 10.0 << 5.0 << 18.0
                                     << QStringList{"s (0:00-0:10).wav", "s (0:05-0:15).wav", "s (0:10-0:18).wav",
                                                    "s (0:15-0:18).wav"};
        QTest::newRow("shorter than a clip") << 30.0 << 0.0 << 4.5 << QStringList{"s (0:00-0:04.5).wav"};
    }

    void clips()
    {
        QFETCH(double, length);
        QFETCH(double, every);
        QFETCH(double, music);
        QFETCH(QStringList, names);
        MusicSpan span;
        span.clipSeconds = length;
        span.clipEverySeconds = every;
        QStringList made;
        const std::vector<MusicSpan> clips = planClips(span, music);
        for (const MusicSpan &clip : clips) {
            made << QString::fromUtf8(clipPath("s.wav", clip, music));
            QCOMPARE(clip.clipSeconds, 0.0);
        }
        QCOMPARE(made, names);
        // The last plays to the music's end.
        QCOMPARE(clips.back().toSeconds, 0.0);
    }
};

QTEST_GUILESS_MAIN(MusicRangeTest)
#include "tst_musicrange.moc"
