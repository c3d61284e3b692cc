/*
 * Walks the rows of settingRows() and derives from each row's kind, range and choices what the
 * parser, the help text, the dialog, the store and the documentation must show. The predicates
 * pick the rows a test is about, and takenValues() and refusedValues() turn a row into arguments
 * for errorOf(). A new row is therefore tested by these loops without a change here, while the
 * tables of written-out cases have to be extended by hand. The store tests share the application's
 * default QSettings, which is emptied after each test. A failed check leaves its test function at
 * once, so the rows after it are not looked at in that run.
 */
#include "cli/CommandLine.h"
#include "core/SettingsTable.h"
#include "core/StoredSettings.h"
#include "ui/ChannelLine.h"
#include "ui/SettingsDialog.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

// Every place that speaks of a setting agrees with its row of the settings
// table: the command line takes what the row takes, --help shows it within
// 80 columns, the dialog's control has its range and choices, and the
// manual pages and the bash completion name it.

namespace {

// The path is relative to the source tree. A file that can't be opened gives an empty string,
// which the test using the text has to check for.
QString sourceFile(const char *path)
{
    QFile file(QStringLiteral(SORVANE_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The locale is set for a separate process, because a change in this one would not show what the
// program prints when started that way. LC_ALL is set as well as LANG since it overrides the other
// locale variables a developer may have set. Only standard output is returned, so it is empty if
// the program does not start or prints its help elsewhere.
QString helpIn(const QString &locale)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("LC_ALL"), locale);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SORVANE_CONVERT), {QStringLiteral("--help")});
    program.waitForFinished(60000);
    return QString::fromUtf8(program.readAllStandardOutput());
}

// Counts terminal columns, not characters: East Asian wide characters fill two. A line of 30 Latin
// letters and 26 kanji is 56 characters long but 82 columns wide, and so too wide for the help.
int columns(const QString &line)
{
    int width = 0;
    // This goes by UTF-16 units. Surrogates lie outside the wide ranges, so a pair counts 1 + 1 =
    // 2 columns.
    for (QChar c : line)
        width += (c.unicode() >= 0x1100 && (c.unicode() <= 0x115F || (c.unicode() >= 0x2E80 && c.unicode() <= 0xA4CF)
                                            || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
                                            || (c.unicode() >= 0xF900 && c.unicode() <= 0xFAFF)
                                            || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFF60)))
                     ? 2
                     : 1;
    return width;
}

// The pointers lead into the table itself and keep its order. They are valid only as long as the
// container settingRows() gives.
std::vector<const SettingRow *> rowsWith(bool (*has)(const SettingRow &))
{
    std::vector<const SettingRow *> rows;
    for (const SettingRow &row : settingRows())
        if (has(row))
            rows.push_back(&row);
    return rows;
}

bool hasOption(const SettingRow &row) { return !row.option.isEmpty(); }
bool hasControl(const SettingRow &row) { return !row.control.isEmpty() && row.kind != SettingKind::Files; }
bool hasKey(const SettingRow &row) { return !row.key.isEmpty() && row.kind != SettingKind::Files; }

// Empty means the arguments raised no usage error, which is how the callers tell taken from
// refused. The parser works on bytes, hence the conversion to UTF-8.
QString errorOf(const QStringList &arguments)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << argument.toUtf8();
    const ParsedCommandLine parsed = parseCommandLine(bytes);
    const auto *error = std::get_if<UsageError>(&parsed);
    return error ? error->reason : QString();
}

// The values a row takes at its edges, and the ones just past them.
QStringList takenValues(const SettingRow &row)
{
    // The upper-case form is among the taken ones, so choices must be read without regard to case.
    if (row.kind == SettingKind::Choice) {
        QStringList words;
        for (const SettingChoice &choice : row.choices)
            words << choice.word << choice.word.toUpper();
        return words;
    }
    const QString lowest = QString::number(row.minimum);
    const QString highest = QString::number(row.maximum);
    if (row.kind == SettingKind::Channels)
        return {QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("1,16"), QStringLiteral("2, 10")};
    // With a range of -24 to 24 this gives "1=-24", "16=24" and "1=-24,16=24": both ends of the
    // range on the first and last channel, alone and as a list.
    if (row.kind == SettingKind::ChannelValues)
        return {QStringLiteral("1=") + lowest, QStringLiteral("16=") + highest,
                QStringLiteral("1=%1,16=%2").arg(lowest, highest)};
    return {lowest, highest};
}

