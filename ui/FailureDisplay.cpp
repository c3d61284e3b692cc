/*
 * Keeps exceptions thrown by event handlers from reaching Qt's event loop: runHandler() catches
 * them and passes their text to showFailure(), which blocks until the box is closed. Interrupted
 * is swallowed without a message.
 */
#include "ui/FailureDisplay.h"

#include "core/UserError.h"

#include <QApplication>
#include <QMessageBox>

namespace sorvane {

void showFailure(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("failureBox"));
    box.exec();
}

void runHandler(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Interrupted &) {
        // The window is being closed by the signal that stopped the work.
    } catch (const UserError &error) {
        showFailure(parent, error.message());
    } catch (const std::exception &error) {
        showFailure(parent, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace sorvane
