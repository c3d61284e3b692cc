// Shows both windows as a user sees them after adding a few files to the
// list, and saves a picture of the screen: run by scripts/screenshot.sh under
// a virtual display with a window manager.
#include "take/Takes.h"
#include "recordlist/RecordingList.h"
#include "ui/MainWindow.h"
#include "ui/Translations.h"
#include "ui/ListWindow.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

using namespace sorvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane"));
    installJapaneseQtTranslations(app);
    if (argc < 2) {
        qCritical("usage: screenshot_tool OUTPUT.png");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    RecordingList list;
    MainWindow mainWindow(list, standardTakes());
    mainWindow.move(16, 16);
    mainWindow.show();
    ListWindow listWindow(list);
    mainWindow.setListWindow(&listWindow);
    for (const char *entry : {"/home/user/音楽/夜想曲 第2番.mid", "/home/user/音楽/march.mid",
                              "/home/user/音楽/ballad.mid"})
        listWindow.list().append(QByteArray(entry));
    listWindow.selectPosition(1);
    listWindow.setModal(false);
    listWindow.move(232, 16);
    listWindow.show();

    QTimer::singleShot(1500, [&] {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = mainWindow.frameGeometry().united(listWindow.frameGeometry()).adjusted(-8, -8, 8, 8);
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        app.exit(shot.save(output) ? 0 : 1);
    });
    return app.exec();
}
