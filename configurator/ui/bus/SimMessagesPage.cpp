#include "SimMessagesPage.h"
#include "Controls.h"
#include "PanelParts.h"
#include "SimModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

SimMessagesPage::SimMessagesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageMessages"));
    TW_Messages = makeTable(this, "TW_Messages",
                            {QStringLiteral("On"), QStringLiteral("Message"), QStringLiteral("PGN"),
                             QStringLiteral("Source"), QStringLiteral("Priority"), QStringLiteral("Bytes"),
                             QStringLiteral("Cycle (ms)"), QStringLiteral("Rate from")},
                            QStringLiteral("Simulated messages"));
    TW_Signals = makeTable(this, "TW_Signals",
                           {QStringLiteral("Signal"), QStringLiteral("Value"), QStringLiteral("Waveform"),
                            QStringLiteral("Unit")},
                           QStringLiteral("Signals of the message"));
    TW_Signals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CB_Wave = named(new QComboBox(this), "CB_Wave");
    CB_Wave->addItems({QStringLiteral("Constant"), QStringLiteral("Ramp"), QStringLiteral("Sine"),
                       QStringLiteral("Step"), QStringLiteral("Not available")});
    E_Value = named(new QLineEdit(this), "E_Value");
    S_Value = named(new QSlider(Qt::Horizontal, this), "S_Value");
    S_Value->setRange(0, kSliderSteps);
    S_Value->setAccessibleName(QStringLiteral("Value slider"));
    E_Low = named(new QLineEdit(this), "E_Low");
    E_High = named(new QLineEdit(this), "E_High");
    SB_Period = named(new QSpinBox(this), "SB_Period");
    SB_Period->setRange(1, 86400000);
    SB_Period->setSuffix(QStringLiteral(" ms"));
    SB_BamSpacing = named(new QSpinBox(this), "SB_BamSpacing");
    SB_BamSpacing->setRange(Sim::Setup::kMinBamSpacingMs, Sim::Setup::kMaxBamSpacingMs);
    SB_BamSpacing->setSuffix(QStringLiteral(" ms"));
    CK_DbcOnly = named(new QCheckBox(QStringLiteral("Also the DBC messages no row takes"), this), "CK_DbcOnly");
    auto *valueGrid = new QGridLayout;
    valueGrid->addWidget(makeLabel(this, "L_Wave", QStringLiteral("&Waveform"), CB_Wave), 0, 0);
    valueGrid->addWidget(CB_Wave, 0, 1);
    valueGrid->addWidget(makeLabel(this, "L_Value", QStringLiteral("&Value"), E_Value), 0, 2);
    valueGrid->addWidget(E_Value, 0, 3);
    valueGrid->addWidget(S_Value, 0, 4, 1, 2);
    valueGrid->addWidget(makeLabel(this, "L_Low", QStringLiteral("&From"), E_Low), 1, 0);
    valueGrid->addWidget(E_Low, 1, 1);
    valueGrid->addWidget(makeLabel(this, "L_High", QStringLiteral("&To"), E_High), 1, 2);
    valueGrid->addWidget(E_High, 1, 3);
    valueGrid->addWidget(makeLabel(this, "L_Period", QStringLiteral("P&eriod"), SB_Period), 1, 4);
    valueGrid->addWidget(SB_Period, 1, 5);
    valueGrid->addWidget(makeLabel(this, "L_BamSpacing", QStringLiteral("BAM packet &spacing"), SB_BamSpacing), 2, 0);
    valueGrid->addWidget(SB_BamSpacing, 2, 1);
    valueGrid->addWidget(CK_DbcOnly, 2, 2, 1, 4);
    auto *msgLayout = new QVBoxLayout(this);
    msgLayout->addWidget(TW_Messages, 3);
    msgLayout->addWidget(TW_Signals, 2);
    msgLayout->addLayout(valueGrid);
}
