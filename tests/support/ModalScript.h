#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace sorvane {

// Answers the program's modal dialogs as a user would, one step at a time in
// the order given: waits for the expected dialog to become the active modal
// widget, then acts on it through its own controls.
class ModalScript : public QObject
{
    Q_OBJECT

public:
    ModalScript();

    // Types path into the file dialog named objectName and confirms it;
    // std::nullopt cancels it.
    ModalScript &fileDialog(const QString &objectName, const std::optional<QString> &path);
    // Inspects a message box, then presses button.
    ModalScript &messageBox(std::function<void(QMessageBox *)> inspect,
                            QMessageBox::StandardButton button = QMessageBox::Ok);
    // Runs any step on the active modal widget, which it closes itself.
    ModalScript &modal(const QString &objectName, std::function<void(QWidget *)> act);

    bool done() const { return steps_.empty(); }
    int remaining() const { return int(steps_.size()); }

private:
    struct Step
    {
        std::function<bool(QWidget *)> matches;
        std::function<void(QWidget *)> act;
    };

    void poll();

    std::deque<Step> steps_;
    QTimer timer_;
};

} // namespace sorvane
