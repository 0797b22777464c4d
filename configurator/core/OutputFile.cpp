#include "OutputFile.h"
#include "ProjectDoc.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace OutputFile {

bool write(const QString &path, const QByteArray &bytes, QString *error, QString *reason)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(shown, why);
        if (reason)
            *reason = why;
        return false;
    };
    const Kind kind = kindOf(path);
    switch (kind) {
    case Kind::Missing:
    case Kind::Regular:
        if (!reason)
            return ProjectDoc::writeFileAtomic(path, bytes, error);
        break;
    case Kind::Folder:
        return fail(QStringLiteral("it is a folder."));
    case Kind::Other:
        return fail(QStringLiteral("it is neither a file nor a pipe; it was left as it is."));
    case Kind::Stream:
        break;
    }
    if (kind != Kind::Stream) {
        // The caller words the message itself: the same writing as
        // writeFileAtomic, with the reason kept apart.
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(save.errorString());
        const qint64 written = save.write(bytes);
        if (written != bytes.size()) {
            const QString why = written > 0 ? QStringLiteral("only %1 of %2 bytes could be written (disk full or file too large)")
                                                  .arg(written)
                                                  .arg(bytes.size())
                                            : save.errorString();
            save.cancelWriting();
            return fail(why);
        }
        return save.commit() || fail(save.errorString());
    }
    // A pipe has no place for a temporary file beside it: written as it is.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    const qint64 written = f.write(bytes);
    if (written != bytes.size())
        return fail(written >= 0 ? QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size())
                                 : f.errorString());
    f.close();
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    return true;
}

} // namespace OutputFile
