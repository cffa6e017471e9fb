#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Counts the paint events that one widget receives.
class PaintCounter : public QObject
{
    Q_OBJECT

public:
    explicit PaintCounter(QWidget* widget);

    int count() const { return m_count; }
    // Asks the widget to repaint and waits for it. Repaints that were pending for the widgets
    // of the same window when this was called are done by the time it returns true.
    bool repaintAndWait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    int m_count = 0;
};
