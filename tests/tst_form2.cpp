// The recording list window, through its buttons and its open dialog.
#include "app/Form1.h"
#include "recordlist/Form2.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/SoundServer.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// The entries are stored as bytes; decoding them as UTF-8 makes them comparable with the string
// lists in the tests.
QStringList entries(const TForm2 &form)
{
    QStringList out;
    for (const QByteArray &entry : form.list().entries())
        out << QString::fromUtf8(entry);
    return out;
}

// Finds a button by object name, not caption. The result is null for an unknown name, and callers
// use it unchecked.
QPushButton *button(TForm2 &form, const char *name)
{
    return form.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class Form2Test : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the window's geometry, captions and Tab order. Sizes are checked before show(), while
    // the window manager has had no chance to change them.
    void layout()
    {
        TForm2 form;
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("録音リスト"));
        QCOMPARE(form.size(), QSize(396, 157));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        const struct { const char *name; const char *caption; QRect bounds; } buttons[] = {
            {"add", "追加", {4, 10, 73, 25}},   {"Button5", "削除", {4, 38, 73, 25}},
            {"Button3", "クリア", {4, 66, 73, 25}}, {"Button4", "OK", {4, 120, 73, 25}},
            {"Button1", "↑", {80, 82, 25, 25}},   {"Button2", "↓", {80, 122, 25, 25}}};
        for (const auto &b : buttons) {
            QCOMPARE(button(form, b.name)->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button(form, b.name)->geometry(), b.bounds);
        }
        QCOMPARE(form.findChild<QListView *>("list")->geometry(), QRect(112, 2, 281, 153));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Focus arrives with window activation, some time after show(), so the check is repeated
        // until it holds.
        QTRY_COMPARE(QApplication::focusWidget(), button(form, "Button4"));
        QStringList order;
        // Each focused widget is noted before Tab moves on. Seven presses pass through all seven
        // widgets, and the seventh returns to Button4, which the last check confirms.
        for (int i = 0; i < 7; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"Button4", "add", "Button1", "Button2", "Button3", "list", "Button5"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Button4"));
    }

    // Positions count from 0 and -1 means nothing selected. A moved entry stays selected at its
    // new place; moving the first up, the last down, or with no selection changes nothing.
    void moveAndDelete_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selectedAfter");
        const QStringList abc{"A", "B", "C"};
        QTest::newRow("up, middle") << abc << 1 << "Button1" << QStringList{"B", "A", "C"} << 0;
        QTest::newRow("up, first") << abc << 0 << "Button1" << abc << 0;
        QTest::newRow("up, last") << abc << 2 << "Button1" << QStringList{"A", "C", "B"} << 1;
        QTest::newRow("up, none") << abc << -1 << "Button1" << abc << -1;
        QTest::newRow("up, empty") << QStringList{} << -1 << "Button1" << QStringList{} << -1;
        QTest::newRow("down, middle") << abc << 1 << "Button2" << QStringList{"A", "C", "B"} << 2;
        QTest::newRow("down, first") << abc << 0 << "Button2" << QStringList{"B", "A", "C"} << 1;
        QTest::newRow("down, last") << abc << 2 << "Button2" << abc << 2;
        QTest::newRow("down, none") << abc << -1 << "Button2" << abc << -1;
        QTest::newRow("down, empty") << QStringList{} << -1 << "Button2" << QStringList{} << -1;
        QTest::newRow("delete, middle") << abc << 1 << "Button5" << QStringList{"A", "C"} << -1;
        QTest::newRow("delete, first") << abc << 0 << "Button5" << QStringList{"B", "C"} << -1;
        QTest::newRow("delete, last") << abc << 2 << "Button5" << QStringList{"A", "B"} << -1;
        QTest::newRow("delete, none") << abc << -1 << "Button5" << abc << -1;
        QTest::newRow("delete, empty") << QStringList{} << -1 << "Button5" << QStringList{} << -1;
        QTest::newRow("clear") << abc << 1 << "Button3" << QStringList{} << -1;
        QTest::newRow("clear, empty") << QStringList{} << -1 << "Button3" << QStringList{} << -1;
    }

    void moveAndDelete()
    {
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(QString, press);
        QFETCH(QStringList, after);
        QFETCH(int, selectedAfter);
        TForm2 form;
        // The list has to be on screen before visualRect() can tell where an entry lies for the
        // click.
        form.show();
        for (const QString &entry : before)
            form.list().append(entry.toUtf8());
        auto *view = form.findChild<QListView *>("list");
        // Selects with a real click in the middle of the entry. For -1 no click is made, and the
        // check below confirms that adding entries selects none.
        if (selected >= 0)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(form.list().index(selected)).center());
        QCOMPARE(form.selectedPosition(), selected);
        QTest::mouseClick(button(form, press.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(entries(form), after);
        // After a delete the position only has to be -1 or inside the shortened list. Deleting C
        // at 2 leaves two entries, so 2 would be out of range.
        if (press != "Button5")   // which entry shows selected after a delete is not fixed
            QCOMPARE(form.selectedPosition(), selectedAfter);
        else
            QVERIFY(form.selectedPosition() == -1 || form.selectedPosition() < after.size());
    }

    // Four passes through the dialog: the same file twice, a cancel, and a file that does not
    // exist. Duplicates and missing files are both accepted, and the cancel adds nothing.
    void addThroughTheDialog()
    {
        QTemporaryDir dir;
        const QString a = writeFixture(dir.filePath("a.mid"), singleNoteMidi(60, 0.2));
        const QString missing = dir.filePath("まだない.mid");
        TForm2 form;
        form.show();
        ModalScript script;
        script.fileDialog("opendia2", a);
        QTest::mouseClick(button(form, "add"), Qt::LeftButton);
        script.fileDialog("opendia2", a);
        QTest::mouseClick(button(form, "add"), Qt::LeftButton);
        script.fileDialog("opendia2", std::nullopt);
        QTest::mouseClick(button(form, "add"), Qt::LeftButton);
        script.fileDialog("opendia2", missing);
        // Opens the dialog by keyboard this time; Space presses a focused button just as a click
        // does.
        QTest::keyClick(button(form, "add"), Qt::Key_Space);
        QVERIFY(script.done());
        QCOMPARE(entries(form), (QStringList{a, a, missing}));
        QCOMPARE(form.list().entries().at(2), missing.toUtf8());   // the file system's bytes
        // Adding through the dialog does not select the new entry.
        QCOMPARE(form.selectedPosition(), -1);
    }

    // Enter presses the focused button and nothing else: with the focus on
    // the list no button stands in as the window's default.
    void enterPressesOnlyTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("dialogShown");
        QTest::newRow("list") << "list" << QStringList{"A", "B"} << false;
        QTest::newRow("削除") << "Button5" << QStringList{"B"} << false;
        QTest::newRow("追加") << "add" << QStringList{"A", "B"} << true;
    }

    void enterPressesOnlyTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(QStringList, after);
        QFETCH(bool, dialogShown);
        TForm2 form;
        form.show();
        // Keyboard focus needs an active window, not merely a visible one.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char *entry : {"A", "B"})
            form.list().append(entry);
        // With A selected, an unwanted press of 削除 would show in the entries.
        form.selectPosition(0);
        QWidget *target = form.findChild<QWidget *>(focus);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // A default button would react to Enter even while the list has the focus, so each button
        // is checked.
        if (focus == "list") {
            for (QPushButton *b : form.findChildren<QPushButton *>())
                QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
        }
        ModalScript script;
        script.fileDialog("opendia2", std::nullopt);   // cancels the add dialog, should it open
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(entries(form), after);
        // The cancel queued above is used up only if the add dialog opened, so done() tells
        // whether it did.
        QCOMPARE(script.done(), dialogShown);
        QVERIFY(form.isVisible());
    }

    void closingKeepsEntriesAndSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Enter on OK") << "enter";
        QTest::newRow("title bar close") << "close";
    }

    // Opens the list window from the main window twice and closes it in the way under test.
    // Closing only hides it: the same form2 object keeps entries and selection for the next time.
    void closingKeepsEntriesAndSelection()
    {
        QFETCH(QString, how);
        TForm1 form1(openDeviceForFile);
        TForm2 form2;
        form1.setListWindow(&form2);
        form1.show();
        for (const char *entry : {"/m/a.mid", "/m/b.mid"})
            form2.list().append(entry);
        form2.selectPosition(1);

        ModalScript script;
        // Also used in the second round, so each way of closing is tried on a reopened window too.
        auto closeIt = [how](QWidget *window) {
            auto *ok = window->findChild<QPushButton *>("Button4");
            if (how == "ok")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(ok, Qt::Key_Return);
            else
                window->close();
        };
        bool mainWindowBlocked = false;
        // Scripted before the trigger, because the trigger does not return until this handler has
        // closed the window.
        script.modal("Form2", [&](QWidget *window) {
            // The list window must be the active modal widget while the main window is not active,
            // that is, it takes all input as long as it is open.
            mainWindowBlocked = QApplication::activeModalWidget() == window && !form1.isActiveWindow();
            closeIt(window);
        });
        form1.findChild<QAction *>("N2")->trigger();   // returns once the window is closed
        QVERIFY(script.done());
        QVERIFY(mainWindowBlocked);
        QVERIFY(!form2.isVisible());
        QCOMPARE(entries(form2), (QStringList{"/m/a.mid", "/m/b.mid"}));
        QCOMPARE(form2.selectedPosition(), 1);

        // Reopened: the same list, the same selection; Escape does not close it.
        QStringList seen;
        // Escape is sent before the window is closed. "1" and "2" then mean still visible, with
        // both entries still in the list.
        script.modal("Form2", [&](QWidget *window) {
            QTest::keyClick(window, Qt::Key_Escape);
            seen << QString::number(window->isVisible());
            seen << QString::number(static_cast<TForm2 *>(window)->list().count());
            closeIt(window);
        });
        form1.findChild<QAction *>("N2")->trigger();
        QCOMPARE(seen, (QStringList{"1", "2"}));
        QCOMPARE(form2.selectedPosition(), 1);
    }

    void entriesContinueInTheNextColumn()
    {
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *view = form.findChild<QListView *>("list");
        // Eleven rows of 12 pixels take 132, which fits in the list's height of 153, so one column
        // is enough.
        for (int i = 0; i < 11; ++i)
            form.list().append(QByteArray("/m/") + QByteArray::number(i) + ".mid");
        // The view arranges its items after the rows are inserted, not at once, so the check is
        // repeated.
        QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
        // Forty rows would need 480 pixels. The surplus must go into columns to the right, reached
        // by the horizontal scroll bar, and never below the first column.
        for (int i = 11; i < 40; ++i)
            form.list().append(QByteArray("/m/") + QByteArray::number(i) + ".mid");
        QTRY_VERIFY(view->horizontalScrollBar()->isVisible());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        const QRect first = view->visualRect(form.list().index(0));
        const QRect second = view->visualRect(form.list().index(1));
        QCOMPARE(second.top() - first.top(), 12);
        // A column is as wide as the inside of the list: 281 pixels less one on each side.
        QCOMPARE(first.width(), 279);
        // The entry after the first column's last starts the next column.
        int rows = 0;
        // Counts up while the next entry still has the same left edge. At the end rows is the
        // index of the first column's last entry and rows + 1 the one that opens the second.
        while (view->visualRect(form.list().index(rows + 1)).left() == first.left())
            ++rows;
        QCOMPARE(view->visualRect(form.list().index(rows + 1)).left(), first.left() + 279);
        QCOMPARE(view->visualRect(form.list().index(rows + 1)).top(), first.top());
    }

    // The take goes on, and ends, while the list window is open.
    void takeEndsWhileTheWindowIsOpen()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("a.mid"), singleNoteMidi(69, 1.0, 79));
        TForm1 form1;
        TForm2 form2;
        form1.setListWindow(&form2);
        form1.show();
        auto *go = form1.findChild<QPushButton *>("go");
        auto *nokori = form1.findChild<QLabel *>("nokori");
        ModalScript script;
        script.fileDialog("opendia", midi).fileDialog("savedia", dir.filePath("x.wav"));
        // The take starts here, and the click returns once both dialogs are answered, with the
        // music still playing.
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(script.done());
        QString nokoriWhileOpen;
        script.modal("Form2", [&](QWidget *window) {
            // Wait inside the window's own loop until the take has ended.
            QTRY_VERIFY_WITH_TIMEOUT(go->isEnabled(), 20000);
            // Read before the window closes, to show that the main window was updated while it was
            // blocked.
            nokoriWhileOpen = nokori->text();
            QTest::mouseClick(window->findChild<QPushButton *>("Button4"), Qt::LeftButton);
        });
        // Returns only after the handler above has pressed OK.
        form1.N2Click();
        QVERIFY(script.done());
        QCOMPARE(nokoriWhileOpen, QStringLiteral("終了"));
        // More than the 58 bytes of the seed, so recorded sound was saved.
        QVERIFY(QFileInfo(dir.filePath("x.wav")).size() > 58);
    }
};

QTEST_MAIN(Form2Test)
#include "tst_form2.moc"
