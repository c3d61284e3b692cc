// What a user of the command line reads, in English and in Japanese: each
// message as one whole line of the standard error (an error with the
// program's name in front), a file judged by what it holds, counts that
// read right for one, the standard input named as such, a soundfont's
// damage in the program's words with nothing of GLib's; and what the report
// says of a file's peak.
#include "support/DlsWriter.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"
#include "synth/Synthesizer.h"

#include <QtTest>
#include <cmath>
#include <sys/resource.h>

using namespace sorvane;

namespace {

enum class Language { English, Japanese };

using Files = QMap<QString, QByteArray>;    // name in the folder -> bytes

struct Run
{
    int exitStatus = -1;
    QString err;
};

// The program in a folder of its own, in the language asked, its
// standard input the bytes given (none when null), at most openFiles files
// open (0: as it is).
struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;

    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const Files &files) const
    {
        for (auto file = files.begin(); file != files.end(); ++file)
            writeFixture(path(file.key()), file.value());
    }

    Run run(const QStringList &arguments, Language language, const QByteArray &input = QByteArray(),
            int openFiles = 0) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), language == Language::English ? QStringLiteral("C.UTF-8")
                                                                                 : QStringLiteral("ja_JP.UTF-8"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        if (openFiles > 0)
            process.setChildProcessModifier([openFiles] {
                struct rlimit files{};
                ::getrlimit(RLIMIT_NOFILE, &files);
                files.rlim_cur = rlim_t(openFiles);
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        process.start(QStringLiteral(SORVANE_CONVERT), arguments);
        if (!input.isNull()) {
            process.write(input);
            process.closeWriteChannel();
        }
        Run run;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitStatus = process.exitCode();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QList<QJsonObject> report(const QString &name) const
    {
        QList<QJsonObject> lines;
        for (const QByteArray &line : fileBytes(path(name)).split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        return lines;
    }
};

QByteArray littleEndian32(quint32 v)
{
    const char bytes[] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(bytes, 4);
}

// A RIFF chunk, padded to an even length.
QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    return id + littleEndian32(quint32(body.size())) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray songMidi()
{
    return singleNoteMidi(60, 0.3);
}

// The song in a RIFF MIDI file ("RIFF", size, "RMID", its "data" chunk).
QByteArray rmidOf(const QByteArray &smf)
{
    QByteArray data = chunk("data", smf);
    return "RIFF" + littleEndian32(quint32(4 + data.size())) + "RMID" + data;
}

// One track that says it is longer than the file: one track, cut short.
QByteArray cutTrackMidi()
{
    QByteArray midi = songMidi();
    const qsizetype track = midi.indexOf("MTrk");
    midi[track + 7] = char(uchar(midi[track + 7]) + 40);
    return midi;
}

// Nine distortion guitars hammering a chord: well past full scale.
QByteArray clippingMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 9; ++channel) {
        writer.program(track, 0, channel, 30);
        for (int note : {36, 40, 43, 48})
            writer.noteOn(track, 0, channel, note, 127);
    }
    writer.noteOff(track, ticksFor(0.6), 0, 36);
    return writer.bytes();
}

// A note at volume 0: the synthesiser leaves only its rounding (about
// -120 dBFS) in the floats it renders.
QByteArray mutedMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.raw(track, 0, QByteArray("\xB0\x07\x00", 3));
    writer.noteOn(track, 0, 0, 60, 100);
    writer.noteOff(track, ticksFor(0.4), 0, 60);
    return writer.bytes();
}

// A SoundFont whole in its RIFF structure, with nothing in its preset
// list that FluidSynth can read: refused by FluidSynth's loader, and then
// by the DLS loader, which GLib hears of.
QByteArray hollowSoundFont()
{
    const QByteArray info = chunk("LIST", "INFO" + chunk("ifil", QByteArray("\x02\x00\x01\x00", 4)) + chunk("INAM", QByteArray("x\0", 2)));
    const QByteArray sdta = chunk("LIST", "sdta" + chunk("smpl", QByteArray(64, '\0')));
    const QByteArray pdta = chunk("LIST", "pdta" + chunk("phdr", QByteArray(38, '\0')));
    return chunk("RIFF", "sfbk" + info + sdta + pdta);
}

