#pragma once
#include "PlcExport.h"
#include "Workspace.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Export for PLC": the format, a prefix for the names and a preview of the
// text; "Save..." writes it where the user chooses.
class TFExportPlc : public QDialog
{
    Q_OBJECT
public:
    TFExportPlc(Workspace &ws, QWidget *parent = nullptr);

    QComboBox *CB_Format;
    QLineEdit *E_Prefix;
    QPlainTextEdit *M_Preview;
    QLabel *LMessage;   // why the project cannot be exported, or where it was saved
    QPushButton *btn_Save;
    QPushButton *btn_Close;

    Plc::Format format() const;
    // The text for the current choices; false with the reason shown.
    bool refresh();
    const QByteArray &text() const { return current; }
    // Writes the text whole or not at all; false shows why.
    bool saveTo(const QString &path);
    void btn_SaveClick();

private:
    void showMessage(const QString &text, bool isError);
    Workspace &ws;
    QByteArray current;
};
