#pragma once
#include <QDialog>

class QFileSystemModel;
class QSortFilterProxyModel;
class QTreeView;
class QPushButton;

// A folder browser rooted at one folder: only that folder and the folders
// below it can be chosen.
class TFFolderBrowser : public QDialog
{
    Q_OBJECT
public:
    TFFolderBrowser(const QString &root, const QString &prompt, QWidget *parent = nullptr);

    void selectFolder(const QString &dir); // pre-selection
    QString selectedFolder() const;        // full path, native separators

    QTreeView *tree;
    QPushButton *okButton;

private:
    QFileSystemModel *model;
    QSortFilterProxyModel *proxy;
    QString rootPath;
};
