#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TDdeClientItem;
class DdeClientConnection;

// One client conversation with a DDE service and topic (one local socket connection).
class TDdeClientConv : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDdeClientConv)

public:
    enum class TDataMode { ddeAutomatic, ddeManual };

    explicit TDdeClientConv(QObject* owner = nullptr);
    // Closes an open conversation (raising OnClose) and unbinds its items.
    ~TDdeClientConv() override;

    QString DdeService() const;
    QString DdeTopic() const;
    TDataMode ConnectMode() const;
    void setConnectMode(TDataMode mode);
    // Off: bytes 1 to 31 of item values become blanks.
    bool FormatChars() const;
    void setFormatChars(bool on);

    // Asked after a failed connect, before the program start: false starts nothing. Unset,
    // the program is started.
    void setProgramStartAllowed(std::function<bool()> allowed);

    // Connect: closes the conversation if open, then connects to service and topic; after a
    // failed connect, one program start ("service topic") if allowed and, if it started, one
    // more connect. Success restarts the links of bound items and fetches their values; failure
    // unbinds them and empties their texts; both raise their OnChange. Returns success.
    bool SetLink(const QString& service, const QString& topic);
    // Closes an open conversation and raises OnClose; does nothing when closed.
    void CloseLink();
    // Sends an execute without waiting for its outcome. Returns false, sending nothing, when
    // the conversation is closed.
    bool ExecuteMacro(const QByteArray& command, bool waitFlg);

    bool isOpen() const;

signals:
    // The server ended the conversation, or the program closed an open one. Texts stay.
    void OnClose(TDdeClientConv* sender);

private:
    friend class TDdeClientItem;
    class Private;
    std::unique_ptr<Private> d;
};
