#pragma once
#include "Workspace.h"
#include <QDialog>

class TFBootSer : public QDialog
{
    Q_OBJECT
public:
    TFBootSer(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
