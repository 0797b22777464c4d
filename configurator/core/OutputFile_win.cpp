#include "OutputFile.h"

#include <QFileInfo>

namespace OutputFile {

// Windows names its devices (NUL, CON) without a file behind them; they
// and pipes are written into directly.
Kind kindOf(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isFile())
        return Kind::Regular;
    if (fi.isDir())
        return Kind::Folder;
    if (fi.exists())
        return Kind::Stream;
    return Kind::Missing;
}

} // namespace OutputFile
