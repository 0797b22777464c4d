#include "SimCodesPage.h"
#include "Controls.h"
#include "Dm1.h"
#include "PanelParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QComboBox *lampBox(QWidget *parent, const char *name)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItems(Dm1::lampStateNames());
    return c;
}

} // namespace

SimCodesPage::SimCodesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageTroubleCodes"));
    CK_Dm1 = named(new QCheckBox(QStringLiteral("Send DM1"), this), "CK_Dm1");
    SB_Dm1Source = named(new QSpinBox(this), "SB_Dm1Source");
    SB_Dm1Source->setRange(0, 253);
    TW_Codes = makeTable(this, "TW_Codes",
                         {QStringLiteral("SPN"), QStringLiteral("FMI"), QStringLiteral("Occurrences"),
                          QStringLiteral("Meaning")},
                         QStringLiteral("Active trouble codes"));
    TW_Codes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    E_Spn = named(new QLineEdit(this), "E_Spn");
    SB_Fmi = named(new QSpinBox(this), "SB_Fmi");
    SB_Fmi->setRange(0, 31);
    SB_Oc = named(new QSpinBox(this), "SB_Oc");
    SB_Oc->setRange(0, 126);
    SB_Oc->setValue(1);
    BtnAddCode = makeButton(this, "BtnAddCode", QStringLiteral("Add Code"));
    BtnRemoveCode = makeButton(this, "BtnRemoveCode", QStringLiteral("Remove Code"));
    CB_Mil = lampBox(this, "CB_Mil");
    CB_Rsl = lampBox(this, "CB_Rsl");
    CB_Awl = lampBox(this, "CB_Awl");
    CB_Pl = lampBox(this, "CB_Pl");
    auto *dmGrid = new QGridLayout;
    dmGrid->addWidget(CK_Dm1, 0, 0);
    dmGrid->addWidget(makeLabel(this, "L_Dm1Source", QStringLiteral("From &address"), SB_Dm1Source), 0, 1);
    dmGrid->addWidget(SB_Dm1Source, 0, 2);
    dmGrid->addWidget(makeLabel(this, "L_Spn", QStringLiteral("SP&N"), E_Spn), 1, 0);
    dmGrid->addWidget(E_Spn, 1, 1);
    dmGrid->addWidget(makeLabel(this, "L_Fmi", QStringLiteral("&FMI"), SB_Fmi), 1, 2);
    dmGrid->addWidget(SB_Fmi, 1, 3);
    dmGrid->addWidget(makeLabel(this, "L_Oc", QStringLiteral("&Occurrences"), SB_Oc), 1, 4);
    dmGrid->addWidget(SB_Oc, 1, 5);
    dmGrid->addWidget(BtnAddCode, 1, 6);
    dmGrid->addWidget(BtnRemoveCode, 1, 7);
    dmGrid->addWidget(makeLabel(this, "L_Mil", QStringLiteral("Malfunction &lamp"), CB_Mil), 2, 0);
    dmGrid->addWidget(CB_Mil, 2, 1);
    dmGrid->addWidget(makeLabel(this, "L_Rsl", QStringLiteral("&Red stop lamp"), CB_Rsl), 2, 2);
    dmGrid->addWidget(CB_Rsl, 2, 3);
    dmGrid->addWidget(makeLabel(this, "L_Awl", QStringLiteral("Amber &warning lamp"), CB_Awl), 2, 4);
    dmGrid->addWidget(CB_Awl, 2, 5);
    dmGrid->addWidget(makeLabel(this, "L_Pl", QStringLiteral("&Protect lamp"), CB_Pl), 2, 6);
    dmGrid->addWidget(CB_Pl, 2, 7);
    auto *dmLayout = new QVBoxLayout(this);
    dmLayout->addLayout(dmGrid);
    dmLayout->addWidget(TW_Codes);
}
