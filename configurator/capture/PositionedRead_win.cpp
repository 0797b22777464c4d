#include "PositionedRead.h"

#include <QFileDevice>

#include <io.h>
#include <windows.h>

namespace Capture {

void *positionedHandle(QFileDevice *file)
{
    const int fd = file ? file->handle() : -1;
    if (fd < 0)
        return nullptr;
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1 || h == 0)
        return nullptr;
    return reinterpret_cast<void *>(h);
}

int64_t readAt(void *handle, int64_t offset, char *buf, int64_t n, QString *error)
{
    int64_t done = 0;
    while (done < n) {
        OVERLAPPED at = {};
        const uint64_t o = uint64_t(offset + done);
        at.Offset = DWORD(o & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(o >> 32);
        const DWORD want = DWORD(qMin<int64_t>(n - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(HANDLE(handle), buf + done, want, &got, &at)) {
            const DWORD e = GetLastError();
            if (e == ERROR_HANDLE_EOF)
                break;
            *error = qt_error_string(int(e));
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace Capture
