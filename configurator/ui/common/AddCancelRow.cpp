#include "AddCancelRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AddCancelRow makeAddCancelRow(QWidget *parent)
{
    AddCancelRow r;
    r.count = new QLabel(parent);
    r.count->setObjectName(QStringLiteral("L_Count"));
    r.add = new QPushButton(QStringLiteral("Add"), parent);
    r.add->setObjectName(QStringLiteral("BtnAdd"));
    r.cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    r.cancel->setObjectName(QStringLiteral("BtnCancel"));
    r.cancel->setAutoDefault(false);
    r.layout = new QHBoxLayout;
    r.layout->addWidget(r.count);
    r.layout->addStretch();
    r.layout->addWidget(r.add);
    r.layout->addWidget(r.cancel);
    return r;
}
