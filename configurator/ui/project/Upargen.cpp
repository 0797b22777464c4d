#include "Upargen.h"
#include "Accessibility.h"
#include "Messages.h"
#include "WindowPlace.h"
#include "TextInput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QGroupBox *group(QWidget *parent, const QString &title)
{
    auto *g = new QGroupBox(title, parent);
    // Else an inner group is announced with the title of the group around it.
    g->setAccessibleName(title);
    return g;
}

QLabel *labelFor(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

} // namespace

TFpargen::TFpargen(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ws(w)
{
    Accessibility::install();
    setObjectName(QStringLiteral("Fpargen"));
    setWindowTitle(QStringLiteral("SET COMMUNICATION"));

    // J1939 side.
    auto *j1939 = group(this, QStringLiteral(" J1939 "));
    ComboBox2 = named(new QComboBox(j1939), "ComboBox2");
    ComboBox2->addItems(PargenDoc::canBaudRates());
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    auto *baudRow = new QHBoxLayout;
    baudRow->addWidget(labelFor(j1939, QStringLiteral("Baud rate"), ComboBox2));
    baudRow->addWidget(ComboBox2);
    baudRow->addStretch();

    auto *canType = group(j1939, QStringLiteral(" CAN Type "));
    RB_CT_A = named(new QRadioButton(QStringLiteral("CAN 2.0A 11Bit"), canType), "RB_CT_A");
    RB_CT_A->setEnabled(false);
    RB_CT_B = named(new QRadioButton(QStringLiteral("CAN 2.0B 29Bit"), canType), "RB_CT_B");
    auto *ctLayout = new QVBoxLayout(canType);
    ctLayout->addWidget(RB_CT_A);
    ctLayout->addWidget(RB_CT_B);

    auto *sendData = group(j1939, QStringLiteral(" Send Data "));
    RB_Sen_Cha = named(new QRadioButton(QStringLiteral("Send Frame on Data Change"), sendData), "RB_Sen_Cha");
    RB_Sen_Eve = named(new QRadioButton(QStringLiteral("Send Frame Every "), sendData), "RB_Sen_Eve");
    Edit2 = named(new QLineEdit(sendData), "Edit2");
    Edit2->setAccessibleName(QStringLiteral("Send Frame Every (ms)"));
    RB_Sen_DEF = named(new QRadioButton(QStringLiteral("Decide For Each Frames"), sendData), "RB_Sen_DEF");
    auto *everyRow = new QHBoxLayout;
    everyRow->addWidget(RB_Sen_Eve);
    everyRow->addWidget(Edit2);
    everyRow->addWidget(new QLabel(QStringLiteral("ms"), sendData));
    everyRow->addStretch();
    auto *sdLayout = new QVBoxLayout(sendData);
    sdLayout->addWidget(RB_Sen_Cha);
    sdLayout->addLayout(everyRow);
    sdLayout->addWidget(RB_Sen_DEF);

    auto *timeOut = group(j1939, QStringLiteral(" TimeOut DATA "));
    E_TOD_CAN = named(new QLineEdit(timeOut), "E_TOD_CAN");
    auto *toLayout = new QHBoxLayout(timeOut);
    toLayout->addWidget(labelFor(timeOut, QStringLiteral("TimeOut Data"), E_TOD_CAN));
    toLayout->addWidget(E_TOD_CAN);
    toLayout->addWidget(new QLabel(QStringLiteral("s"), timeOut));
    toLayout->addStretch();

    auto *peer = group(j1939, QStringLiteral(" Peer to Peer "));
    CB_Peer_Peer = named(new QCheckBox(QStringLiteral("Enable Peer to Peer"), peer), "CB_Peer_Peer");
    CB_FilterF = named(new QCheckBox(QStringLiteral("Filter FECA "), peer), "CB_FilterF");
    E_TO_FECA = named(new QLineEdit(peer), "E_TO_FECA");
    E_TO_FECA->setAccessibleName(QStringLiteral("Filter FECA time-out (ms)"));
    auto *fecaRow = new QHBoxLayout;
    fecaRow->addWidget(CB_FilterF);
    fecaRow->addWidget(E_TO_FECA);
    fecaRow->addWidget(new QLabel(QStringLiteral("ms"), peer));
    fecaRow->addStretch();
    auto *peerLayout = new QVBoxLayout(peer);
    peerLayout->addWidget(CB_Peer_Peer);
    peerLayout->addLayout(fecaRow);

    auto *jLayout = new QVBoxLayout(j1939);
    jLayout->addLayout(baudRow);
    jLayout->addWidget(canType);
    jLayout->addWidget(sendData);
    jLayout->addWidget(timeOut);
    jLayout->addWidget(peer);

    // PROFIBUS side.
    auto *profi = group(this, QStringLiteral(" PROFIBUS "));
    E_Pro_ID = named(new QLineEdit(profi), "E_Pro_ID");
    CB_Pro_Baud = named(new QComboBox(profi), "CB_Pro_Baud");
    CB_Pro_Baud->addItems(PargenDoc::profiBaudRates());
    CB_Pro_Baud->setEnabled(false);
    CB_Pro_Module = named(new QCheckBox(QStringLiteral("Module for every J1939 Frame"), profi), "CB_Pro_Module");
    CB_Send_J1939_PROFI =
        named(new QCheckBox(QStringLiteral("Send J1939 Frames with PROFIBUS"), profi), "CB_Send_J1939_PROFI");
    auto *pGrid = new QGridLayout;
    pGrid->addWidget(labelFor(profi, QStringLiteral("ID Dev."), E_Pro_ID), 0, 0);
    pGrid->addWidget(E_Pro_ID, 0, 1);
    pGrid->addWidget(labelFor(profi, QStringLiteral("Baud rate"), CB_Pro_Baud), 1, 0);
    pGrid->addWidget(CB_Pro_Baud, 1, 1);
    pGrid->setColumnStretch(2, 1);
    auto *pLayout = new QVBoxLayout(profi);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(CB_Pro_Module);
    pLayout->addWidget(CB_Send_J1939_PROFI);

    for (QLineEdit *e : {Edit2, E_TOD_CAN, E_TO_FECA, E_Pro_ID})
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    for (QLineEdit *e : {Edit2, E_TOD_CAN, E_TO_FECA, E_Pro_ID})
        TextInput::guard(e);
    TextInput::guard(ComboBox2);

    bitbtn1 = named(new QPushButton(QStringLiteral("OK"), this), "bitbtn1");
    bitbtn1->setDefault(true);
    bitbtn2 = named(new QPushButton(QStringLiteral("Cancel"), this), "bitbtn2");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bitbtn1);
    buttons->addWidget(bitbtn2);

    auto *v = new QVBoxLayout(this);
    v->addWidget(j1939);
    v->addWidget(profi);
    v->addLayout(buttons);

    connect(bitbtn1, &QPushButton::clicked, this, &TFpargen::BitBtn1Click);
    connect(bitbtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The design values, as at the first showing.
    PargenSettings design = PargenDoc::defaults();
    showSettings(design);
    E_Pro_ID->setText(QStringLiteral("20"));
    setFixedSize(sizeHint());
    WindowPlace::centreWhenShown(this);
}

PargenSettings TFpargen::settings() const
{
    PargenSettings s;
    // Only a choice from the list gives a baud rate, not other typed text.
    s.canBaud = ComboBox2->findText(ComboBox2->currentText(), Qt::MatchExactly);
    s.sendData = RB_Sen_Cha->isChecked() ? 0 : RB_Sen_Eve->isChecked() ? 1 : 2;
    s.delaySend = Edit2->text();
    s.timeOut = E_TOD_CAN->text();
    s.peer = CB_Peer_Peer->isChecked();
    s.filterFeca = CB_FilterF->isChecked();
    s.timeOutFeca = E_TO_FECA->text();
    s.profiId = E_Pro_ID->text();
    s.profiBaud = 10;
    s.profiModule = CB_Pro_Module->isChecked();
    s.sendJ1939 = CB_Send_J1939_PROFI->isChecked();
    return s;
}

void TFpargen::showSettings(const PargenSettings &s)
{
    ComboBox2->setCurrentIndex(s.canBaud);
    if (s.canBaud < 0)
        ComboBox2->setEditText(QString());
    RB_CT_B->setChecked(true);
    (s.sendData == 0 ? RB_Sen_Cha : s.sendData == 1 ? RB_Sen_Eve : RB_Sen_DEF)->setChecked(true);
    Edit2->setText(s.delaySend);
    E_TOD_CAN->setText(s.timeOut);
    CB_Peer_Peer->setChecked(s.peer);
    CB_FilterF->setChecked(s.filterFeca);
    E_TO_FECA->setText(s.timeOutFeca);
    E_Pro_ID->setText(s.profiId);
    CB_Pro_Baud->setCurrentIndex(10);
    CB_Pro_Module->setChecked(s.profiModule);
    CB_Send_J1939_PROFI->setChecked(s.sendJ1939);
}

void TFpargen::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFpargen::FormShow()
{
    ComboBox2->setFocus();
    // Every control is set, so nothing of an earlier project shows through.
    PargenSettings s = PargenDoc::defaults();
    const QString path = ws.ParGenPath;
    if (ProjectDoc::exists(path)) {
        XmlElement root;
        QString error;
        if (!ProjectDoc::load(path, root, &error)) {
            showSettings(s);
            Messages::error(this, error);
            return;
        }
        const bool ok = PargenDoc::load(root, &s, &error);
        showSettings(s);
        if (!ok)
            Messages::error(this, path + QStringLiteral(": ") + error);
        return;
    }
    showSettings(s);
}

void TFpargen::BitBtn1Click()
{
    const PargenSettings s = settings();
    QString message;
    if (!PargenDoc::check(s, &message)) {
        Messages::error(this, message);
        return;
    }
    if (!ProjectDoc::save(ws.ParGenPath, PargenDoc::build(s), &message)) {
        Messages::error(this, message);
        return;
    }
    accept();
}
