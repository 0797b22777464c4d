#include "SimClaimsPage.h"
#include "Controls.h"
#include "PanelParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

SimClaimsPage::SimClaimsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageAddressClaim"));
    CK_Claim = named(new QCheckBox(QStringLiteral("Claim the addresses"), this), "CK_Claim");
    TW_Claims = makeTable(this, "TW_Claims", {QStringLiteral("Address"), QStringLiteral("NAME")},
                          QStringLiteral("Addresses and their NAMEs"));
    auto *claimLayout = new QVBoxLayout(this);
    claimLayout->addWidget(CK_Claim);
    claimLayout->addWidget(TW_Claims);
}
