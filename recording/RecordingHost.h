#pragma once

#include <QByteArray>
#include <QString>

class RecordingList;

// What the recording sequences need of the main window: its dialogs, the
// controls they drive, its timer and the recording list. Implemented by the
// window; the sequences never see a widget.
class RecordingHost
{
public:
    virtual ~RecordingHost() = default;

    // opendia: true when the user confirmed a file.
    virtual bool showOpenDialog() = 0;
    virtual QByteArray openDialogFileName() const = 0;
    // savedia: true when the user confirmed a name. The name stays readable
    // until the dialog is next confirmed.
    virtual bool showSaveDialog() = 0;
    virtual QByteArray saveDialogFileName() const = 0;

    virtual void setGoEnabled(bool enabled) = 0;
    virtual void setNokori(const QString &text) = 0;
    virtual void setLabel(const QString &text) = 0;
    // Enabling an enabled timer changes nothing; enabling starts a fresh period.
    virtual void setTimerEnabled(bool enabled) = 0;

    // Read live, at the moment each take starts.
    virtual const RecordingList &recordingList() const = 0;
};
