// The command line's language: Japanese where the locale is, English
// anywhere else, chosen from the environment as gettext chooses.
#include "cli/MessageLanguage.h"

#include <QProcess>
#include <QtTest>

using namespace sorvane;

namespace {

// Spelled out so the data rows read as a language; japaneseLocale() itself answers with a bool,
// which choice() compares with language == Japanese.
enum class Language { Japanese, English };

struct Run
{
    // Stays -1 when the program does not finish. The rows below expect 0, 1 or 2, so such a run
    // cannot pass for an expected exit.
    int exitCode = -1;
    QString out;
    QString err;
};

// sorvane-convert with only these locale variables set.
Run convert(const QStringList &arguments, const QStringList &locale)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A state folder of its own: a run's start acts on what killed runs left.
    const QTemporaryDir state;
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    // The environment is copied from the one running the test, so its own locale has to go first:
    // an inherited LC_ALL, for instance, would outrank the LANG a row sets. LANGUAGE goes too,
    // since gettext reads it as well.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    // Split at the first '=' alone: "LANG=ja_JP.UTF-8" gives the name LANG and the value
    // ja_JP.UTF-8, and a further '=' would stay in the value. An empty list leaves all four
    // variables unset.
    for (const QString &setting : locale)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SORVANE_CONVERT), arguments);
    Run run;
    // False after 60 seconds, and also when the program could not be started; the caller then gets
    // the untouched Run, with -1 and no text.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Lets QTest carry the enum in a column and QFETCH take it back. It has to stand at global scope,
// outside the unnamed namespace, and before the first addColumn<Language>.
Q_DECLARE_METATYPE(Language)

class MessageLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<Language>("language");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << Language::English;
        QTest::newRow("LANG Japanese") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << Language::Japanese;
        QTest::newRow("LANG ja alone") << QByteArray() << QByteArray() << QByteArray("ja") << Language::Japanese;
        // The encoding after the dot has no say: eucJP chooses Japanese as UTF-8 does.
        QTest::newRow("LANG EUC-JP") << QByteArray() << QByteArray() << QByteArray("ja_JP.eucJP") << Language::Japanese;
        QTest::newRow("LANG C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << Language::English;
        QTest::newRow("LANG French") << QByteArray() << QByteArray() << QByteArray("fr_FR.UTF-8") << Language::English;
        // "C" counts as a setting, so LC_MESSAGES ends the search with English and the Japanese
        // LANG is not reached.
        QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray("C") << QByteArray("ja_JP.UTF-8")
                                               << Language::English;
        QTest::newRow("LC_ALL over both") << QByteArray("ja_JP.UTF-8") << QByteArray("C") << QByteArray("C")
                                          << Language::Japanese;
        // Set but empty, as LC_ALL= leaves it in a shell. It must be passed over, not taken as
        // English: the answer comes from LC_MESSAGES, ahead of the C in LANG.
        QTest::newRow("empty LC_ALL is unset") << QByteArray("") << QByteArray("ja_JP.UTF-8") << QByteArray("C")
                                               << Language::Japanese;
        // Guards against a bare prefix test: "jam_JM" begins with "ja", yet its language is "jam".
        QTest::newRow("a language that starts with ja") << QByteArray() << QByteArray() << QByteArray("jam_JM")
                                                        << Language::English;
    }

    void choice()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(Language, language);
        // The three values go in as arguments, so these rows need no process and do not depend on
        // the machine's locale.
        QCOMPARE(japaneseLocale(lcAll, lcMessages, lang), language == Language::Japanese);
    }

    // The program as a user runs it: --help, a wrong option, a message of a
    // conversion, each in the locale's language.
    void programSpeaksTheLocalesLanguage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exitCode");
        const QStringList japanese{"LANG=ja_JP.UTF-8"};
        const QStringList english{"LANG=C.UTF-8"};
        QTest::newRow("help, Japanese") << QStringList{"--help"} << japanese << "使い方: sorvane-convert" << 0;
        QTest::newRow("help, English") << QStringList{"--help"} << english << "Usage: sorvane-convert" << 0;
        QTest::newRow("help, no locale at all") << QStringList{"--help"} << QStringList{} << "Usage: sorvane-convert"
                                                << 0;
        // A wrong command line exits with 2; the conversions that fail further down exit with 1.
        QTest::newRow("wrong option, Japanese") << QStringList{"--loud"} << japanese << "不明なオプション --loud"
                                                << 2;
        QTest::newRow("wrong option, English") << QStringList{"--loud"} << english << "unknown option --loud" << 2;
        // The same run as the row above, looked at for its other line, as a row holds one text to
        // find.
        QTest::newRow("usage, English") << QStringList{"--loud"} << english
                                        << "Try 'sorvane-convert --help' for more information." << 2;
        // The precedence of choice_data() again, this time through the program's real environment.
        QTest::newRow("no input, English by LC_MESSAGES") << QStringList{} << QStringList{"LANG=ja_JP.UTF-8", "LC_MESSAGES=C"}
                                                          << "no MIDI file given" << 2;
        QTest::newRow("help's stems, Japanese") << QStringList{"--help"} << japanese
                                                << "ミックスのそばに、音のある MIDI チャンネルごとの" << 0;
        QTest::newRow("help's stems, English") << QStringList{"--help"} << english
                                               << "beside the mix, also make a file for each" << 0;
        // No a.mid is made for this: the clash of options has to be reported, with 2, rather than
        // a missing file, with 1.
        QTest::newRow("loops with loop file, Japanese") << QStringList{"--loops", "2", "--loop-file", "a.mid"} << japanese
                                                        << "--loops と --loop-file は一緒に指定できません" << 2;
        QTest::newRow("loops with loop file, English") << QStringList{"--loops", "2", "--loop-file", "a.mid"} << english
                                                       << "--loops and --loop-file cannot be given together" << 2;
        QTest::newRow("standard input twice, English") << QStringList{"-", "-", "-o", "x.wav"} << english
                                                       << "standard input (-) can be read only once" << 2;
        // The library's messages, as a conversion gives them.
        QTest::newRow("missing file, Japanese") << QStringList{"/nonexistent/gone.mid"} << japanese
                                                << "ファイル /nonexistent/gone.mid が見つかりません" << 1;
        QTest::newRow("missing file, English") << QStringList{"/nonexistent/gone.mid"} << english
                                               << "file /nonexistent/gone.mid not found" << 1;
        QTest::newRow("missing soundfont, English") << QStringList{"--soundfont", "/nonexistent/x.sf2", "a.mid"}
                                                    << english << "soundfont /nonexistent/x.sf2 not found" << 1;
    }

    void programSpeaksTheLocalesLanguage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, locale);
        QFETCH(QString, shown);
        QFETCH(int, exitCode);
        const Run run = convert(arguments, locale);
        // Compared before the text, so a run that never finished shows up as -1 instead of as a
        // missing message.
        QCOMPARE(run.exitCode, exitCode);
        // Both streams are searched together, so a row need not say where its text is printed:
        // help and errors share one check.
        QVERIFY2((run.out + run.err).contains(shown), qPrintable(run.out + run.err));
    }
};

QTEST_GUILESS_MAIN(MessageLanguageTest)
#include "tst_messagelanguage.moc"