// The tiny DLS with its list of instruments said to run past the file's end.
QByteArray damagedDls()
{
    QByteArray dls = tinyDls();
    const qsizetype lins = dls.indexOf("lins") - 8;
    dls.replace(lins + 4, 4, littleEndian32(quint32(dls.size())));
    return dls;
}

QByteArray defaultSoundFontStart(int bytes)
{
    QFile font(QFile::decodeName(Synthesizer::defaultSoundFont()));
    return font.open(QIODevice::ReadOnly) ? font.read(bytes) : QByteArray();
}

qint64 defaultSoundFontSize()
{
    return QFileInfo(QFile::decodeName(Synthesizer::defaultSoundFont())).size();
}

// What is printed only by a library: GLib's "** (process:1): CRITICAL **"
// and the like, libinstpatch's function names.
bool hasLibraryWords(const QString &err)
{
    return err.contains(QLatin1String("**")) || err.contains(QLatin1String("CRITICAL"))
           || err.contains(QLatin1String("ipatch")) || err.contains(QLatin1String("fluidsynth:"));
}

bool hasJapanese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF; });
}

// One whole line of said: the text as it stands, or with each # a number
// (of samples, decibels, bytes) that the case does not fix.
QRegularExpression lineOf(const QString &said)
{
    QString pattern = QRegularExpression::escape(said);
    pattern.replace(QStringLiteral("\\#"), QStringLiteral("-?[0-9]+(?:\\.[0-9]+)?"));
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"), QRegularExpression::MultilineOption);
}

} // namespace

Q_DECLARE_METATYPE(Language)

class UserMessagesTest : public QObject
{
    Q_OBJECT

    // A case in both languages.
    static void addCase(const char *name, const QStringList &arguments, const Files &files, const QByteArray &input,
                        int exitStatus, const QString &english, const QString &japanese, const QString &made = QString(),
                        int openFiles = 0)
    {
        QTest::addRow("%s, English", name) << arguments << files << input << openFiles << exitStatus << Language::English
                                           << english << made;
        QTest::addRow("%s, Japanese", name) << arguments << files << input << openFiles << exitStatus
                                            << Language::Japanese << japanese << made;
    }

    // The standard input, never the temporary that stands in for it.
    static void standardInputCases()
    {
        addCase("empty standard input", {"-o", "x.wav", "-"}, {}, "", 1,
                "sorvane-convert: standard input is empty (no MIDI file came through it)",
                "sorvane-convert: 標準入力が空です (MIDI ファイルが送られてきませんでした)");
        addCase("text on standard input", {"-o", "x.wav", "-"}, {}, "hello\n", 1,
                "sorvane-convert: cannot play file standard input: not a MIDI file",
                "sorvane-convert: ファイル 標準入力 を再生できません: MIDI ファイルではありません");
    }

