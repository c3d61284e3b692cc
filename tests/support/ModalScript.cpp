/*
 * Works through a queue of steps with a 20 ms timer, which keeps firing inside the event loop a
 * modal dialog runs. The builder calls append pairs of a test and an action; poll() compares only
 * the front pair with the active modal widget, so a dialog that does not match stays open and
 * holds up the steps behind it. A matching step leaves the queue before its action runs, so done()
 * can be true a moment before the last dialog has been answered.
 */
#include "ModalScript.h"

#include <QApplication>
#include <QFileDialog>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace sorvane {

ModalScript::ModalScript()
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
    timer_.start();
}

ModalScript &ModalScript::fileDialog(const QString &objectName, const std::optional<QString> &path)
{
    steps_.push_back({[objectName](QWidget *w) {
                          return qobject_cast<QFileDialog *>(w) && w->objectName() == objectName;
                      },
                      [path](QWidget *w) {
                          auto *dialog = static_cast<QFileDialog *>(w);
                          if (!path) {
                              dialog->reject();
                              return;
                          }
                          // The line edit's object name inside Qt's own file dialog; a native
                          // dialog has none.
                          auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                          edit->setText(*path);
                          QTest::keyClick(edit, Qt::Key_Return);
                      }});
    return *this;
}

ModalScript &ModalScript::messageBox(std::function<void(QMessageBox *)> inspect,
                                     QMessageBox::StandardButton button)
{
    steps_.push_back({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                      [inspect, button](QWidget *w) {
                          auto *box = static_cast<QMessageBox *>(w);
                          // inspect may be empty when only the button matters.
                          if (inspect)
                              inspect(box);
                          box->button(button)->click();
                      }});
    return *this;
}

ModalScript &ModalScript::modal(const QString &objectName, std::function<void(QWidget *)> act)
{
    steps_.push_back({[objectName](QWidget *w) { return w->objectName() == objectName; }, std::move(act)});
    return *this;
}

void ModalScript::poll()
{
    if (steps_.empty())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !steps_.front().matches(modal))
        return;
    // Copied first, because pop_front() destroys the original.
    Step step = steps_.front();
    steps_.pop_front();
    // Acted on from a timer of its own, so that a dialog that this step opens
    // inside its own modal loop is answered by the next poll.
    QTimer::singleShot(0, modal, [act = step.act, modal] { act(modal); });
}

} // namespace sorvane
