#include "UAbout.h"
#include "WebLink.h"
#include "WindowPlace.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFAbout::TFAbout(QWidget *parent, const QString &workspaceDir)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("About..."));

    Logo = new QLabel(QStringLiteral("Corvane"), this);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setAccessibleName(QStringLiteral("Corvane logo"));
    Logo->setAlignment(Qt::AlignCenter);
    Logo->setStyleSheet(QStringLiteral("QLabel { background:#1f4e8c; color:white; font:bold 20px; padding:10px; }"));
    Logo->setCursor(Qt::PointingHandCursor);
    Logo->installEventFilter(this);

    auto *title = new QLabel(QStringLiteral("Software Marvold "), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    auto *sub = new QLabel(QStringLiteral("J1939 / PROFIBUS Slave - Converter"), this);

    auto *grid = new QGridLayout;
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Software Code : "), QStringLiteral("SW40918")},
        {QStringLiteral("Version :"), QStringLiteral("1.401")},
        {QStringLiteral("Document Code :"), QStringLiteral("MN40918")},
    };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        auto *v = new QLabel(rows[i].second, this);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(v, i, 1);
    }
    WorkspaceLabel = nullptr;
    if (!workspaceDir.isEmpty()) {
        auto *caption = new QLabel(QStringLiteral("Workspace :"), this);
        WorkspaceLabel = new QLabel(workspaceDir, this);
        WorkspaceLabel->setObjectName(QStringLiteral("WorkspaceLabel"));
        WorkspaceLabel->setAccessibleName(QStringLiteral("Workspace"));
        WorkspaceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        caption->setBuddy(WorkspaceLabel);
        grid->addWidget(caption, rows.size(), 0);
        grid->addWidget(WorkspaceLabel, rows.size(), 1);
    }

    LinkLabel = new QLabel(QString::fromLatin1(WebLink::kHost), this);
    LinkLabel->setObjectName(QStringLiteral("LinkLabel"));
    LinkLabel->setStyleSheet(QStringLiteral("QLabel { color:#1f4e8c; text-decoration:underline; }"));
    LinkLabel->setCursor(Qt::PointingHandCursor);
    LinkLabel->installEventFilter(this);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *v = new QVBoxLayout(this);
    v->addWidget(Logo);
    v->addWidget(title);
    v->addWidget(sub);
    v->addLayout(grid);
    v->addWidget(LinkLabel);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(OKButton);
    v->addLayout(b);
    setFixedSize(sizeHint());
    WindowPlace::centreWhenShown(this);
}

bool TFAbout::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Logo || watched == LinkLabel) && event->type() == QEvent::MouseButtonRelease) {
        WebLink::open();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
