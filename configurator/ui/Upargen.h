#pragma once
#include "Workspace.h"
#include <QDialog>

class TFpargen : public QDialog
{
    Q_OBJECT
public:
    TFpargen(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
