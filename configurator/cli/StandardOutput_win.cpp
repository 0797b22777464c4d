#include "StandardOutput.h"

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Through the C runtime's streams: they keep the console attachment and the
// text mode the console output chose.
namespace StandardOutput {

namespace {

int firstError = 0;

bool writeAll(FILE *f, const char *data, size_t size, int *error)
{
    errno = 0;
    if (std::fwrite(data, 1, size, f) != size || std::fflush(f) != 0 || std::ferror(f)) {
        *error = errno ? errno : EIO;
        return false;
    }
    return true;
}

} // namespace

void begin() {}

bool write(const char *data, size_t size)
{
    if (firstError)
        return false;
    return writeAll(stdout, data, size, &firstError);
}

bool failed() { return firstError != 0; }
// A pipe whose reader went away reports EPIPE, or EINVAL for a pipe closed
// before the write.
bool brokenPipe() { return firstError == EPIPE || firstError == EINVAL; }
QString errorText() { return firstError ? QString::fromLocal8Bit(std::strerror(firstError)) : QString(); }

void endForBrokenPipe()
{
    std::_Exit(1);
}

bool writeError(const QByteArray &text)
{
    int error = 0;
    return writeAll(stderr, text.constData(), size_t(text.size()), &error);
}

} // namespace StandardOutput
