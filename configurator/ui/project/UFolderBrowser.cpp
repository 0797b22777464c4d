/*
 * Lets the user pick a folder from a tree that is limited to one root and what lies below it. A
 * file system model supplies the folders, RootFilter hides the others, and the tree hangs from the
 * root's parent so that the root is itself an item. Paths are cleaned and turned to forward
 * slashes before they are compared, and go back to native separators when returned.
 */
#include "UFolderBrowser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Shows the root folder and what lies below it, nothing beside it.
class RootFilter : public QSortFilterProxyModel
{
public:
    RootFilter(const QString &root, QObject *parent) : QSortFilterProxyModel(parent), root(root) {}

protected:
    // Ancestors of the root must pass too, or the tree could not reach it. With root
    // "/w/PROJECTS", "/w" and "/w/PROJECTS/A" pass, while "/w/PROJECTS2" fails because of the
    // added slash. A drive such as "C:/" already ends in a slash, which the last test allows for.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        auto *fs = static_cast<QFileSystemModel *>(sourceModel());
        const QString p = QDir::cleanPath(fs->filePath(fs->index(row, 0, parent)));
        return p == root || p.startsWith(root + QLatin1Char('/')) || root.startsWith(p + QLatin1Char('/'))
            || (p.endsWith(QLatin1Char('/')) && root.startsWith(p));
    }

private:
    QString root;
};
} // namespace

TFFolderBrowser::TFFolderBrowser(const QString &root, const QString &prompt, QWidget *parent)
    : QDialog(parent), rootPath(QDir::cleanPath(QDir::fromNativeSeparators(root)))
{
    setObjectName(QStringLiteral("FolderBrowser"));
    setWindowTitle(prompt);
    auto *label = new QLabel(prompt, this);
    model = new QFileSystemModel(this);
    model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setReadOnly(true);
    // The root itself is shown as the top item, so PROJECTS can be chosen.
    const QString parentPath = QFileInfo(rootPath).absolutePath();
    model->setRootPath(parentPath);
    proxy = new RootFilter(rootPath, this);
    proxy->setSourceModel(model);

    tree = new QTreeView(this);
    tree->setObjectName(QStringLiteral("FolderTree"));
    tree->setModel(proxy);
    tree->setAccessibleName(prompt);
    label->setBuddy(tree);
    tree->setRootIndex(proxy->mapFromSource(model->index(parentPath)));
    for (int c = 1; c < model->columnCount(); ++c)
        tree->hideColumn(c);
    tree->header()->hide();
    // Indexes of the file system model must be mapped through the proxy before the tree can use
    // them.
    const QModelIndex rootIdx = proxy->mapFromSource(model->index(rootPath));
    tree->setCurrentIndex(rootIdx);
    tree->expand(rootIdx);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = box->button(QDialogButtonBox::Ok);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(tree);
    v->addWidget(box);
    resize(420, 420);
}

// A folder that is missing or filtered out gives an invalid index, and the current choice stays as
// it was.
void TFFolderBrowser::selectFolder(const QString &dir)
{
    const QModelIndex idx = proxy->mapFromSource(model->index(QDir::cleanPath(QDir::fromNativeSeparators(dir))));
    if (idx.isValid()) {
        tree->setCurrentIndex(idx);
        tree->scrollTo(idx);
    }
}

// With no current item the path is empty, fails the test below, and the root is returned.
QString TFFolderBrowser::selectedFolder() const
{
    const QString p = QDir::cleanPath(model->filePath(proxy->mapToSource(tree->currentIndex())));
    // Nothing outside the root can be returned.
    if (p != rootPath && !p.startsWith(rootPath + QLatin1Char('/')))
        return QDir::toNativeSeparators(rootPath);
    return QDir::toNativeSeparators(p);
}
