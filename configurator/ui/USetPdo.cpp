#include "USetPdo.h"

TFSetPdo::TFSetPdo(Workspace &w, QWidget *parent) : QDialog(parent), ws(w)
{
    setObjectName(QStringLiteral("FSetPdo"));
    setWindowTitle(QStringLiteral("Send Frames"));
}
