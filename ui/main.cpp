#include "take/RealTimeTake.h"
#include "recordlist/RecordingList.h"
#include "ui/FailureDisplay.h"
#include "ui/ListWindow.h"
#include "ui/MainWindow.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QIcon>

// Start-up: the main window first, shown at once, then the list window,
// hidden; the run ends when the main window is closed. The command line is
// not looked at, and the exit status is always 0.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Where the remembered choices live (~/.config/Sorvane/Sorvane.conf).
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    installSystemTranslations(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/sorvane/MAINICON.svg")));
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
    try {
        RecordingList list;
        MainWindow mainWindow(list, realTimeTakes());
        mainWindow.show();
        ListWindow listWindow(list);
        mainWindow.setListWindow(&listWindow);
        app.exec();
    } catch (const std::exception &error) {
        showFailure(nullptr, QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
