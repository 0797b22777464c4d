/*
 * Builds the signals page: a notice, a filter line and the table, from top to bottom. It sets no
 * model and connects nothing; the filter and the table work only once the page's user ties them
 * together.
 */
#include "MonitorSignalsPage.h"
#include "Controls.h"
#include "PanelParts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

MonitorSignalsPage::MonitorSignalsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageSignals"));
    E_Filter = new QLineEdit(this);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setPlaceholderText(QStringLiteral("row, mnemonic or signal"));
    auto *filterLabel = makeLabel(this, "L_Filter", QStringLiteral("Filte&r"), E_Filter);
    TV_Signals = makeTableView(this, "TV_Signals");
    TV_Signals->setAccessibleName(QStringLiteral("Signals"));
    // A click selects the whole signal, not one cell.
    TV_Signals->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV_Signals->setAlternatingRowColors(true);
    TV_Signals->verticalHeader()->hide();
    TV_Signals->horizontalHeader()->setStretchLastSection(true);
    auto *filterRow = new QHBoxLayout;
    filterRow->addStretch();
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(E_Filter);
    L_NoDbc = new QLabel(QStringLiteral("No DBC file in this project: import one in Receive Frames to see signals."), this);
    L_NoDbc->setObjectName(QStringLiteral("L_NoDbc"));
    L_NoDbc->setWordWrap(true);
    // Hidden until the page's user finds there is no DBC file; while hidden it takes no room in
    // the layout.
    L_NoDbc->setVisible(false);
    auto *sv = new QVBoxLayout(this);
    sv->addWidget(L_NoDbc);
    sv->addLayout(filterRow);
    sv->addWidget(TV_Signals, 1);
}
