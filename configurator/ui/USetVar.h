#pragma once
#include "Workspace.h"
#include <QDialog>

class TFSetVar : public QDialog
{
    Q_OBJECT
public:
    TFSetVar(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
