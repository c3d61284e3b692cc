#include "app/FailureDisplay.h"
#include "app/Form1.h"
#include "app/Translations.h"
#include "recordlist/Form2.h"

#include <QApplication>
#include <QIcon>
#include <memory>

// Start-up: the main window first, shown at once, then the list window,
// hidden; the run ends when the main window is closed. The command line is
// not looked at, and the exit status is always 0.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installSystemTranslations(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/sorvane/MAINICON.svg")));
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
    try {
        TForm1 form1;
        form1.show();
        TForm2 form2;
        form1.setListWindow(&form2);
        app.exec();
    } catch (const std::exception &error) {
        showFailure(nullptr, QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
