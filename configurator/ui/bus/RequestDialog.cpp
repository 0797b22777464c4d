#include "RequestDialog.h"
#include "AddressClaims.h"
#include "CanConnection.h"
#include "Controls.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "Messages.h"
#include "ScanRows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kDm2 = 0xFECB;  // previously active codes
constexpr uint32_t kDm3 = 0xFECC;  // clear previously active codes
constexpr uint32_t kDm11 = 0xFED3; // clear active codes

QString addressText(int a)
{
    return a == 255 ? QStringLiteral("all") : QString::number(a);
}

} // namespace

RequestDialog::RequestDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFRequest"));
    setWindowTitle(QStringLiteral("Request a Parameter Group"));
    CB_Target = new QComboBox(this);
    CB_Target->setObjectName(QStringLiteral("CB_Target"));
    E_Pgn = new QLineEdit(QStringLiteral("0xFEEB"), this);
    E_Pgn->setObjectName(QStringLiteral("E_Pgn"));
    E_To = new QLineEdit(QStringLiteral("all"), this);
    E_To->setObjectName(QStringLiteral("E_To"));
    E_To->setToolTip(QStringLiteral("An address from 0 to 253, or \"all\" (255)"));
    E_From = new QLineEdit(QStringLiteral("0xF9"), this);
    E_From->setObjectName(QStringLiteral("E_From"));
    E_From->setToolTip(QStringLiteral("Our address, 0 to 253; 0xF9 is the usual one of a service tool"));
    BtnSend = makeButton(this, "BtnSend", QStringLiteral("&Send Request"));
    BtnDm2 = makeButton(this, "BtnDm2", QStringLiteral("Request D&M2"));
    BtnDm3 = makeButton(this, "BtnDm3", QStringLiteral("Clear Previous Codes (DM&3)..."));
    BtnDm11 = makeButton(this, "BtnDm11", QStringLiteral("Clear Active Codes (DM&11)..."));
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("Close"));
    TW_Answers = new QTableWidget(0, 6, this);
    TW_Answers->setObjectName(QStringLiteral("TW_Answers"));
    TW_Answers->setAccessibleName(QStringLiteral("Answers"));
    TW_Answers->setHorizontalHeaderLabels({QStringLiteral("Time (s)"), QStringLiteral("Source"), QStringLiteral("PGN"),
                                           QStringLiteral("Length"), QStringLiteral("Data"), QStringLiteral("Transport")});
    TW_Answers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW_Answers->horizontalHeader()->setStretchLastSection(true);
    TW_Answers->verticalHeader()->hide();
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(makeLabel(this, "L_Target", QStringLiteral("Project &row:"), CB_Target), CB_Target);
    form->addRow(makeLabel(this, "L_Pgn", QStringLiteral("&PGN:"), E_Pgn), E_Pgn);
    form->addRow(makeLabel(this, "L_To", QStringLiteral("&To address:"), E_To), E_To);
    form->addRow(makeLabel(this, "L_From", QStringLiteral("&From address:"), E_From), E_From);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnSend, BtnDm2, BtnDm3, BtnDm11})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(BtnClose);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    v->addWidget(TW_Answers, 1);
    v->addWidget(L_Status);
    resize(640, 420);

    connect(CB_Target, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i <= 0 || i > targets.size())
            return;
        const Target &t = targets.at(i - 1);
        E_Pgn->setText(J1939::pgnText(t.pgn & 0xFFFF).replace(0, 2, (t.pgn >> 16) ? QStringLiteral("0x1") : QStringLiteral("0x")));
        E_To->setText(addressText(t.address));
        sendRequest();
    });
    connect(BtnSend, &QPushButton::clicked, this, [this] { sendRequest(); });
    connect(E_Pgn, &QLineEdit::returnPressed, this, [this] { sendRequest(); });
    connect(BtnDm2, &QPushButton::clicked, this, [this] {
        E_Pgn->setText(J1939::pgnText(kDm2));
        sendRequest();
    });
    connect(BtnDm3, &QPushButton::clicked, this, [this] { clearCodes(kDm3, QStringLiteral("previously active")); });
    connect(BtnDm11, &QPushButton::clicked, this, [this] { clearCodes(kDm11, QStringLiteral("active")); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::close);
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, &RequestDialog::tick);
    clock.start();
    setTargets({});
    updateControls();
}

RequestDialog::~RequestDialog() = default;

void RequestDialog::setDevice(CanConnection *d)
{
    device = d;
    updateControls();
}

void RequestDialog::setTargets(const QVector<Target> &t)
{
    targets = t;
    CB_Target->clear();
    CB_Target->addItem(t.isEmpty() ? QStringLiteral("(the project has no receive rows)")
                                   : QStringLiteral("(choose a row to ask for it)"));
    for (const Target &x : t)
        CB_Target->addItem(x.label);
}

void RequestDialog::setClaims(const J1939::AddressClaims *c, int channel)
{
    claims = c;
    claimsChannel = channel;
}

void RequestDialog::updateControls()
{
    const bool open = device && device->connected();
    for (QPushButton *b : {BtnSend, BtnDm2, BtnDm3, BtnDm11})
        b->setEnabled(open);
    CB_Target->setEnabled(open && !targets.isEmpty());
    if (!open)
        L_Status->setText(QStringLiteral("No bus is open: start listening in the window first."));
}

