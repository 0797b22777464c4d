#include "ScanGroupsPage.h"
#include "Controls.h"
#include "ScanTableModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

ScanGroupsPage::ScanGroupsPage(QWidget *parent, QAbstractItemModel *shown) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageGroups"));
    E_Filter = new QLineEdit(this);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setPlaceholderText(QStringLiteral("PGN, address, acronym or name"));
    auto *filterLabel = makeLabel(this, "L_Filter", QStringLiteral("&Filter"), E_Filter);
    CB_Channel = new QComboBox(this);
    CB_Channel->setObjectName(QStringLiteral("CB_Channel"));
    CB_Channel->setEnabled(false);
    auto *channelLabel = makeLabel(this, "L_Channel", QStringLiteral("B&us"), CB_Channel);
    TV_Scan = new QTableView(this);
    TV_Scan->setObjectName(QStringLiteral("TV_Scan"));
    TV_Scan->setModel(shown);
    TV_Scan->setSortingEnabled(true);
    TV_Scan->sortByColumn(ScanTableModel::ColDataPage, Qt::AscendingOrder);
    TV_Scan->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV_Scan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Scan->verticalHeader()->hide();
    TV_Scan->horizontalHeader()->setStretchLastSection(true);
    TV_Scan->setAlternatingRowColors(true);
    // One line per group; a long name is read in full by widening its column.
    TV_Scan->setWordWrap(false);
    // Tab goes on to the next control; the arrow keys move inside the table.
    TV_Scan->setTabKeyNavigation(false);
    TV_Scan->verticalHeader()->setDefaultSectionSize(TV_Scan->fontMetrics().height() + 8);
    auto *tableLabel = makeLabel(this, "L_Table", QStringLiteral("Parameter &groups on the bus"), TV_Scan);
    L_Other = new QLabel(this);
    L_Other->setObjectName(QStringLiteral("L_Other"));
    L_Other->setVisible(false);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(tableLabel);
    filterRow->addStretch();
    filterRow->addWidget(channelLabel);
    filterRow->addWidget(CB_Channel);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(E_Filter);
    auto *v = new QVBoxLayout(this);
    v->addLayout(filterRow);
    v->addWidget(TV_Scan, 1);
    v->addWidget(L_Other);
}
