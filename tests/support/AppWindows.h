#pragma once

#include "ModalScript.h"
#include "recordlist/RecordingList.h"
#include "ui/ListWindow.h"
#include "ui/MainWindow.h"

#include "take/Takes.h"

#include <QLabel>
#include <QAction>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace sorvane {

// What the windows remember goes to a folder of this test process's own,
// never the user's nor that of another test running at the same time: set
// before main, so before any setting is read or written.
inline const bool testSettingsPlaced = [] {
    static const QTemporaryDir folder;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    return true;
}();

// The two windows as start-up makes them, a folder for the test's files and
// the script that answers their dialogs.
struct AppWindows
{
    // What the windows remember from an earlier start: forgotten, unless a
    // test checks that it is remembered.
    enum class Remembered { Forget, Keep };

    // Remembered choices go to a folder of the tests' own (testSettingsPlaced).
    struct TestSettings
    {
        explicit TestSettings(Remembered remembered)
        {
            if (remembered == Remembered::Forget)
                QSettings().clear();
        }
    } settings;
    QTemporaryDir dir;
    RecordingList list;
    MainWindow mainWindow;
    ListWindow listWindow{list};
    ModalScript script;

    // takes: real takes on the private sound server unless a test scripts them.
    explicit AppWindows(TakeFactory takes = standardTakes(), Remembered remembered = Remembered::Forget)
        : settings(remembered), mainWindow(list, std::move(takes))
    {
        mainWindow.setListWindow(&listWindow);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    template <class T = QWidget>
    T *child(const char *name) { return mainWindow.findChild<T *>(QLatin1String(name)); }

    // 開始！！
    QPushButton *startButton() { return child<QPushButton>("startButton"); }
    // 停止中, 録音中, 残りn個です, 終了
    QLabel *statusLabel() { return child<QLabel>("statusLabel"); }
    QString statusText() { return statusLabel()->text(); }
    // The hint of the control under the pointer.
    QString statusBarMessage() { return child<QStatusBar>("statusBar")->currentMessage(); }
    void recordFromDevice() { child<QAction>("deviceSourceAction")->trigger(); }
};

} // namespace sorvane
