#pragma once
#include "Workspace.h"
#include <QDialog>

class TFDataMap : public QDialog
{
    Q_OBJECT
public:
    TFDataMap(Workspace &ws, QWidget *parent = nullptr);

private:
    Workspace &ws;
};
