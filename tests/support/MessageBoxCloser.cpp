#include "MessageBoxCloser.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

MessageBoxCloser::MessageBoxCloser()
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::poll);
    m_timer.start(10);
}

void MessageBoxCloser::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("seen").toBool())
        return;
    box->setProperty("seen", true);
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox*>(window) && window->isVisible();
    m_boxes.append({box->text(), box->textFormat(), open});
    if (m_boxes.size() > 1 || !m_whileFirstOpen) {
        box->done(QMessageBox::Ok);
        return;
    }
    // Outside this slot, so that the timer can still find a box that the action opens.
    QTimer::singleShot(0, this, [this, first = QPointer<QMessageBox>(box)] {
        m_whileFirstOpen();
        if (first)
            first->done(QMessageBox::Ok);
    });
}
