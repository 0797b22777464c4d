#include "OutputFile.h"

#include <QFile>
#include <sys/stat.h>

namespace OutputFile {

Kind kindOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::Regular;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        return Kind::Stream;
    return Kind::Other;
}

} // namespace OutputFile
