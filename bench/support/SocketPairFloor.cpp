/*
 * Times a fixed number of request and echo round trips between the calling thread and a helper
 * thread, and returns the mean. Both ends count whole messages, so the two sides must agree on the
 * size.
 */
#include "SocketPairFloor.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// A stream socket may return part of a message, so reading goes on until size bytes are in; end of
// stream or an error gives false.
bool readFully(int fd, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}
} // namespace

double socketPairMicroseconds(int roundTrips, int messageSize)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const auto size = size_t(messageSize);
    std::thread echo([fd = pair[1], size] {
        QByteArray buffer(qsizetype(size), '\0');
        while (readFully(fd, buffer.data(), size))
            if (write(fd, buffer.constData(), size) != ssize_t(size))
                return;
    });
    const QByteArray message(messageSize, 'x');
    QByteArray reply(messageSize, '\0');
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (int i = 0; i < roundTrips && ok; ++i)
        ok = write(pair[0], message.constData(), size) == ssize_t(size) &&
             readFully(pair[0], reply.data(), size);
    const double result = double(timer.nsecsElapsed()) / 1000.0 / roundTrips;
    // Closing this end first makes the echo thread's read see end of stream and return; its own
    // descriptor must stay open until the join.
    close(pair[0]);
    echo.join();
    close(pair[1]);
    return ok ? result : -1;
}

// Sorts its own copy. The list must not be empty; an even count gives the upper middle, so 1, 2,
// 3, 4 gives 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
