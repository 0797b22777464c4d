#include "Controls.h"
#include "CanConnection.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QPushButton>

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QWidget *buddy)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    buddy->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return l;
}

bool fillCanPlugins(QComboBox *list)
{
    if (list->count() > 0)
        return false;
    const QSignalBlocker block(list);
    for (const QString &p : CanConnection::plugins())
        list->addItem(p);
    const int socketCan = list->findText(QStringLiteral("socketcan"));
    if (socketCan >= 0)
        list->setCurrentIndex(socketCan);
    return true;
}

QString titleFor(const QString &base, const QString &projectName, const QString &file)
{
    QString title = base;
    // A project in a folder of folders is named by its own folder.
    QString project = QDir::fromNativeSeparators(projectName);
    while (project.endsWith(QLatin1Char('/')))
        project.chop(1);
    project = project.mid(project.lastIndexOf(QLatin1Char('/')) + 1);
    if (!project.isEmpty())
        title += QStringLiteral(" - ") + project;
    if (!file.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(file).fileName();
    return title;
}
