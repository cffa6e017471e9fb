#pragma once

#include <QLabel>

// A label for messages: plain text (they quote texts from outside, which are never markup),
// wrapped, and coloured by their outcome.
class MessageLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageLabel)

public:
    explicit MessageLabel(const char* objectName, QWidget* parent = nullptr);

    // Shows a text that tells neither success nor failure.
    void showNote(const QString& text);
    // Shows the outcome of something: green when it went well, red when not.
    void showOutcome(bool ok, const QString& text);
};
