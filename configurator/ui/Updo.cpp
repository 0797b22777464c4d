#include "Updo.h"

TFpdo::TFpdo(Workspace &w, QWidget *parent) : QDialog(parent), ws(w)
{
    setObjectName(QStringLiteral("Fpdo"));
    setWindowTitle(QStringLiteral("Send Timer"));
}
