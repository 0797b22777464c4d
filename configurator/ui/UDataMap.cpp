#include "UDataMap.h"
#include "Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFDataMap::TFDataMap(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ws(w)
{
    setObjectName(QStringLiteral("FDataMap"));
    setWindowTitle(QStringLiteral("Data Map"));

    LSummary = new QLabel(this);
    LSummary->setObjectName(QStringLiteral("LSummary"));
    LProblem = new QLabel(this);
    LProblem->setObjectName(QStringLiteral("LProblem"));
    LProblem->setWordWrap(true);
    LProblem->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));

    auto *gridLabel = new QLabel(QStringLiteral("PROFIBUS data layout"), this);
    GridMap = new QTableWidget(this);
    GridMap->setObjectName(QStringLiteral("GridMap"));
    GridMap->setAccessibleName(gridLabel->text());
    gridLabel->setBuddy(GridMap);
    QStringList titles = DataMap::columnTitles();
    titles.prepend(QStringLiteral("Data"));
    GridMap->setColumnCount(int(titles.size()));
    GridMap->setHorizontalHeaderLabels(titles);
    GridMap->verticalHeader()->setVisible(false);
    GridMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMap->horizontalHeader()->setStretchLastSection(true);

    btn_Copy = new QPushButton(QStringLiteral("Copy as Text"), this);
    btn_Copy->setObjectName(QStringLiteral("btn_Copy"));
    btn_Copy->setAutoDefault(false);
    connect(btn_Copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(FormatDataMap(current)); });
    bitbtn1 = new QPushButton(QStringLiteral("OK"), this);
    bitbtn1->setObjectName(QStringLiteral("bitbtn1"));
    bitbtn1->setDefault(true);
    connect(bitbtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_Copy);
    buttons->addStretch();
    buttons->addWidget(bitbtn1);
    auto *v = new QVBoxLayout(this);
    v->addWidget(LSummary);
    v->addWidget(LProblem);
    v->addWidget(gridLabel);
    v->addWidget(GridMap, 1);
    v->addLayout(buttons);
    resize(760, 460);
}

bool TFDataMap::FormShow(QString *error)
{
    GridMap->setRowCount(0);
    if (!BuildDataMap(ws, &current, error)) {
        current = DataMap();
        return false;
    }
    LSummary->setText(QStringLiteral("Input data: %1 bytes    Output data: %2 bytes    GSD modules: %3 (%4)")
                          .arg(current.inputLength)
                          .arg(current.outputLength)
                          .arg(current.moduleCount)
                          .arg(current.perFrameModules ? QStringLiteral("one for every J1939 frame")
                                                       : QStringLiteral("blocks of up to 64 bytes")));
    LProblem->setText(current.moduleProblem);
    LProblem->setVisible(!current.moduleProblem.isEmpty());

    auto addRows = [this](const QList<DataMapEntry> &entries, const QString &area) {
        for (const DataMapEntry &e : entries) {
            const int r = GridMap->rowCount();
            GridMap->insertRow(r);
            QStringList cells = DataMap::cells(e);
            cells.prepend(area);
            for (int c = 0; c < cells.size(); ++c) {
                auto *item = new QTableWidgetItem(cells[c]);
                if (c == 1 || c == 2)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                GridMap->setItem(r, c, item);
            }
        }
    };
    addRows(current.inputs, QStringLiteral("Input"));
    addRows(current.outputs, QStringLiteral("Output"));
    GridMap->resizeColumnsToContents();
    return true;
}

int TFDataMap::exec()
{
    QString error;
    if (!FormShow(&error)) {
        Messages::error(parentWidget(), error);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}
