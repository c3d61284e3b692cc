#pragma once

#include "ModalScript.h"
#include "app/Form1.h"
#include "recordlist/Form2.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

// The two windows as start-up makes them, a folder for the test's files and
// the script that answers their dialogs.
struct AppWindows
{
    QTemporaryDir dir;
    TForm1 form1;
    TForm2 form2;
    ModalScript script;

    AppWindows()
    {
        form1.setListWindow(&form2);
        form1.show();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QPushButton *go() { return form1.findChild<QPushButton *>("go"); }
    QLabel *nokori() { return form1.findChild<QLabel *>("nokori"); }
};
