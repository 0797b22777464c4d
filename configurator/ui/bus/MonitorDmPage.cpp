/*
 * Builds the page of trouble codes: a choice of SPN conversion above a read-only table of 13
 * columns. It makes and lays out the widgets only; the table starts without rows, and the public
 * members are there for the page's user to fill and read.
 */
#include "MonitorDmPage.h"
#include "Controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

MonitorDmPage::MonitorDmPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageDm"));
    CB_SpnMethod = new QComboBox(this);
    CB_SpnMethod->setObjectName(QStringLiteral("CB_SpnMethod"));
    // The entries carry no data, so only their order or text tells them apart: index 0 is Version
    // 1, index 2 is Version 3.
    CB_SpnMethod->addItem(QStringLiteral("Version 1"));
    CB_SpnMethod->addItem(QStringLiteral("Version 2"));
    CB_SpnMethod->addItem(QStringLiteral("Version 3"));
    auto *methodLabel =
        makeLabel(this, "L_SpnMethod", QStringLiteral("SPN con&version of codes with the CM bit set"), CB_SpnMethod);
    TW_Dm = new QTableWidget(0, 13, this);
    TW_Dm->setObjectName(QStringLiteral("TW_Dm"));
    TW_Dm->setAccessibleName(QStringLiteral("Diagnostic trouble codes"));
    TW_Dm->setHorizontalHeaderLabels({QStringLiteral("Message"), QStringLiteral("SA"), QStringLiteral("MIL"),
                                      QStringLiteral("Red Stop"), QStringLiteral("Amber Warning"),
                                      QStringLiteral("Protect"), QStringLiteral("SPN"), QStringLiteral("SPN Name"),
                                      QStringLiteral("FMI"), QStringLiteral("Failure Mode"), QStringLiteral("OC"),
                                      QStringLiteral("CM"), QStringLiteral("Age")});
    TW_Dm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of walking through its cells.
    TW_Dm->setTabKeyNavigation(false);
    TW_Dm->verticalHeader()->hide();
    // The short columns as wide as they need, the two names share the rest
    // and wrap, so that a code is read whole without scrolling sideways.
    TW_Dm->setWordWrap(true);
    // This call sets every column, so it must come before the two exceptions. Their numbers, 7 for
    // SPN Name and 9 for Failure Mode, follow the order of the labels above.
    TW_Dm->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TW_Dm->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    TW_Dm->horizontalHeader()->setSectionResizeMode(9, QHeaderView::Stretch);
    TW_Dm->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A row is never lower than one line of text plus 6 pixels.
    TW_Dm->verticalHeader()->setMinimumSectionSize(TW_Dm->fontMetrics().height() + 6);
    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(CB_SpnMethod);
    methodRow->addStretch();
    auto *dv = new QVBoxLayout(this);
    dv->addLayout(methodRow);
    dv->addWidget(TW_Dm, 1);
}
