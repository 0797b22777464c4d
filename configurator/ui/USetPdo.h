#pragma once
#include "Workspace.h"
#include <QDialog>

class TFSetPdo : public QDialog
{
    Q_OBJECT
public:
    TFSetPdo(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
