#pragma once
#include "Workspace.h"
#include <QDialog>

class QLineEdit;
class QPushButton;

// "New project": makes a new, empty project folder below PROJECTS.
class TFsaveproj : public QDialog
{
    Q_OBJECT
public:
    TFsaveproj(Workspace &ws, QWidget *parent = nullptr);

    QString destinationFolder; // set by the main window before every showing
    QString enteredName;

    QLineEdit *Edit1;
    QPushButton *bitbtn1;
    QPushButton *bitbtn2;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override; // Esc: closes like "Cancel"

private:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    bool FormCloseQuery() const { return mayClose; }

    Workspace &ws;
    bool mayClose = true;
};
