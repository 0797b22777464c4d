#include "ProjectOutputs.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectOutputs {

namespace {

// The path as the file system finds it: links resolved where the file or
// its folder exists, else made absolute and clean.
QString resolved(const QString &path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return folder + QLatin1Char('/') + fi.fileName();
    return QDir::cleanPath(fi.absoluteFilePath());
}

bool samePath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

} // namespace

QString documentAt(const QString &projectDir, const QString &path)
{
    if (projectDir.isEmpty() || path.isEmpty())
        return QString();
    const QString target = resolved(path);
    const QString dir = resolved(projectDir);
    static const struct {
        const char *file;
        const char *what;
    } documents[] = {
        {"pargen.xml", "the project's communication settings"},
        {"Receive_Frame.xml", "the project's receive frames"},
        {"Send_Frame.xml", "the project's send frames"},
        {"TimerDef.xml", "the project's send timers"},
        {"bin/bank.bin", "the project's configuration image"},
    };
    for (const auto &d : documents)
        if (samePath(target, resolved(dir + QLatin1Char('/') + QLatin1String(d.file))))
            return QStringLiteral("%1 (%2)").arg(QLatin1String(d.what), QDir::toNativeSeparators(QLatin1String(d.file)));
    // Every file of the DBC folder is read as the project's: none is an output.
    const QString dbc = resolved(dir + QStringLiteral("/dbc"));
    if (samePath(QFileInfo(target).path(), dbc))
        return QStringLiteral("a DBC file of the project (%1)")
            .arg(QDir::toNativeSeparators(QStringLiteral("dbc/") + QFileInfo(target).fileName()));
    return QString();
}

bool checkOutput(const QString &projectDir, const QString &path, QString *error)
{
    const QString what = documentAt(projectDir, path);
    if (what.isEmpty())
        return true;
    *error = QStringLiteral("\"%1\" is %2; nothing was written. Choose another file.")
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), what);
    return false;
}

} // namespace ProjectOutputs
