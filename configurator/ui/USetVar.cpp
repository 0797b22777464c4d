#include "USetVar.h"

TFSetVar::TFSetVar(Workspace &w, QWidget *parent) : QDialog(parent), ws(w)
{
    setObjectName(QStringLiteral("FSetVar"));
    setWindowTitle(QStringLiteral("Receive Frames"));
}
