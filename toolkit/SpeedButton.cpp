#include "SpeedButton.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    // Also registers the Alt shortcut of the new accelerator.
    setText(caption);
}

void TSpeedButton::setHint(const QString& hint)
{
    m_hint = hint;
    setToolTip(hint.section(u'|', 0, 0));
}

QChar TSpeedButton::accelerator() const
{
    const QString caption = text();
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1];
        ++i; // "&&" is a plain "&"
    }
    return {};
}

bool TSpeedButton::isAccelerator(QChar c) const
{
    const QChar own = accelerator();
    return !own.isNull() && QString(own).compare(QString(c), Qt::CaseInsensitive) == 0;
}

bool TSpeedButton::clickAccelerator(QChar c)
{
    if (!isVisible() || !isAccelerator(c))
        return false;
    click();
    return true;
}

bool TSpeedButton::event(QEvent* event)
{
    const QString tip = toolTip();
    if (event->type() != QEvent::ToolTip || tip.isEmpty())
        return QAbstractButton::event(event);
    // QToolTip guesses rich text; the hint comes from outside and is shown as written.
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       Qt::convertFromPlainText(tip, Qt::WhiteSpacePre), this);
    return true;
}

QSize TSpeedButton::sizeHint() const
{
    return QSize(49, 17);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBevel(painter);
    painter.setPen(palette().color(QPalette::ButtonText));
    // Centred in the whole button and not elided: a long caption runs past both edges and is
    // cut there. Pressed, the caption moves with the face.
    const QRect area = isDown() ? rect().translated(1, 1) : rect();
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

void TSpeedButton::paintBevel(QPainter& painter) const
{
    const QRect face = rect();
    painter.fillRect(face, palette().color(QPalette::Button));
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Shadow);
    const QColor topLeft = isDown() ? shadow : light;
    const QColor bottomRight = isDown() ? light : shadow;
    painter.setPen(topLeft);
    painter.drawLine(face.topLeft(), face.topRight());
    painter.drawLine(face.topLeft(), face.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(face.bottomLeft(), face.bottomRight());
    painter.drawLine(face.topRight(), face.bottomRight());
    if (!isDown()) {
        // The inner shade that makes the face stand out.
        painter.setPen(palette().color(QPalette::Dark));
        const QRect inner = face.adjusted(1, 1, -1, -1);
        painter.drawLine(inner.bottomLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomRight());
    }
}
