#pragma once

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The foot of the dialogs that add rows to a frame table: a count on the
// left, "Add" and "Cancel" on the right. Which button is the default stays
// with the dialog.
struct AddCancelRow {
    QLabel *count;       // L_Count
    QPushButton *add;    // BtnAdd
    QPushButton *cancel; // BtnCancel
    QHBoxLayout *layout;
};

AddCancelRow makeAddCancelRow(QWidget *parent);
