// ファイル › リストの保存: the list written through the save dialog.
#include "support/AppWindows.h"
#include "support/GuiHelpers.h"
#include "support/TinyDisk.h"

#include <QtTest>
#include <QtWidgets>

namespace {

struct Rig : AppWindows
{
    // Triggers the menu action by its object name. Dialog answers must be scripted beforehand,
    // because the dialogs run inside this call.
    void exportList() { form1.findChild<QAction *>("save")->trigger(); }
    // A missing file gives a marker text, so it cannot pass for an empty one. The empty list test
    // depends on that difference.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

class ExportTest : public QObject
{
    Q_OBJECT

private slots:
    // The failure test expects this name as the title of the message box.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("sorvane")); }

    void writesTheListAsItWasWhenChosen()
    {
        Rig rig;
        const QByteArray japanese = QStringLiteral("/音楽/曲 一.mid").toUtf8();
        // The same path is entered twice: the file must keep duplicates and the order of the list.
        for (const QByteArray &entry : {QByteArray("/m/a.mid"), japanese, QByteArray("/m/a.mid")})
            rig.form2.list().append(entry);
        rig.script.modal("save_text", [&](QWidget *dialog) {
            rig.form2.list().append("/m/added-while-open.mid");   // after the copy was made
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            edit->setText(rig.path("リスト"));   // ".txt" is added
            QTest::keyClick(edit, Qt::Key_Return);
        });
        rig.exportList();
        QVERIFY(rig.script.done());
        // Each entry is written as its own bytes followed by CR LF, the last one included. The
        // entry appended while the dialog was open is in the list, now four long, but not in the
        // file.
        QCOMPARE(rig.read("リスト.txt"), "/m/a.mid\r\n" + japanese + "\r\n/m/a.mid\r\n");
        QCOMPARE(rig.form2.list().count(), 4);
    }

    void emptyListGivesEmptyFileAndOverwriteReplaces()
    {
        Rig rig;
        // Old content longer than the new, so any of it left behind would show.
        writeFixture(rig.path("old.txt"), QByteArray(1000, 'x'));
        QString question;
        rig.script.fileDialog("save_text", rig.path("old.txt"))
            .messageBox([&](QMessageBox *box) { question = box->text(); }, QMessageBox::Yes);
        rig.exportList();
        QVERIFY(rig.script.done());
        QVERIFY(!question.isEmpty());   // the dialog asked before replacing
        QCOMPARE(rig.read("old.txt"), QByteArray());
    }

    void cancelTouchesNothing()
    {
        Rig rig;
        rig.form2.list().append("/m/a.mid");
        writeFixture(rig.path("keep.txt"), "kept");
        rig.script.fileDialog("save_text", std::nullopt);
        rig.exportList();
        QVERIFY(rig.script.done());
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
        QCOMPARE(rig.read("keep.txt"), QByteArray("kept"));
    }

    void failuresAreShownAndKeepTheOldFile_data()
    {
        // readOnly selects the fault: a disk that refuses new files, or a writable one too small
        // for the list.
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot be created") << true << "ファイル %1 を作成できません";
        QTest::newRow("disk full") << false << "ストリームへの書き込みエラー";
    }

    void failuresAreShownAndKeepTheOldFile()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        Rig rig;
        // The folder has to exist before a disk can be mounted on it.
        QDir().mkpath(rig.path("disk"));
        const QString target = rig.path("disk/list.txt");
        if (!readOnly)
            writeFixture(target, "/old/a.mid\r\n");
        // The mount hides whatever the folder held, so in the disk full case the old file is
        // written once more afterwards.
        TinyDisk disk(rig.path("disk"), 64, readOnly);
        if (!disk.mounted)
            QSKIP("mounting a tmpfs needs root");
        if (!readOnly)
            writeFixture(target, "/old/a.mid\r\n");   // on the tiny disk itself
        for (int i = 0; i < 1000; ++i)
            rig.form2.list().append(QByteArray(200, 'p'));   // 200 kB of text
        QString caption, shown;
        rig.script.fileDialog("save_text", target);
        // On the read-only disk there is no old file and so no question. An answer queued for it
        // would be taken by the error box.
        if (!readOnly)
            rig.script.messageBox({}, QMessageBox::Yes);   // replace the old file?
        rig.script.messageBox([&](QMessageBox *box) {
            caption = box->windowTitle();
            shown = box->text();
        });
        rig.exportList();
        QVERIFY(QTest::qWaitFor([&] { return rig.script.done(); }, 5000));
        QCOMPARE(caption, QStringLiteral("sorvane"));
        // The disk full text has no %1, and arg() then returns it unchanged.
        QCOMPARE(shown, message.arg(target));
        QCOMPARE(rig.form2.list().count(), 1000);
        if (!readOnly) {
            QCOMPARE(rig.read("disk/list.txt"), QByteArray("/old/a.mid\r\n"));
            // Only the old file may remain, with no partly written one beside it.
            QCOMPARE(QDir(rig.path("disk")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
        }
    }
};

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
