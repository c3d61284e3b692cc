// The recording list window, through its buttons and its open dialog.
#include "ui/MainWindow.h"
#include "take/Takes.h"
#include "recordlist/RecordingList.h"
#include "ui/ListWindow.h"
#include "ui/UiFonts.h"
#include "core/UserError.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/ModalScript.h"
#include "support/SoundServer.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

namespace {

// Decodes to text so that failures print readable names. Bytes that are not UTF-8 would not
// survive this, so a check on exact bytes has to read list().entries() directly.
QStringList entries(const ListWindow &form)
{
    QStringList out;
    for (const QByteArray &entry : form.list().entries())
        out << QString::fromUtf8(entry);
    return out;
}

// The object names are what ties these tests to the window. findChild gives null for an unknown
// name, and callers use the result directly.
QPushButton *button(ListWindow &form, const char *name)
{
    return form.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class ListWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        RecordingList model;
        ListWindow form(model);
        // Building the window must not show it; that is left to whoever opens it.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("録音リスト"));
        QCOMPARE(form.size(), QSize(396, 157));
        // Equal minimum and maximum sizes make the window fixed, which is what allows exact
        // positions to be checked below.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        // Each rectangle is x, y, width and height within the window. The left column spans x 4 to
        // 77, the arrows 80 to 105, and the list starts at 112, so nothing overlaps.
        const struct { const char *name; const char *caption; QRect bounds; } buttons[] = {
            {"addButton", "追加", {4, 10, 73, 25}},   {"deleteButton", "削除", {4, 38, 73, 25}},
            {"clearButton", "クリア", {4, 66, 73, 25}}, {"okButton", "OK", {4, 120, 73, 25}},
            {"moveUpButton", "↑", {80, 82, 25, 25}},   {"moveDownButton", "↓", {80, 122, 25, 25}}};
        for (const auto &b : buttons) {
            QCOMPARE(button(form, b.name)->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button(form, b.name)->geometry(), b.bounds);
        }
        QCOMPARE(form.findChild<QListView *>("entryList")->geometry(), QRect(112, 2, 281, 153));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Focus arrives only once the window system has made the window active, hence the retry.
        QTRY_COMPARE(QApplication::focusWidget(), button(form, "okButton"));
        QStringList order;
        // Seven stops: the six buttons and the list. Each Tab goes to whichever widget has the
        // focus, so the list must pass Tab on, and after the seventh press the focus has to be
        // back on OK.
        for (int i = 0; i < 7; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"okButton", "addButton", "moveUpButton", "moveDownButton", "clearButton", "entryList", "deleteButton"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("okButton"));
    }

