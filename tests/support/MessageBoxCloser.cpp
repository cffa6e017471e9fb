/*
 * Polls every 10 ms for an active modal message box, records what it shows and how many boxes are
 * visible, then answers it. The first box stays open while m_whileFirstOpen runs, if that is set.
 */
#include "MessageBoxCloser.h"

#include <QAbstractButton>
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
    // A box can stay active over several polls; the mark keeps it from being recorded twice.
    box->setProperty("seen", true);
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox*>(window) && window->isVisible();
    QStringList buttons;
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        buttons.append(button->text().remove(QLatin1Char('&')));
        if (buttons.last() == m_answer)
            answer = button;
    }
    m_boxes.append({box->text(), box->textFormat(), open, buttons});
    // When no button's text equals m_answer, the box is ended with Ok as its result.
    const auto close = [answer = QPointer<QAbstractButton>(answer)](QMessageBox* box) {
        if (answer)
            answer->click();
        else
            box->done(QMessageBox::Ok);
    };
    if (m_boxes.size() > 1 || !m_whileFirstOpen) {
        close(box);
        return;
    }
    // Outside this slot, so that the timer can still find a box that the action opens.
    QTimer::singleShot(0, this, [this, close, first = QPointer<QMessageBox>(box)] {
        m_whileFirstOpen();
        if (first)
            close(first);
    });
}
