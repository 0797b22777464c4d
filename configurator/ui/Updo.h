#pragma once
#include "Workspace.h"
#include <QDialog>

class TFpdo : public QDialog
{
    Q_OBJECT
public:
    TFpdo(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
