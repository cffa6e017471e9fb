/*
 * Sets the label up once, then changes colour and text together for each message.
 */
#include "MessageLabel.h"

MessageLabel::MessageLabel(const char* objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(QLatin1String(objectName));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void MessageLabel::showNote(const QString& text)
{
    // A default palette drops the green or red that an earlier outcome left.
    setPalette(QPalette());
    setText(text);
}

void MessageLabel::showOutcome(bool ok, const QString& text)
{
    QPalette colours;
    colours.setColor(QPalette::WindowText, ok ? QColor(0, 0x80, 0) : QColor(0xc0, 0, 0));
    setPalette(colours);
    setText(text);
}
