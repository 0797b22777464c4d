#include "StandardOutput.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace StandardOutput {

namespace {

int firstError = 0;

// A closed pipe must show as EPIPE here, and a file past its size limit as
// EFBIG, not kill the process in the middle of a write.
void ignoreSignals()
{
    static const bool done = [] {
        struct sigaction sa = {};
        sa.sa_handler = SIG_IGN;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGPIPE, &sa, nullptr);
        ::sigaction(SIGXFSZ, &sa, nullptr);
        return true;
    }();
    (void)done;
}

bool writeAll(int fd, const char *data, size_t size, int *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

void begin() { ignoreSignals(); }

bool write(const char *data, size_t size)
{
    if (firstError)
        return false;
    ignoreSignals();
    return writeAll(STDOUT_FILENO, data, size, &firstError);
}

bool failed() { return firstError != 0; }
bool brokenPipe() { return firstError == EPIPE; }
QString errorText() { return firstError ? QString::fromLocal8Bit(std::strerror(firstError)) : QString(); }

void endForBrokenPipe()
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    ::raise(SIGPIPE);
    std::_Exit(141); // not reached: the status a shell gives for SIGPIPE
}

bool writeError(const QByteArray &text)
{
    ignoreSignals();
    int error = 0;
    return writeAll(STDERR_FILENO, text.constData(), size_t(text.size()), &error);
}

} // namespace StandardOutput
