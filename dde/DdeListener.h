#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

class QFileSystemWatcher;
class QSocketNotifier;

// A listening Unix-domain socket that holds out when the process runs short of file
// descriptors: accepting pauses for a moment and then goes on, where QLocalServer would close
// for good. It reports when the socket breaks or its file is removed, so that the owner can
// listen anew.
class DdeListener : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeListener)

public:
    // Pause after an accept that failed for want of descriptors or memory.
    static constexpr int kPauseMs = 100;

    // Gets each accepted connection's descriptor and owns it from then on.
    using ConnectionHandler = std::function<void(int descriptor)>;

    explicit DdeListener(ConnectionHandler onConnection, QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~DdeListener() override;

    // Listens on path, which must be free; the file gets mode 0600. False with *error set.
    bool listen(const QString& path, QString* error);
    bool isListening() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // Stops listening and removes the socket file, if it is still this listener's.
    void close();

signals:
    // The socket broke, or its file was removed or replaced; the listener has closed.
    void lost(const QString& reason);

private:
    void acceptPending();
    void pause();
    void checkFile();
    bool ownsFile() const;
    void fail(const QString& reason);

    ConnectionHandler m_onConnection;
    int m_fd = -1;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_short = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
