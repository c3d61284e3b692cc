#include "core/TerminationSignals.h"
#include "take/Takes.h"
#include "recordlist/RecordingList.h"
#include "ui/FailureDisplay.h"
#include "ui/GivenFiles.h"
#include "ui/ListWindow.h"
#include "ui/MainWindow.h"
#include "ui/RecoveredTakesNotice.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

using namespace sorvane;

// Start-up: the main window first, shown at once, then the list window,
// hidden; then the takes a run that died left behind are saved, and the MIDI
// files named on the command line are opened (one is recorded at once, several
// join the list). The run ends when the main window is closed, or as if it
// were on SIGTERM, SIGINT or SIGHUP. The exit status is always 0.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QList<QByteArray> files = givenFiles(argc, argv);
    // Where the remembered choices live (~/.config/Sorvane/sorvane.conf).
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    if (!installJapaneseQtTranslations(app))
        qWarning("Qt の日本語訳 (qtbase_ja.qm、パッケージ qt6-translations-l10n) が見つかりません: 標準のダイアログは英語で表示されます");
    app.setWindowIcon(QIcon(QStringLiteral(":/sorvane/MAINICON.svg")));
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
    try {
        TerminationSignals termination;
        RecordingList list;
        MainWindow mainWindow(list, standardTakes());
        mainWindow.show();
        ListWindow listWindow(list);
        mainWindow.setListWindow(&listWindow);
        QObject::connect(&termination, &TerminationSignals::received, &mainWindow, &MainWindow::closeWithItsDialogs);
        QTimer::singleShot(0, &mainWindow, [&mainWindow, &list, &files] {
            saveLeftTakesAndTell(&mainWindow);
            openGivenFiles(mainWindow, list, files);
        });
        app.exec();
    } catch (const std::exception &error) {
        showFailure(nullptr, QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
