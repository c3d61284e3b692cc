#pragma once

#include "ModalScript.h"
#include "recordlist/RecordingList.h"
#include "ui/ListWindow.h"
#include "ui/MainWindow.h"

#include "take/RealTimeTake.h"

#include <QLabel>
#include <QAction>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// The two windows as start-up makes them, a folder for the test's files and
// the script that answers their dialogs.
struct AppWindows
{
    // Remembered choices go to a folder of the tests' own, not the user's.
    struct TestSettings
    {
        TestSettings()
        {
            QStandardPaths::setTestModeEnabled(true);
            QSettings().clear();
        }
    } settings;
    QTemporaryDir dir;
    RecordingList list;
    MainWindow mainWindow;
    ListWindow listWindow{list};
    ModalScript script;

    // takes: real takes on the private sound server unless a test scripts them.
    explicit AppWindows(TakeFactory takes = realTimeTakes()) : mainWindow(list, std::move(takes))
    {
        mainWindow.setListWindow(&listWindow);
        mainWindow.show();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QPushButton *go() { return mainWindow.findChild<QPushButton *>("startButton"); }
    QLabel *nokori() { return mainWindow.findChild<QLabel *>("statusLabel"); }
    void recordFromDevice() { mainWindow.findChild<QAction *>("deviceSourceAction")->trigger(); }
};
