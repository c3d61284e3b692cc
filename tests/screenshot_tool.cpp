// Shows both windows as a user sees them after adding a few files to the
// list, and saves a picture of the screen: run by scripts/screenshot.sh under
// a virtual display with a window manager.
#include "app/Form1.h"
#include "app/Translations.h"
#include "recordlist/Form2.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane"));
    installSystemTranslations(app);
    if (argc < 2) {
        qCritical("usage: screenshot_tool OUTPUT.png");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    TForm1 form1;
    form1.move(16, 16);
    form1.show();
    TForm2 form2;
    form1.setListWindow(&form2);
    for (const char *entry : {"/home/user/音楽/夜想曲 第2番.mid", "/home/user/音楽/march.mid",
                              "/home/user/音楽/ballad.mid"})
        form2.list().append(QByteArray(entry));
    form2.selectPosition(1);
    form2.setModal(false);
    form2.move(232, 16);
    form2.show();

    QTimer::singleShot(1500, [&] {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = form1.frameGeometry().united(form2.frameGeometry()).adjusted(-8, -8, 8, 8);
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        app.exit(shot.save(output) ? 0 : 1);
    });
    return app.exec();
}
