#pragma once

#include <QObject>
#include <QString>
#include <memory>

class TDdeClientConv;

// One item of a client conversation, kept on a warm advise link.
class TDdeClientItem : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDdeClientItem)

public:
    explicit TDdeClientItem(QObject* owner = nullptr);
    ~TDdeClientItem() override;

    TDdeClientConv* DdeConv() const;
    void setDdeConv(TDdeClientConv* conv);

    QString DdeItem() const;
    // Bind, also when the name is unchanged: stop the running link, empty the text, start a
    // warm link, request the value, store it and raise OnChange, all before returning.
    void setDdeItem(const QString& name);

    // The stored value up to its first NUL byte, bytes 1 to 31 turned into blanks; not trimmed.
    QString Text() const;

signals:
    void OnChange(TDdeClientItem* sender);

private:
    friend class TDdeClientConv;
    class Private;
    std::unique_ptr<Private> d;
};