int64_t RequestDialog::nowUs() const
{
    return clock.nsecsElapsed() / 1000;
}

bool RequestDialog::sendRequest()
{
    QString to = E_To->text().trimmed();
    if (to.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        to = QStringLiteral("255");
    const auto address = IntegerText::parse(to);
    BusScan::Request check;
    QString message;
    if (!BusScan::buildRequest(E_Pgn->text().trimmed(), E_From->text().trimmed(), &check, &message)) {
        L_Status->setText(message);
        return false;
    }
    if (!address || *address < 0 || *address > 255 || *address == 254) {
        L_Status->setText(QStringLiteral("The address to ask must be between 0 and 253, or \"all\"."));
        return false;
    }
    return send(check.pgn, int(*address));
}

bool RequestDialog::send(uint32_t pgn, int to)
{
    updateControls();
    if (!device || !device->connected())
        return false;
    const auto from = IntegerText::parse(E_From->text().trimmed());
    requester = std::make_unique<Capture::Requester>(pgn, to, from ? int(*from) : Capture::Requester::kServiceTool);
    sentUs = nowUs();
    const Capture::CanFrame f = requester->request(sentUs);
    QString why;
    if (!device->write(f, &why)) {
        L_Status->setText(QStringLiteral("The request could not be sent: %1").arg(why));
        requester.reset();
        return false;
    }
    TW_Answers->setRowCount(0);
    L_Status->setText(QStringLiteral("Request for %1 sent to %2 from %3; waiting for answers.")
                          .arg(J1939::pgnText(pgn & 0xFFFF), addressText(to))
                          .arg(requester->from()));
    timer.start();
    return true;
}

void RequestDialog::clearCodes(uint32_t pgn, const QString &what)
{
    QString to = E_To->text().trimmed();
    const auto address = IntegerText::parse(to);
    if (!address || *address < 0 || *address > 253) {
        L_Status->setText(QStringLiteral("Codes are cleared on one controller: give its address in \"To address\"."));
        return;
    }
    QString who = QStringLiteral("the controller at address %1").arg(*address);
    // The holder on the bus the window listens to (a capture's buses may differ).
    uint64_t name = 0;
    bool known = false;
    if (claims)
        for (const J1939::AddressClaims::Entry &e : claims->entries())
            if (!known && e.sourceAddress == int(*address) && e.state == J1939::AddressClaims::State::Claimed
                && (claimsChannel < 0 || e.channel == claimsChannel)) {
                name = e.name;
                known = true;
            }
    if (known) {
        const J1939::Name n = J1939::Name::decode(name);
        const QString function = J1939::functionName(n.function, n.industryGroup, n.vehicleSystem);
        who = QStringLiteral("the controller at address %1 (%2NAME %3)")
                  .arg(*address)
                  .arg(function.isEmpty() ? QString() : function + QStringLiteral(", "), J1939::nameText(name));
    }
    if (!Messages::question(this, QStringLiteral("Clear the %1 trouble codes of %2? They cannot be brought back.")
                                      .arg(what, who)))
        return;
    E_Pgn->setText(J1939::pgnText(pgn));
    send(pgn, int(*address));
}

void RequestDialog::takeFrame(const Capture::CanFrame &f)
{
    if (!requester)
        return;
    // On the dialog's own clock: the window's may start from a device's
    // time stamp at any moment.
    Capture::CanFrame own = f;
    own.timestampUs = nowUs();
    QVector<Capture::CanFrame> reply;
    requester->receive(own, &reply);
    for (const Capture::CanFrame &r : reply) {
        if (device)
            device->write(r);
    }
    showAnswers(requester->takeAnswers());
}

void RequestDialog::tick()
{
    if (!requester) {
        timer.stop();
        return;
    }
    QVector<Capture::CanFrame> reply;
    requester->expire(nowUs(), &reply);
    for (const Capture::CanFrame &r : reply) {
        if (device)
            device->write(r);
    }
    showAnswers(requester->takeAnswers());
    const QStringList failures = requester->takeFailures();
    if (!failures.isEmpty())
        L_Status->setText(failures.join(QLatin1Char(' ')));
    // Answers are due within T3; past it with nothing, say so.
    if (!requester->receiving() && nowUs() - sentUs > Capture::TransportSessions::kT3Us) {
        if (TW_Answers->rowCount() == 0 && failures.isEmpty())
            L_Status->setText(QStringLiteral("No answer within 1.25 s."));
        timer.stop();
        // Done: no later transfer gets a CTS from us unasked.
        requester.reset();
    }
}

void RequestDialog::showAnswers(const QVector<Capture::Requester::Answer> &answers)
{
    for (const Capture::Requester::Answer &a : answers) {
        const QStringList fields = Capture::Requester::csvFields(a, sentUs);
        const int row = TW_Answers->rowCount();
        TW_Answers->insertRow(row);
        for (int c = 0; c < fields.size(); ++c)
            TW_Answers->setItem(row, c, new QTableWidgetItem(fields.at(c)));
        L_Status->setText(QStringLiteral("Answers: %1.").arg(TW_Answers->rowCount()));
    }
}
