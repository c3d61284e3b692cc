// Started under a Japanese locale, the standard dialogs speak Japanese.
#include "ui/FileDialogs.h"
#include "ui/Translations.h"
#include "support/ModalScript.h"

#include <QtTest>
#include <QtWidgets>

using namespace sorvane;

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void standardDialogsSpeakTheSystemLanguage()
    {
        QCOMPARE(QLocale().language(), QLocale::Japanese);   // LANG=ja_JP.UTF-8 from the test setup
        QVERIFY(installSystemTranslations(*qApp));

        QWidget parent;
        FileDialog dialog(&parent, FileDialog::Mode::Save, QStringLiteral("wavファイル|*.wav"), "wav", "wavDialog");
        QStringList buttons;
        ModalScript script;
        script.modal("wavDialog", [&](QWidget *window) {
            for (QAbstractButton *button : window->findChild<QDialogButtonBox *>()->buttons())
                buttons << button->text().remove(QLatin1Char('&'));
            static_cast<QDialog *>(window)->reject();
        });
        QVERIFY(!dialog.execute());
        QVERIFY(script.done());
        QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons.join(',')));
        QVERIFY2(buttons.contains(QStringLiteral("保存(S)")), qPrintable(buttons.join(',')));

        QMessageBox box(QMessageBox::Question, "sorvane", "?", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(3), QStringLiteral("いいえ"));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
