#include "DbcCopies.h"

#include "ProjectDoc.h"
#include "SignalMap.h"

#include <QFile>
#include <QFileInfo>

void DbcCopies::add(const Pending &p)
{
    for (Pending &q : pending)
        if (q.fileName == p.fileName && q.bytes == p.bytes) {
            q.replace = p.replace;
            return;
        }
    pending << p;
}

bool DbcCopies::keep(const QString &projectDir, DbcImport::Table table, const EditorTable &cells, QString *message)
{
    written.clear();
    for (const Pending &p : pending) {
        if (!DbcImport::anyRowFrom(p.file, table, cells))
            continue;
        SignalMapping::DbcPlacement plan;
        QString error, stored;
        bool ok = SignalMapping::planCopy(projectDir, p.fileName, p.bytes, &plan, &error);
        if (ok && plan.sameAs.isEmpty()) {
            // A clash not asked about (two files of one name in one editing)
            // keeps both.
            const QString name = plan.clash && !p.replace ? plan.keepBothName : plan.name;
            Written w;
            w.path = SignalMapping::dbcDir(projectDir) + QLatin1Char('/') + name;
            const QFileInfo fi(w.path);
            if (fi.isSymLink()) {
                w.linkTarget = fi.symLinkTarget();
            } else if (fi.isFile()) {
                QFile f(w.path);
                w.hadFile = f.open(QIODevice::ReadOnly);
                w.before = f.readAll();
            }
            ok = SignalMapping::storeCopy(projectDir, p.bytes, plan, p.replace, &stored, &error);
            if (ok)
                written << w;
        }
        if (!ok) {
            takeBack();
            *message = QStringLiteral("The table was not saved: the DBC file %1 cannot be kept in the project: %2")
                           .arg(p.fileName, error);
            return false;
        }
    }
    // Kept until the editing ends: a document that cannot be written takes
    // the files back, and a save again writes them again.
    return true;
}

void DbcCopies::takeBack()
{
    QString ignored;
    for (int i = int(written.size()) - 1; i >= 0; --i) {
        const Written &w = written[i];
        if (w.hadFile) {
            ProjectDoc::writeFileAtomic(w.path, w.before, &ignored);
        } else {
            QFile::remove(w.path);
            if (!w.linkTarget.isEmpty())
                QFile::link(w.linkTarget, w.path);
        }
    }
    written.clear();
}

void DbcCopies::clear()
{
    pending.clear();
    written.clear();
}
