#pragma once

#include <QList>

// The floor that any local IPC pays: round trips of a message of `messageSize` bytes over an
// AF_UNIX socketpair whose other end a second thread echoes. Microseconds per round trip, or
// -1 when the pair failed.
double socketPairMicroseconds(int roundTrips, int messageSize);

// The median of the figures of several runs, so that a busy moment on the machine does not count.
double median(QList<double> values);
