#include "MessageBoxCloser.h"

#include <QApplication>
#include <QMessageBox>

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
    if (m_boxes.size() == 1 && m_whileFirstOpen)
        m_whileFirstOpen();
    box->done(QMessageBox::Ok);
}