    // A MIDI file is judged by what it holds, whatever its name.
    static void midiContentCases()
    {
        addCase("MIDI named .smf", {"-q", "song.smf"}, {{"song.smf", songMidi()}}, {}, 0, "", "", "song.wav");
        addCase("MIDI without an extension", {"-q", "-o", "out.wav", "song"}, {{"song", songMidi()}}, {}, 0, "", "",
                "out.wav");
        addCase("RIFF MIDI named .dat", {"-q", "song.dat"}, {{"song.dat", rmidOf(songMidi())}}, {}, 0, "", "",
                "song.wav");
        addCase("text named .mid", {"notes.mid"}, {{"notes.mid", "hello\n"}}, {}, 1,
                "sorvane-convert: cannot play file notes.mid: not a MIDI file",
                "sorvane-convert: ファイル notes.mid を再生できません: MIDI ファイルではありません");
        addCase("a WAV file named .rmi", {"sound.rmi"}, {{"sound.rmi", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)}},
                {}, 1, "sorvane-convert: cannot play file sound.rmi: not a MIDI file",
                "sorvane-convert: ファイル sound.rmi を再生できません: MIDI ファイルではありません");
    }

    // An output's extension chooses its format: the known ones are named.
    static void outputNameCases()
    {
        const Files song{{"song.mid", songMidi()}};
        const QString formats = QStringLiteral(".wav, .flac, .ogg, .opus, .mp3");
        const QString formatsJa = QStringLiteral(".wav、.flac、.ogg、.opus、.mp3");
        addCase("unknown output extension", {"-o", "x.oga", "song.mid"}, song, {}, 1,
                "sorvane-convert: file x.oga: no format is made with the extension .oga (the formats made: " + formats + ")",
                "sorvane-convert: ファイル x.oga の拡張子 .oga の形式は作れません (作れるのは " + formatsJa + ")");
        addCase("output without an extension", {"-o", "x", "song.mid"}, song, {}, 1,
                "sorvane-convert: file x has no extension, so its format cannot be chosen (the formats made: " + formats + ")",
                "sorvane-convert: ファイル x には拡張子がないため、形式を選べません (作れるのは " + formatsJa + ")");
        addCase("output already there", {"song.mid"}, {{"song.mid", songMidi()}, {"song.wav", "mine"}}, {}, 1,
                "sorvane-convert: song.wav exists and is not replaced (give -f to replace it)",
                "sorvane-convert: song.wav は既にあるため置き換えません (置き換えるには -f を指定してください)");
    }

    // Counts of one.
    static void countCases()
    {
        const Files song{{"song.mid", songMidi()}};
        addCase("one file at once", {"-j", "5", "song.mid"}, song, {}, 0,
                "-j 5 is too many: converting up to 1 file at once (what the limit of 24 open files holds)",
                "-j 5 は多すぎるため、同時に 1 個まで変換します (開けるファイルの数の上限 24 に収まる数まで)", "song.wav", 24);
        addCase("one track, cut short", {"cut.mid"}, {{"cut.mid", cutTrackMidi()}}, {}, 0,
                "file cut.mid is damaged (of 1 track, 1 cut short): it is played as far as it could be read, "
                "and notes still sounding stop there",
                "ファイル cut.mid は壊れています (トラック 1 個のうち 1 個が途中で切れています)。"
                "読めたところまで再生し、鳴り続ける音はそこで止めます",
                "cut.wav");
    }

    // Past full scale: clipped in an integer file, kept in one of floats.
    static void fullScaleCases()
    {
        addCase("clipped in 16 bits", {"loud.mid"}, {{"loud.mid", clippingMidi()}}, {}, 0,
                "loud.wav has # samples beyond full scale, clipped (peak # dBFS; normalizing the volume, --normalize, "
                "prevents it)",
                "loud.wav の # 個のサンプルが最大音量を超えて割れています (ピーク # dBFS; 音量をそろえる、--normalize で防げます)",
                "loud.wav");
        addCase("clipped, into standard output", {"-o", "-", "loud.mid"}, {{"loud.mid", clippingMidi()}}, {}, 0,
                "standard output has # samples beyond full scale, clipped (peak # dBFS; normalizing the volume, "
                "--normalize, prevents it)",
                "標準出力 の # 個のサンプルが最大音量を超えて割れています (ピーク # dBFS; 音量をそろえる、--normalize で防げます)");
        addCase("over full scale in floats", {"--bits", "32", "loud.mid"}, {{"loud.mid", clippingMidi()}}, {}, 0,
                "loud.wav has # samples over full scale (peak # dBFS): the file keeps them, but a player will clip them "
                "(normalizing the volume, --normalize, prevents it)",
                "loud.wav の # 個のサンプルが最大音量を超えています (ピーク # dBFS)。ファイルにはそのまま入っていますが、"
                "再生すると割れます (音量をそろえる、--normalize で防げます)",
                "loud.wav");
    }

    // A soundfont's damage, in the program's words and nothing of GLib's.
    static void soundFontCases()
    {
        addCase("truncated SoundFont", {"--soundfont", "cut.sf2", "song.mid"},
                {{"song.mid", songMidi()}, {"cut.sf2", defaultSoundFontStart(5000)}}, {}, 1,
                QStringLiteral("sorvane-convert: cannot load soundfont cut.sf2 (truncated SoundFont: only 5000 of its %1 "
                               "bytes are there)").arg(defaultSoundFontSize()),
                QStringLiteral("sorvane-convert: サウンドフォント cut.sf2 を読み込めません (SoundFont が途中で切れています: "
                               "%1 バイトのうち 5000 バイトしかありません)").arg(defaultSoundFontSize()));
        addCase("SoundFont that FluidSynth refuses", {"--soundfont", "hollow.sf2", "song.mid"},
                {{"song.mid", songMidi()}, {"hollow.sf2", hollowSoundFont()}}, {}, 1,
                "sorvane-convert: cannot load soundfont hollow.sf2 (FluidSynth refused to load it: EOF while attempting "
                "to read # bytes)",
                "sorvane-convert: サウンドフォント hollow.sf2 を読み込めません (FluidSynth が読み込みを拒みました: EOF while "
                "attempting to read # bytes)");
        addCase("damaged DLS", {"--soundfont", "bad.dls", "song.mid"}, {{"song.mid", songMidi()}, {"bad.dls", damagedDls()}},
                {}, 1, "sorvane-convert: cannot load soundfont bad.dls (damaged DLS file: its chunk 'lins' runs past the end of 'RIFF')",
                "sorvane-convert: サウンドフォント bad.dls を読み込めません (壊れた DLS ファイルです: チャンク「lins」が「RIFF」からはみ出しています)");
        addCase("truncated DLS", {"--soundfont", "cut.dls", "song.mid"}, {{"song.mid", songMidi()}, {"cut.dls", tinyDls().left(2000)}},
                {}, 1,
                QStringLiteral("sorvane-convert: cannot load soundfont cut.dls (truncated DLS file: only 2000 of its %1 bytes "
                               "are there)").arg(tinyDls().size()),
                QStringLiteral("sorvane-convert: サウンドフォント cut.dls を読み込めません (DLS ファイルが途中で切れています: "
                               "%1 バイトのうち 2000 バイトしかありません)").arg(tinyDls().size()));
    }

