#include "Line.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
int master = -1;
int slave = -1; // kept open so the line does not hang up between users
std::string linkName;
std::string slaveName;
int stopPipe[2] = {-1, -1};
volatile sig_atomic_t stopFlag = 0;

void onSignal(int)
{
    stopFlag = 1;
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &c, 1);
}

// Waits for fd (or only for a stop, when fd < 0). 1 readable, 0 not, -1 failed.
int waitReadable(int fd, int timeoutMs)
{
    pollfd p[2] = {{stopPipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(p, fd >= 0 ? 2 : 1, timeoutMs);
    if (fd < 0)
        return 0;
    if (p[1].revents & (POLLERR | POLLNVAL))
        return -1;
    return (p[1].revents & (POLLIN | POLLHUP)) ? 1 : 0;
}
} // namespace

namespace Line {

bool open(const std::string &linkPath, std::string &error)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char *name = ::ptsname(master);
    if (!name) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    slaveName = name;
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        error = std::string("cannot open ") + slaveName + ": " + std::strerror(errno);
        return false;
    }
    termios t;
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    struct stat st;
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + " exists and is not a symbolic link";
        return false;
    }
    const std::string tmp = linkPath + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(slaveName.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), linkPath.c_str()) != 0) {
        error = "cannot make the link " + linkPath + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    linkName = linkPath;
    return true;
}

std::string peerName() { return slaveName; }

int read(uint8_t *buffer, int max, int timeoutMs)
{
    if (master < 0) {
        waitReadable(-1, timeoutMs);
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(master, buffer, size_t(max));
        if (n > 0)
            return int(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (stopFlag)
            return 0;
        const int r = waitReadable(master, timeoutMs);
        if (r <= 0)
            return r;
        timeoutMs = 0; // readable now: read once more, then report
        const ssize_t m = ::read(master, buffer, size_t(max));
        if (m > 0)
            return int(m);
        if (m < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        return -1;
    }
}

bool write(const uint8_t *data, int n)
{
    while (n > 0 && master >= 0) {
        const ssize_t w = ::write(master, data, size_t(n));
        if (w > 0) {
            data += w;
            n -= int(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {master, POLLOUT, 0};
            ::poll(&p, 1, 100);
            if (stopFlag)
                return false;
            continue;
        }
        return false;
    }
    return n == 0;
}

void close()
{
    if (!linkName.empty()) {
        char target[4096];
        const ssize_t n = ::readlink(linkName.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == slaveName)
            ::unlink(linkName.c_str());
        linkName.clear();
    }
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    slave = master = -1;
}

void installStopSignals()
{
    if (::pipe(stopPipe) != 0)
        std::abort();
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stopFlag != 0; }

void sleepMicros(int64_t us)
{
    if (us <= 0 || stopFlag)
        return;
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const int64_t end = int64_t(start.tv_sec) * 1000000 + start.tv_nsec / 1000 + us;
    for (;;) {
        if (stopFlag)
            return;
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t left = end - (int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
        if (left <= 0)
            return;
        if (left >= 2000) {
            // Long waits stay interruptible by a stop.
            waitReadable(-1, int(left / 1000) - 1);
        } else {
            timespec ts = {0, long(left * 1000)};
            ::nanosleep(&ts, nullptr);
        }
    }
}

} // namespace Line