QStringList refusedValues(const SettingRow &row)
{
    // The row must have at least one choice, as front() on an empty list is undefined.
    if (row.kind == SettingKind::Choice)
        return {QStringLiteral("x") + row.choices.front().word};
    if (row.kind == SettingKind::Channels)
        return {QStringLiteral("0"), QStringLiteral("17"), QStringLiteral("1,x"), QStringLiteral("many"),
                QStringLiteral("1,,2"), QStringLiteral("1,"), QStringLiteral(",")};
    // The step past the edge has to keep the form the row takes, so that the range is what refuses
    // it. A whole-number row from 1 to 8 is tried with 0 and 9, a row with decimals from 0 to 1
    // with -0.5 and 1.5.
    const double step = row.kind == SettingKind::Whole || row.decimals == 0 ? 1 : 0.5;
    const QString below = QString::number(row.minimum - step);
    const QString above = QString::number(row.maximum + step);
    // Besides values out of range these are a channel past 16 with a good value, a channel without
    // a value, and an empty entry in the list. NaN needs its own cases because each ordered
    // comparison with it is false, so a test for "below or above" alone would let it through.
    if (row.kind == SettingKind::ChannelValues)
        return {QStringLiteral("1=") + below, QStringLiteral("16=") + above, QStringLiteral("17=") + QString::number(row.maximum),
                QStringLiteral("1"), QStringLiteral("1=many"), QStringLiteral("1=nan"), QStringLiteral("1=-nan"),
                QStringLiteral("1=inf"), QStringLiteral("1=0,,2=0")};
    return {below, above, QStringLiteral("many")};
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class SettingsTableTest : public QObject
{
    Q_OBJECT

private slots:
    // QSettings finds its storage by the application name, so a name of its own keeps the test
    // from clearing or overwriting a user's settings.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane-settingstable")); }
    void cleanup() { QSettings().clear(); }

    void commandLineTakesWhatTheRowTakes()
    {
        for (const SettingRow *row : rowsWith(hasOption)) {
            // Neither kind has a range or a word list to derive values from.
            if (row->kind == SettingKind::Switch || row->kind == SettingKind::Files)
                continue;
            // The quality is a lossy format's, --every the clips'.
            const QStringList format = row->option == QLatin1String("quality")
                                           ? QStringList{QStringLiteral("--format"), QStringLiteral("ogg")}
                                       : row->option == QLatin1String("every")
                                           ? QStringList{QStringLiteral("--clips"), QStringLiteral("10")}
                                           : QStringList{};
            for (const QString &value : takenValues(*row))
                QVERIFY2(errorOf(format + QStringList{QStringLiteral("--") + row->option, value, QStringLiteral("a.mid")}).isEmpty(),
                         qPrintable(row->option + QLatin1Char(' ') + value));
            // A refusal names what the option takes.
            for (const QString &value : refusedValues(*row)) {
                // The companion options are not given here, so for --quality and --every the
                // refusal must speak of the value's range rather than of the missing format or
                // clips.
                const QString error = errorOf({QStringLiteral("--") + row->option, value, QStringLiteral("a.mid")});
                QVERIFY2(error.contains(row->rangeText()), qPrintable(row->option + QLatin1Char(' ') + value + QLatin1String(": ") + error));
            }
        }
    }

    // The expected texts also fix how repeats and order are handled. Repeated --mute adds up and
    // is shown sorted, so "10,2" and then "3" gives "2,3,10". Repeated --gain replaces only the
    // channels it names, so channel 1 goes from -6 to 2. Times are shown in seconds: "1:30.5" is
    // 60 + 30.5 = 90.5, and "0:02:05" is 2 * 60 + 5 = 125.
    void commandLineSetsTheRowsField()
    {
        // Each option lands in the field its row reads back.
        const struct { QStringList arguments; QString option; QString expected; } cases[] = {
            {{"--polyphony", "64"}, "polyphony", "64"},
            {{"--mode", "XG"}, "mode", "xg"},
            {{"--reverb", "0.25"}, "reverb", "0.25"},
            {{"--loops", "3"}, "loops", "3"},
            {{"--tail", "1.5"}, "tail", "1.5"},
            {{"--loudness", "-20"}, "loudness", "-20"},
            {{"--rate", "48000"}, "rate", "48000"},
            {{"--mute", "10,2", "--mute", "3"}, "mute", "2,3,10"},
            {{"--solo", "1"}, "solo", "1"},
            {{"--gain", "1=-6,16=3.5"}, "gain", "1=-6,16=3.5"},
            {{"--gain", "1=-6", "--gain", "1=2,2=1"}, "gain", "1=2,2=1"},
            {{"--program", "10=25,1=0"}, "program", "1=0,10=25"},
            {{"--drum-kit", "40"}, "drum-kit", "40"},
            {{"--transpose", "-12"}, "transpose", "-12"},
            {{"--from", "1:30.5"}, "from", "90.5"},
            {{"--to", "0:02:05"}, "to", "125"},
            {{"--tempo", "50"}, "tempo", "50"},
            {{"--clips", "10", "--every", "2.5"}, "every", "2.5"},
        };
        for (const auto &each : cases) {
            QList<QByteArray> bytes;
            for (const QString &argument : each.arguments + QStringList{QStringLiteral("a.mid")})
                bytes << argument.toUtf8();
            // The options pointer below leads into this variant, so it must stay alive until the
            // comparison is done.
            const ParsedCommandLine parsed = parseCommandLine(bytes);
            const auto *options = std::get_if<ConvertOptions>(&parsed);
            QVERIFY(options);
            const SettingRow *row = settingOfOption(each.option);
            QCOMPARE(row->shownValue(row->get(options->sound)), each.expected);
        }
    }

    void helpShowsEveryOptionWithinEightyColumns_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("C.UTF-8");
        QTest::newRow("Japanese") << QStringLiteral("ja_JP.UTF-8");
    }

    void helpShowsEveryOptionWithinEightyColumns()
    {
        QFETCH(QString, locale);
        const QString help = helpIn(locale);
        QVERIFY(!help.isEmpty());
        for (const QString &line : help.split(QLatin1Char('\n')))
            QVERIFY2(columns(line) <= 80, qPrintable(line));
        for (const SettingRow *row : rowsWith(hasOption)) {
            const QString shown = QStringLiteral("--") + row->option + (row->valueText().isEmpty() ? QString() : QLatin1Char(' ') + row->valueText());
            // An option is followed by a blank when its description is on the same line, or by a
            // line end when the description starts below. Asking for one of the two keeps a longer
            // option with the same beginning from passing for this one.
            QVERIFY2(help.contains(QStringLiteral("  ") + shown + QLatin1Char(' ')) || help.contains(shown + QLatin1Char('\n')),
                     qPrintable(shown));
        }
    }

    void dialogControlsFollowTheTable()
    {
        SettingsDialog dialog(SoundFontCatalog{});
        for (const SettingRow *row : rowsWith(hasControl)) {
            // The row's control is the widget's object name, so renaming a widget in the dialog
            // breaks this lookup.
            QWidget *control = dialog.findChild<QWidget *>(row->control);
            QVERIFY2(control, qPrintable(row->control));
            // A number below the range is none (the file's own kit).
            const double lowest = row->noneBelowRange() ? *row->unset : row->minimum;
            if (auto *line = qobject_cast<ChannelLine *>(control)) {
                for (int channel = 0; channel < ChannelLine::channels; ++channel) {
                    QWidget *cell = line->cell(channel);
                    if (row->kind == SettingKind::Channels) {
                        QVERIFY2(qobject_cast<QCheckBox *>(cell), qPrintable(row->control));
                    } else if (auto *box = qobject_cast<QAbstractSpinBox *>(cell)) {
                        // QAbstractSpinBox has no minimum() of its own. Reading the Qt property
                        // covers whole and decimal boxes with one branch.
                        QCOMPARE(box->property("minimum").toDouble(), row->kind == SettingKind::ChannelValues ? lowest : row->minimum);
                        QCOMPARE(box->property("maximum").toDouble(), row->maximum);
                    } else {
                        QFAIL(qPrintable(row->control));
                    }
                }
            } else if (auto *box = qobject_cast<QSpinBox *>(control)) {
                QVERIFY2(box->minimum() == int(lowest), qPrintable(row->control));
                QCOMPARE(box->maximum(), int(row->maximum));
            } else if (auto *box = qobject_cast<QDoubleSpinBox *>(control)) {
                // A decimal box may begin above the row's minimum but not below it, while its
                // upper end has to match exactly.
                QVERIFY(box->minimum() >= row->minimum);
                QCOMPARE(box->maximum(), row->maximum);
            } else if (auto *list = qobject_cast<QComboBox *>(control); list && row->kind == SettingKind::Choice) {
                QStringList words, listed;
                for (const SettingChoice &choice : row->choices)
                    words << choice.word;
                for (int i = 0; i < list->count(); ++i)
                    listed << list->itemData(i).toString();
                // The item data is compared, not the visible text, so translated labels don't
                // matter. The words must come in the table's order.
                QCOMPARE(listed, words);
            } else {
                // What is left must be a check box for a switch and a combo box for any other
                // kind. Such a combo box's entries are not compared with the row.
                QVERIFY2(row->kind == SettingKind::Switch ? qobject_cast<QCheckBox *>(control) != nullptr
                                                          : qobject_cast<QComboBox *>(control) != nullptr,
                         qPrintable(row->control));
            }
        }
    }

    void unreadableStoredValueIsTheDefault()
    {
        for (const SettingRow *row : rowsWith(hasKey)) {
            QSettings stored;
            // Only the one key is present, so a bad value left by an earlier row can't affect this
            // one.
            stored.clear();
            stored.setValue(row->key, QStringLiteral("unreadable"));
            QCOMPARE(row->shownValue(row->get(storedSoundSettings(stored))), row->shownValue(row->defaultValue()));
        }
    }

    // A field that storing or reading forgets comes back as its default, so a value set here shows
    // the loss only if it differs from that default. Give a new field such a value too.
    void storedSettingsComeBack()
    {
        SoundSettings settings;
        settings.soundFonts = {"/a.sf2", "/b.sf2"};
        settings.fileFormat = FileFormat::Flac24;
        settings.sampleRate = 48000;
        settings.mode = SoundMode::Xg;
        settings.reverb = false;
        settings.chorusAmount = 0.25;
        settings.polyphony = 64;
        settings.stems = StemFiles::Only;
        settings.normalize = true;
        settings.loudnessTarget = -16;
        settings.ending = {TailRule::Fixed, 3, 4, LoopPlay::Repeat, 5};
        // Channels count from 0 in the masks and arrays: bit 15 is channel 16, and bits 0 and 9
        // are channels 1 and 10.
        settings.parts.muted = 1u << 15;
        settings.parts.solo = 1u << 0 | 1u << 9;
        settings.parts.gainDb[3] = -7.5;
        // Program 0 is a real choice and must not come back as "none set".
        settings.parts.program[9] = 0;
        settings.parts.drumKit = 48;
        settings.parts.transpose = -24;
        settings.span.fromSeconds = 90.5;
        settings.span.toSeconds = 120;
        settings.span.tempoPercent = 75;
        QSettings stored;
        storeSoundSettings(stored, settings);
        QVERIFY(storedSoundSettings(stored) == settings);
    }

    void manualPagesAndCompletionNameEveryOption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("manual page") << sourceFile("docs/man/sorvane-convert.1");
        QTest::newRow("Japanese manual page") << sourceFile("docs/man/ja/sorvane-convert.1");
        QTest::newRow("completion") << sourceFile("packaging/bash-completion/sorvane-convert");
    }

    void manualPagesAndCompletionNameEveryOption()
    {
        QFETCH(QString, text);
        QVERIFY(!text.isEmpty());
        // A manual page is known by its roff requests, either at the very start or as a .TH line.
        // The completion script has neither, and the two are searched differently below.
        const bool manual = text.startsWith(QLatin1String(".")) || text.contains(QLatin1String("\n.TH"));
        for (const SettingRow *row : rowsWith(hasOption)) {
            QString option = QStringLiteral("--") + row->option;
            // Roff writes a literal hyphen as \-, so --drum-kit is looked for as \-\-drum\-kit.
            if (manual)
                option.replace(QLatin1Char('-'), QStringLiteral("\\-"));
            QVERIFY2(text.contains(option), qPrintable(row->option));
            if (row->kind != SettingKind::Choice)
                continue;
            // Each choice is named where the option is.
            const qsizetype at = text.indexOf(manual ? QStringLiteral("\n.TP\n.BR ") + option : option + QLatin1Char(')'));
            QVERIFY2(at >= 0, qPrintable(row->option));
            // Cuts out a stretch of text in which the choices must appear. In a manual page the
            // first line end after the start closes the .TP line, 4 characters on, so the stretch
            // is 204 characters long. In the completion the line end is sought from 41 characters
            // on, and 200 more are added. A longer description before the words can push them out
            // of the stretch and fail the test.
            const QString entry = text.mid(at, text.indexOf(QLatin1Char('\n'), at + 1 + (manual ? 0 : 40)) - at + 200);
            for (const SettingChoice &choice : row->choices)
                QVERIFY2(entry.contains(choice.word), qPrintable(row->option + QLatin1Char(' ') + choice.word));
        }
    }
};

// With QtWidgets included this macro creates a QApplication, which the dialog test needs for its
// widgets.
QTEST_MAIN(SettingsTableTest)
#include "tst_settingstable.moc"
