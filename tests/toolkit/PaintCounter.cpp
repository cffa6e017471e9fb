/*
 * Counts a widget's paint events from an event filter, which sees each one before the widget does
 * and lets it through.
 */
#include "PaintCounter.h"

#include <QEvent>
#include <QTest>

PaintCounter::PaintCounter(QWidget* widget) : m_widget(widget)
{
    widget->installEventFilter(this);
}

bool PaintCounter::repaintAndWait()
{
    const int before = m_count;
    m_widget->update();
    return QTest::qWaitFor([&] { return m_count > before; });
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++m_count;
    return false;
}
