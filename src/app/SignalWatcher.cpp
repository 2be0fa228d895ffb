/*
 * Uses a self-pipe on Unix. The handler only writes the signal number as one byte into a socket
 * pair, and a QSocketNotifier on the other end reads it in the event loop and emits StopRequested.
 * On other platforms nothing is installed.
 */
#include "app/SignalWatcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    unsigned char b = static_cast<unsigned char>(number);
    // write may be called from a signal handler; because the write end is non-blocking, a full
    // buffer drops the byte instead of hanging the handler.
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &b, 1);
}
} // namespace
#endif

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // The socket pair is shared by all watchers and made only once; if making it fails, no
    // handlers are installed.
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
    FNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatcher::ReadSignal);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
#endif
}

TSignalWatcher::~TSignalWatcher()
{
#ifdef Q_OS_UNIX
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
#endif
}

void TSignalWatcher::ReadSignal()
{
#ifdef Q_OS_UNIX
    unsigned char b = 0;
    if (::read(gSignalPipe[0], &b, 1) == 1)
        Q_EMIT StopRequested(int(b));
#endif
}
