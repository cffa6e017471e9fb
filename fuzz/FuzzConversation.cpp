// libFuzzer target: arbitrary bytes from a client into one conversation of the DDE server, in
// process, over a real socket. The server may end the conversation at any point, but it must
// answer only with well-formed frames of its own kinds, and never crash or hang.
#include "DdeFrameDecoder.h"
#include "DdeServer.h"
#include "DdeSocketPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace
{
// A server with the service's topics and items, in a private runtime folder of its own.
struct Served {
    Served()
    {
        // The server's warnings about each bad input would only slow the fuzzer down.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
        server.setValue(QStringLiteral("CIV_CommanderUI"), QStringLiteral("FreqDisplay"),
                        "14.074000");
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioMode"), "USB");
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioSMeter"), "0.5");
        server.setLinkRefused(QStringLiteral("DDEServer"), QStringLiteral("Refused"), true);
        if (!server.listen())
            std::abort();
        QString error;
        path = DdeSocketPath::socketPath(server.service(), &error);
    }

    QTemporaryDir folder;
    int argc = 1;
    char name[16] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    DdeServer server{QStringLiteral("CI-V Commander")};
    QString path;
};

int connectTo(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

void checkReply(const DdeFrame& frame)
{
    switch (frame.type) {
    case DdeMessageType::Ack:
    case DdeMessageType::Nack:
    case DdeMessageType::Data:
    case DdeMessageType::AdviseData:
        return;
    default:
        std::abort(); // a client's message from the server
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Served served;
    const int fd = connectTo(served.path);
    DdeFrameDecoder replies;
    size_t sent = 0;
    bool shut = false;
    bool ended = false;
    while (!ended) {
        if (sent < size) {
            const ssize_t wrote = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (wrote > 0)
                sent += size_t(wrote);
            else if (errno != EAGAIN)
                sent = size; // the server has ended the conversation
        }
        if (sent == size && !std::exchange(shut, true))
            ::shutdown(fd, SHUT_WR);
        QCoreApplication::processEvents();
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            replies.feed(QByteArrayView(buffer, got));
        ended = got == 0 || (got < 0 && errno != EAGAIN);
        while (const std::optional<DdeFrame> frame = replies.next())
            checkReply(*frame);
        if (replies.failed())
            std::abort();
    }
    ::close(fd);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
