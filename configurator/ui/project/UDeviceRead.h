#pragma once
#include "Workspace.h"

#include <QByteArray>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Read from Device" in the update dialog: the device's configuration image
// read through the updater, compared with the open project, and kept as a
// new project or as an image file.
class TDeviceRead : public QWidget
{
    Q_OBJECT
public:
    // port: the port as the dialog's list shows it.
    TDeviceRead(Workspace &ws, std::function<QString()> port, QWidget *parent = nullptr);

    QPushButton *BRead;
    QLabel *LResult;
    QPlainTextEdit *TDifferences;
    QPushButton *BSaveProject;
    QPushButton *BSaveImage;

    // Where to save: a new folder, or a file; empty when the user cancels.
    // File dialogs by default; tests put their own here.
    std::function<QString(QWidget *parent, const QString &suggested)> chooseNewFolder, chooseImageFile;

    QByteArray image() const { return deviceImage; }

public slots:
    void BReadClick();
    void BSaveProjectClick();
    void BSaveImageClick();

private:
    void showResult(const QString &text, const QString &report = QString());

    Workspace &ws;
    std::function<QString()> port;
    QByteArray deviceImage;
};