    // In selected, -1 means that no row is clicked, so the button is pressed without a selection.
    // The rows cover the middle, both ends, no selection and an empty list for each button that
    // acts on a selection.
    void moveAndDelete_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selectedAfter");
        const QStringList abc{"A", "B", "C"};
        // The selection follows the entry and not the position: B is selected at 1 and still
        // selected at 0 after moving up, so repeated presses carry the same entry along.
        QTest::newRow("up, middle") << abc << 1 << "moveUpButton" << QStringList{"B", "A", "C"} << 0;
        // At the edge the press does nothing, neither wrapping round to the other end nor dropping
        // the selection.
        QTest::newRow("up, first") << abc << 0 << "moveUpButton" << abc << 0;
        QTest::newRow("up, last") << abc << 2 << "moveUpButton" << QStringList{"A", "C", "B"} << 1;
        QTest::newRow("up, none") << abc << -1 << "moveUpButton" << abc << -1;
        QTest::newRow("up, empty") << QStringList{} << -1 << "moveUpButton" << QStringList{} << -1;
        QTest::newRow("down, middle") << abc << 1 << "moveDownButton" << QStringList{"A", "C", "B"} << 2;
        QTest::newRow("down, first") << abc << 0 << "moveDownButton" << QStringList{"B", "A", "C"} << 1;
        QTest::newRow("down, last") << abc << 2 << "moveDownButton" << abc << 2;
        QTest::newRow("down, none") << abc << -1 << "moveDownButton" << abc << -1;
        QTest::newRow("down, empty") << QStringList{} << -1 << "moveDownButton" << QStringList{} << -1;
        // The last column is only a filler in the delete rows, since moveAndDelete does not
        // compare it for that button.
        QTest::newRow("delete, middle") << abc << 1 << "deleteButton" << QStringList{"A", "C"} << -1;
        QTest::newRow("delete, first") << abc << 0 << "deleteButton" << QStringList{"B", "C"} << -1;
        QTest::newRow("delete, last") << abc << 2 << "deleteButton" << QStringList{"A", "B"} << -1;
        QTest::newRow("delete, none") << abc << -1 << "deleteButton" << abc << -1;
        QTest::newRow("delete, empty") << QStringList{} << -1 << "deleteButton" << QStringList{} << -1;
        QTest::newRow("clear") << abc << 1 << "clearButton" << QStringList{} << -1;
        QTest::newRow("clear, empty") << QStringList{} << -1 << "clearButton" << QStringList{} << -1;
    }

    void moveAndDelete()
    {
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(QString, press);
        QFETCH(QStringList, after);
        QFETCH(int, selectedAfter);
        RecordingList model;
        ListWindow form(model);
        // Shown before the click, because a view that is not laid out has no reliable row
        // rectangles to click on.
        form.show();
        for (const QString &entry : before)
            form.list().append(entry.toUtf8());
        auto *view = form.findChild<QListView *>("entryList");
        if (selected >= 0)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(form.list().index(selected)).center());
        // Checks the starting point: the click selected the right row, or, with -1, appending
        // entries selected nothing by itself.
        QCOMPARE(form.selectedPosition(), selected);
        QTest::mouseClick(button(form, press.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(entries(form), after);
        // After deleting C from three entries, for example, the position may be -1, 0 or 1 but not
        // 2, which would point past the end of the list.
        if (press != "deleteButton")   // which entry shows selected after a delete is not fixed
            QCOMPARE(form.selectedPosition(), selectedAfter);
        else
            QVERIFY(form.selectedPosition() == -1 || form.selectedPosition() < after.size());
    }

    void addThroughTheDialog()
    {
        QTemporaryDir dir;
        const QString a = writeFixture(dir.filePath("a.mid"), singleNoteMidi(60, 0.2));
        const QString missing = dir.filePath("まだない.mid");
        RecordingList model;
        ListWindow form(model);
        form.show();
        // Answers are queued one at a time before each press, because the press does not return
        // until the dialog has closed.
        ModalScript script;
        script.fileDialog("addDialog", a);
        QTest::mouseClick(button(form, "addButton"), Qt::LeftButton);
        // The same file again: the list keeps duplicates, so a appears twice in the result.
        script.fileDialog("addDialog", a);
        QTest::mouseClick(button(form, "addButton"), Qt::LeftButton);
        // No value means that the dialog is cancelled, which must leave the list alone.
        script.fileDialog("addDialog", std::nullopt);
        QTest::mouseClick(button(form, "addButton"), Qt::LeftButton);
        script.fileDialog("addDialog", missing);
        // Opens the dialog from the keyboard this time, with a name that does not exist yet. It is
        // added all the same.
        QTest::keyClick(button(form, "addButton"), Qt::Key_Space);
        QVERIFY(script.done());
        QCOMPARE(entries(form), (QStringList{a, a, missing}));
        QCOMPARE(form.list().entries().at(2), missing.toUtf8());   // the file system's bytes
        // Adding selects nothing, so pressing 削除 straight afterwards would remove nothing.
        QCOMPARE(form.selectedPosition(), -1);
    }

    // Enter presses the focused button and nothing else: with the focus on
    // the list no button stands in as the window's default.
    void enterPressesOnlyTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("dialogShown");
        QTest::newRow("list") << "entryList" << QStringList{"A", "B"} << false;
        QTest::newRow("削除") << "deleteButton" << QStringList{"B"} << false;
        QTest::newRow("追加") << "addButton" << QStringList{"A", "B"} << true;
    }

    void enterPressesOnlyTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(QStringList, after);
        QFETCH(bool, dialogShown);
        RecordingList model;
        ListWindow form(model);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char *entry : {"A", "B"})
            form.list().append(entry);
        // With A selected, a press of 削除 that should not happen would remove it, so even the list
        // row of the table can notice a wrong button firing.
        form.selectPosition(0);
        QWidget *target = form.findChild<QWidget *>(focus);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // Checked only for the list, since a focused button may well be the default one. A failure
        // prints the name of the button concerned.
        if (focus == "entryList") {
            for (QPushButton *b : form.findChildren<QPushButton *>())
                QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
        }
        ModalScript script;
        script.fileDialog("addDialog", std::nullopt);   // cancels the add dialog, should it open
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(entries(form), after);
        // The queued answer is used up only if the dialog opens, so done() tells whether it did.
        // In the rows for the list and 削除 it must still be waiting.
        QCOMPARE(script.done(), dialogShown);
        // Enter must not reach OK either, which would have closed the window.
        QVERIFY(form.isVisible());
    }

    void closingKeepsEntriesAndSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Enter on OK") << "enter";
        QTest::newRow("title bar close") << "close";
    }

    void closingKeepsEntriesAndSelection()
    {
        QFETCH(QString, how);
        // Declared first so that it outlives both windows, which work on this one list.
        RecordingList list;
        MainWindow mainWindow(list, standardTakes());
        ListWindow listWindow(list);
        mainWindow.setListWindow(&listWindow);
        mainWindow.show();
        for (const char *entry : {"/m/a.mid", "/m/b.mid"})
            listWindow.list().append(entry);
        listWindow.selectPosition(1);

        ModalScript script;
        // Used for both openings below, so each row closes the window the same way twice.
        auto closeIt = [how](QWidget *window) {
            auto *ok = window->findChild<QPushButton *>("okButton");
            if (how == "ok")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(ok, Qt::Key_Return);
            else
                window->close();
        };
        bool mainWindowBlocked = false;
        script.modal("listWindow", [&](QWidget *window) {
            // The state is stored and checked after the window has closed, because a QVERIFY
            // inside the lambda would only leave the lambda and not the test.
            mainWindowBlocked = QApplication::activeModalWidget() == window && !mainWindow.isActiveWindow();
            closeIt(window);
        });
        mainWindow.findChild<QAction *>("editListAction")->trigger();   // returns once the window is closed
        QVERIFY(script.done());
        QVERIFY(mainWindowBlocked);
        QVERIFY(!listWindow.isVisible());
        QCOMPARE(entries(listWindow), (QStringList{"/m/a.mid", "/m/b.mid"}));
        QCOMPARE(listWindow.selectedPosition(), 1);

        // Reopened: the same list, the same selection; Escape does not close it.
        QStringList seen;
        // The two values noted are whether the window is still visible after Escape and how many
        // entries it holds, so the expected result is 1 and 2.
        script.modal("listWindow", [&](QWidget *window) {
            QTest::keyClick(window, Qt::Key_Escape);
            seen << QString::number(window->isVisible());
            seen << QString::number(static_cast<ListWindow *>(window)->list().count());
            closeIt(window);
        });
        mainWindow.findChild<QAction *>("editListAction")->trigger();
        QCOMPARE(seen, (QStringList{"1", "2"}));
        QCOMPARE(listWindow.selectedPosition(), 1);
    }

    void entriesContinueInTheNextColumn()
    {
        RecordingList model;
        ListWindow form(model);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *view = form.findChild<QListView *>("entryList");
        // Eleven rows of 12 pixels take 132, which fits in the 153 pixel high list, so one column
        // is enough and nothing needs to scroll.
        for (int i = 0; i < 11; ++i)
            form.list().append(QByteArray("/m/") + QByteArray::number(i) + ".mid");
        QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
        // Forty rows would need 480 pixels, so the entries must wrap. Two columns of 279 are wider
        // than the list's 281 pixels, which brings in the horizontal scroll bar and never the
        // vertical one.
        for (int i = 11; i < 40; ++i)
            form.list().append(QByteArray("/m/") + QByteArray::number(i) + ".mid");
        QTRY_VERIFY(view->horizontalScrollBar()->isVisible());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        // Measured after the scroll bar has appeared, since it takes height from the view and so
        // changes how many rows fit in a column.
        const QRect first = view->visualRect(form.list().index(0));
        const QRect second = view->visualRect(form.list().index(1));
        QCOMPARE(second.top() - first.top(), 12);
        QCOMPARE(first.width(), 279);
        // The entry after the first column's last starts the next column.
        int rows = 0;
        // Stops with rows at the index of the last entry in the first column. If twelve fit, it
        // ends at 11, and entry 12 is the one checked at the top of the next column. Counting
        // avoids fixing a number that depends on the scroll bar's height.
        while (view->visualRect(form.list().index(rows + 1)).left() == first.left())
            ++rows;
        QCOMPARE(view->visualRect(form.list().index(rows + 1)).left(), first.left() + 279);
        QCOMPARE(view->visualRect(form.list().index(rows + 1)).top(), first.top());
    }

    // A row shows the file name first, then its folder, cut at its start
    // when it is long; it always fits the row.
    void entryTextTellsEntriesApart_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        const QByteArray deep = "/home/someone/音楽/ゲーム/とても長いフォルダーの名前/もう一つ長いフォルダー/";
        QTest::newRow("all fits") << QByteArray("/m/a.mid") << 279 << "a.mid (/m)" << "a.mid (/m)";
        // When the width runs out the folder gives way first: the name stays whole and the
        // ellipsis stands right after the opening bracket.
        QTest::newRow("long folder: the folders nearest the file stay")
            << deep + "夜想曲.mid" << 279 << "夜想曲.mid (…" << "/もう一つ長いフォルダー)";
        // A name that does not fit by itself loses its middle, and the folder is left out
        // altogether, so the text ends with the name and not with a bracket.
        QTest::newRow("long name: its end stays, where the numbers are")
            << deep + "Symphony No. 9 in D minor, first movement, take 07.mid" << 279 << "Symphony" << "take 07.mid";
        // For a file at the root the folder is a lone slash, while the next row, a bare name, gets
        // no brackets at all.
        QTest::newRow("at the root") << QByteArray("/a.mid") << 279 << "a.mid (/)" << "a.mid (/)";
        QTest::newRow("no folder") << QByteArray("a.mid") << 279 << "a.mid" << "a.mid";
        // The expected end is built with displayPath, so the test does not fix how such bytes are
        // shown, only that the row and displayPath agree.
        QTest::newRow("bytes that are not UTF-8 keep the name readable")
            << QByteArray("/m/\xff\xfe/x.mid") << 279 << "x.mid (/m/" << "/m/" + displayPath("\xff\xfe") + ")";
    }

    void entryTextTellsEntriesApart()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, width);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        // Where the text is cut depends on the font's metrics, so the table gives only the
        // beginning and the end, and the width is checked separately.
        const QFontMetrics metrics(japaneseUiFont(12));
        const QString text = listEntryText(path, metrics, width);
        QVERIFY2(text.startsWith(begins), qPrintable(text));
        QVERIFY2(text.endsWith(ends), qPrintable(text));
        QVERIFY2(metrics.horizontalAdvance(text) <= width, qPrintable(text));
    }

    // Entries of one long folder read apart in the window itself, each with
    // its whole path as its tooltip.
    void rowsShowNamesAndTooltipsThePath()
    {
        RecordingList model;
        ListWindow form(model);
        // The folder is long enough to be cut in a row. If rows showed the path from its start,
        // both would look the same.
        const QByteArray folder = "/home/someone/音楽/ゲーム/とても長いフォルダーの名前/もう一つ長いフォルダー/";
        const QList<QByteArray> paths{folder + "first.mid", folder + "second.mid"};
        for (const QByteArray &path : paths)
            form.list().append(path);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *view = form.findChild<QListView *>("entryList");
        // Takes a picture of one row as it is drawn, so the comparison covers what the view paints
        // and not just the text its model would give.
        const auto rowImage = [view](int row) {
            return view->viewport()->grab(view->visualRect(view->model()->index(row, 0))).toImage();
        };
        QVERIFY(rowImage(0) != rowImage(1));
        for (int row = 0; row < paths.size(); ++row) {
            const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
            // Sent straight to the viewport, which avoids waiting for a real pointer to rest
            // there. The event needs the point in both viewport and screen coordinates.
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            // The two paths differ, so a tooltip left over from the first row cannot satisfy the
            // check for the second.
            QTRY_COMPARE(QToolTip::text(), displayPath(paths.at(row)));
            QToolTip::hideText();
        }
    }

    // An empty list says that files and folders can be dropped on it; the
    // hint lets a drop through to the window, which takes it.
    void emptyListSaysWhatCanBeDropped()
    {
        RecordingList model;
        ListWindow form(model);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *hint = form.findChild<QLabel *>("emptyListHint");
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("ドロップ")));
        auto *view = form.findChild<QListView *>("entryList");
        // childAt passes over widgets that are transparent to the mouse. From what it finds, the
        // loop climbs to the nearest widget that accepts drops, the way Qt looks for a drag's
        // target. Anything but the window itself would take the drop away from it.
        QWidget *underPointer = form.childAt(view->mapTo(&form, view->rect().center()));
        while (underPointer && !underPointer->acceptDrops())
            underPointer = underPointer->parentWidget();
        QCOMPARE(underPointer, &form);

        form.list().append("/m/a.mid");
        QVERIFY(!hint->isVisible());
        // 削除 acts on the selection only, so without this line the entry would stay and the hint
        // would not return.
        form.selectPosition(0);
        QTest::mouseClick(button(form, "deleteButton"), Qt::LeftButton);
        QVERIFY(hint->isVisible());
        // Filled once more so that クリア is tested as a second way to an empty list.
        form.list().append("/m/a.mid");
        QTest::mouseClick(button(form, "clearButton"), Qt::LeftButton);
        QVERIFY(hint->isVisible());
    }

    // The take goes on, and ends, while the list window is open.
    void takeEndsWhileTheWindowIsOpen()
    {
        REQUIRE_PRIVATE_SOUND_SERVER();
        QTemporaryDir dir;
        const QString midi = writeFixture(dir.filePath("a.mid"), singleNoteMidi(69, 1.0, 79));
        RecordingList list;
        MainWindow mainWindow(list, standardTakes());
        ListWindow listWindow(list);
        mainWindow.setListWindow(&listWindow);
        mainWindow.show();
        auto *go = mainWindow.findChild<QPushButton *>("startButton");
        auto *nokori = mainWindow.findChild<QLabel *>("statusLabel");
        ModalScript script;
        // Both answers are queued before the click: the list is empty, so the start asks for the
        // MIDI file and then for the WAV name.
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", dir.filePath("x.wav"));
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(script.done());
        // Read while the list window is still open and compared after it has closed, so the check
        // proves that the main window was updated behind it.
        QString nokoriWhileOpen;
        script.modal("listWindow", [&](QWidget *window) {
            // Wait inside the window's own loop until the take has ended.
            QTRY_VERIFY_WITH_TIMEOUT(go->isEnabled(), 20000);
            nokoriWhileOpen = nokori->text();
            QTest::mouseClick(window->findChild<QPushButton *>("okButton"), Qt::LeftButton);
        });
        // Blocks until the window is closed, which the queued step does once the take has ended.
        mainWindow.editListClicked();
        QVERIFY(script.done());
        QCOMPARE(nokoriWhileOpen, QStringLiteral("終了"));
        QVERIFY(QFileInfo(dir.filePath("x.wav")).size() > 58);
    }
};

QTEST_MAIN(ListWindowTest)
#include "tst_listwindow.moc"
