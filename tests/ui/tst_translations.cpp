// Whatever the system's language, the standard dialogs and message boxes
// speak Japanese as the window does. Run once under a Japanese locale and
// once under LANG=C.UTF-8 (tests/CMakeLists.txt).
#include "ui/FileDialogs.h"
#include "ui/Translations.h"
#include "support/ModalScript.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// What the file dialog shows that Qt writes itself: its buttons and labels.
QStringList qtTextsOf(QWidget *window)
{
    // Ampersands mark keyboard mnemonics and are stripped, so a button text of "開く(&O)" is
    // compared as "開く(O)".
    QStringList texts;
    for (QAbstractButton *button : window->findChild<QDialogButtonBox *>()->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    // These are the object names Qt gives the labels inside its own widget-based file dialog. The
    // lookups are dereferenced unchecked, so the window passed in must be that dialog and not a
    // platform-native one.
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        texts << window->findChild<QLabel *>(QLatin1String(name))->text().remove(QLatin1Char('&'));
    return texts;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the other slots, and a failure here keeps them from running. The
    // translations must be in place before a dialog is built, because widgets fetch their texts as
    // they are created.
    void initTestCase()
    {
        qInfo("system locale: %s", qPrintable(QLocale::system().name()));
        QVERIFY(installJapaneseQtTranslations(*qApp));
    }

    void fileDialogsSpeakJapanese_data()
    {
        QTest::addColumn<FileDialog::Mode>("mode");
        QTest::addColumn<QStringList>("expected");
        const QStringList labels{"アドレス:", "ファイル名(N):", "ファイルの種類:", "キャンセル"};
        QTest::newRow("open") << FileDialog::Mode::Open << (QStringList{"開く(O)"} + labels);
        QTest::newRow("open several") << FileDialog::Mode::OpenSeveral << (QStringList{"開く(O)"} + labels);
        QTest::newRow("save") << FileDialog::Mode::Save << (QStringList{"保存(S)"} + labels);
    }

    // Runs once per row of the _data slot. The texts are copied out while the dialog is open and
    // compared after it has closed.
    void fileDialogsSpeakJapanese()
    {
        QFETCH(FileDialog::Mode, mode);
        QFETCH(QStringList, expected);
        QWidget parent;
        FileDialog dialog(&parent, mode, QStringLiteral("wavファイル|*.wav"), QString(), "probe");
        QStringList shown;
        ModalScript script;
        // Registered before execute(), which does not return until the dialog is closed; the
        // callback's reject() is what ends it and makes the result false.
        script.modal("probe", [&](QWidget *window) {
            shown = qtTextsOf(window);
            static_cast<QDialog *>(window)->reject();
        });
        QVERIFY(!dialog.execute());
        QVERIFY(script.done());
        // Only presence is checked, so further texts or a different order in the dialog do not
        // fail the test.
        for (const QString &text : expected)
            QVERIFY2(shown.contains(text), qPrintable(text + " not in " + shown.join(',')));
    }

    // The type column's word for a folder, which Qt's translation lacks.
    void folderTypeIsJapanese()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QWidget parent;
        FileDialog dialog(&parent, FileDialog::Mode::Open, QStringLiteral("midiファイル(*.mid)|*.mid"), QString(), "probe");
        QString type;
        ModalScript script;
        script.modal("probe", [&](QWidget *window) {
            auto *fileDialog = static_cast<QFileDialog *>(window);
            fileDialog->setDirectory(dir.path());
            auto *view = fileDialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            QModelIndex sub;
            // The file system model fills in its rows asynchronously, so "sub" may be absent right
            // after setDirectory(). The wait keeps events running for up to 5 seconds.
            const bool listed = QTest::qWaitFor([&] {
                // With no match the list is empty and value(0) gives an invalid index, which keeps
                // the wait going.
                sub = view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, "sub", 1,
                                           Qt::MatchExactly).value(0);
                return sub.isValid();
            }, 5000);
            QVERIFY(listed);
            // Column 2 of Qt's file system model is the type, after name and size.
            type = sub.siblingAtColumn(2).data().toString();
            fileDialog->reject();
        });
        QVERIFY(!dialog.execute());
        QVERIFY(script.done());
        QCOMPARE(type, QStringLiteral("フォルダ"));
    }

    void messageBoxesSpeakJapanese()
    {
        QMessageBox box(QMessageBox::Question, "sorvane", "?", QMessageBox::Yes | QMessageBox::No);
        // Only the leading word is compared, so a mnemonic suffix is ignored: "いいえ(N)" cut to 3
        // characters is "いいえ".
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(3), QStringLiteral("いいえ"));
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("はい"));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
