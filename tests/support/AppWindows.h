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

// The two windows as start-up makes them, a folder for the test's files and
// the script that answers their dialogs.
struct AppWindows
{
    // What the windows remember from an earlier start: forgotten, unless a
    // test checks that it is remembered.
    enum class Remembered { Forget, Keep };

    // Remembered choices go to a folder of this test process's own, not the
    // user's nor another test's that runs at the same time.
    struct TestSettings
    {
        explicit TestSettings(Remembered remembered)
        {
            QStandardPaths::setTestModeEnabled(true);
            static const QTemporaryDir folder;
            static const bool placed = [] {
                QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
                return true;
            }();
            Q_UNUSED(placed);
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
