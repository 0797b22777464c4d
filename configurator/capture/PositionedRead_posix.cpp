#include "PositionedRead.h"

#include <QFileDevice>

#include <cerrno>
#include <unistd.h>

namespace Capture {

void *positionedHandle(QFileDevice *file)
{
    const int fd = file ? file->handle() : -1;
    if (fd < 0)
        return nullptr;
    return reinterpret_cast<void *>(intptr_t(fd) + 1); // never null
}

int64_t readAt(void *handle, int64_t offset, char *buf, int64_t n, QString *error)
{
    const int fd = int(reinterpret_cast<intptr_t>(handle) - 1);
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, buf + done, size_t(n - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = qt_error_string(errno);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace Capture
