#pragma once

#include <QString>
#include <QStringList>

// Captures what the application's error box would show, for as long as it lives.
class ErrorBoxRecorder
{
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();

    // Texts shown so far, oldest first.
    const QStringList& texts() const { return m_texts; }
    // The caption of the last box shown.
    const QString& lastCaption() const { return m_caption; }
    void clear() { m_texts.clear(); }

private:
    QStringList m_texts;
    QString m_caption;
};