private slots:
    // Each message as the user reads it; "" when nothing is said at all.
    void saysEachMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QByteArray>("input");          // the standard input; null: none
        QTest::addColumn<int>("openFiles");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("made");              // a file that must be there after; empty: none

        standardInputCases();
        midiContentCases();
        outputNameCases();
        countCases();
        fullScaleCases();
        soundFontCases();
    }

    void saysEachMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Files, files);
        QFETCH(QByteArray, input);
        QFETCH(int, openFiles);
        QFETCH(int, exitStatus);
        QFETCH(Language, language);
        QFETCH(QString, said);
        QFETCH(QString, made);
        Rig rig;
        rig.write(files);
        const Run run = rig.run(arguments, language, input, openFiles);
        QCOMPARE(run.exitStatus, exitStatus);
        if (said.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(lineOf(said).match(run.err).hasMatch(), qPrintable(run.err));
        QVERIFY2(!hasLibraryWords(run.err), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("sorvane-convert-std")), qPrintable(run.err));
        // Nothing here concerns a device; nothing is left untranslated.
        QVERIFY2(!run.err.contains(QLatin1String("device")) && !run.err.contains(QStringLiteral("デバイス")),
                 qPrintable(run.err));
        if (language == Language::English)
            QVERIFY2(!hasJapanese(run.err), qPrintable(run.err));
        if (!made.isEmpty())
            QVERIFY2(QFileInfo(rig.path(made)).size() > 44, qPrintable(made));
    }

    // The report says of the standard input what the terminal does.
    void reportNamesTheStandardInput_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("error");
        QTest::newRow("English") << Language::English << "standard input is empty (no MIDI file came through it)";
        QTest::newRow("Japanese") << Language::Japanese << "標準入力が空です (MIDI ファイルが送られてきませんでした)";
    }

    void reportNamesTheStandardInput()
    {
        QFETCH(Language, language);
        QFETCH(QString, error);
        Rig rig;
        const Run run = rig.run({"--report", "report.jsonl", "-o", "x.wav", "-"}, language, "");
        QCOMPARE(run.exitStatus, 1);
        const QList<QJsonObject> report = rig.report("report.jsonl");
        QCOMPARE(report.size(), 1);
        QCOMPARE(report[0].value("input").toString(), QStringLiteral("-"));
        QCOMPARE(report[0].value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(report[0].value("error").toString(), error);
        QCOMPARE(run.err, QStringLiteral("sorvane-convert: ") + error + QLatin1Char('\n'));
    }

    // The peak of a file whose samples are all zero is no number (null), as
    // is its loudness; a file that holds any sound has its peak as written.
    // Past full scale, an integer file has its samples clipped, a file of
    // floats keeps them, and the report tells which.
    void reportsThePeakAsWritten_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("zeros");             // every sample of the file is zero
        QTest::addColumn<QString>("warning");        // the kind past full scale; empty: none
        QTest::newRow("a rest, 16 bits") << silentMidi() << QStringList() << true << "";
        QTest::newRow("a rest, 24-bit FLAC") << silentMidi() << QStringList{"--bits", "24", "--format", "flac"} << true << "";
        QTest::newRow("a note at volume 0, 16 bits") << mutedMidi() << QStringList() << true << "";
        QTest::newRow("a note at volume 0, in real time") << mutedMidi() << QStringList{"--real-time"} << true << "";
        QTest::newRow("a rest, floats") << silentMidi() << QStringList{"--bits", "32"} << false << "";
        QTest::newRow("past full scale, 16 bits") << clippingMidi() << QStringList() << false << "clipped";
        QTest::newRow("past full scale, floats") << clippingMidi() << QStringList{"--bits", "32"} << false
                                                 << "over-full-scale";
        QTest::newRow("past full scale, floats, in real time") << clippingMidi() << QStringList{"--bits", "32", "--real-time"}
                                                               << false << "over-full-scale";
    }

    void reportsThePeakAsWritten()
    {
        QFETCH(QByteArray, midi);
        QFETCH(QStringList, options);
        QFETCH(bool, zeros);
        QFETCH(QString, warning);
        if (options.contains("--real-time"))
            REQUIRE_PRIVATE_SOUND_SERVER();
        Rig rig;
        rig.write({{"in.mid", midi}});
        const QString output = options.contains("flac") ? QStringLiteral("in.flac") : QStringLiteral("in.wav");
        const Run run = rig.run(options + QStringList{"-q", "--report", "r.jsonl", "in.mid"}, Language::English);
        QCOMPARE(run.exitStatus, 0);
        const QList<QJsonObject> report = rig.report("r.jsonl");
        QCOMPARE(report.size(), 1);
        const QJsonObject entry = report[0];

        const FloatSound sound = readFloats(rig.path(output));
        QVERIFY(sound.frames > 0);
        float peak = 0;
        for (float sample : sound.samples)
            peak = std::max(peak, std::fabs(sample));
        QCOMPARE(peak == 0, zeros);
        if (zeros) {
            QVERIFY2(entry.value("peak_dbfs").isNull(), qPrintable(QJsonDocument(entry).toJson()));
            QVERIFY(entry.value("loudness_lufs").isNull());
        } else {
            const double peakDb = 20 * std::log10(double(peak));
            QVERIFY2(std::fabs(entry.value("peak_dbfs").toDouble(1000) - peakDb) < 0.01,
                     qPrintable(QStringLiteral("report %1, file %2").arg(entry.value("peak_dbfs").toDouble()).arg(peakDb)));
        }

        QStringList kinds;
        for (const QJsonValue &said : entry.value("warnings").toArray())
            kinds << said.toObject().value("kind").toString();
        const qint64 clipped = entry.value("clipped_samples").toInteger(-1);
        const qint64 kept = entry.value("over_full_scale_samples").toInteger(-1);
        if (warning.isEmpty()) {
            QVERIFY2(!kinds.contains("clipped") && !kinds.contains("over-full-scale"), qPrintable(kinds.join(' ')));
            QCOMPARE(clipped + kept, 0);
        } else {
            QVERIFY2(kinds.contains(warning), qPrintable(kinds.join(' ')));
            // The other kind is not said, and its count is none.
            QCOMPARE(kinds.contains(warning == "clipped" ? "over-full-scale" : "clipped"), false);
            QVERIFY((warning == "clipped" ? clipped : kept) > 0);
            QCOMPARE(warning == "clipped" ? kept : clipped, 0);
            // Floats keep what passes full scale; 16 bits hold it at full scale.
            QCOMPARE(peak > 1.0f, warning == "over-full-scale");
        }
    }
};

QTEST_GUILESS_MAIN(UserMessagesTest)
#include "tst_usermessages.moc"
