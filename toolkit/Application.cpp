#include "Application.h"

#include "Exception.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

namespace
{
QString g_title;
Application::ErrorBoxHook g_hook;
bool g_terminated = false;
bool g_boxOpen = false;
int g_unshown = 0;     // reports that came while the box was open
QString g_lastUnshown; // the last of them

void reportUnshown()
{
    if (g_unshown == 0)
        return;
    qWarning("%s: %d more error reports came while the error box was open; the last: %s",
             qUtf8Printable(g_title), g_unshown, qUtf8Printable(g_lastUnshown));
    g_unshown = 0;
}
} // namespace

void Application::setTitle(const QString& title)
{
    g_title = title;
    QCoreApplication::setApplicationName(title);
}

QString Application::title()
{
    return g_title;
}

QString Application::errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void Application::showError(const QString& message)
{
    const QString text = errorBoxText(message);
    if (g_hook) {
        g_hook(g_title, text);
        return;
    }
    if (g_terminated) {
        qWarning("%s: %s", qUtf8Printable(g_title), qUtf8Printable(text));
        return;
    }
    if (g_boxOpen) {
        ++g_unshown;
        g_lastUnshown = text;
        return;
    }
    g_boxOpen = true;
    const auto closed = qScopeGuard([] {
        g_boxOpen = false;
        reportUnshown();
    });
    QMessageBox box(QMessageBox::Critical, g_title, text, QMessageBox::Ok);
    // Messages quote outside texts (item values, registry names): never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Application::setErrorBoxHook(ErrorBoxHook hook)
{
    g_hook = std::move(hook);
}

void Application::terminate()
{
    g_terminated = true;
    // Ends every running loop, the boxes' included; a loop started after this returns at once
    // until the message loop has ended.
    QCoreApplication::exit(0);
}

bool Application::terminated()
{
    return g_terminated;
}

void Application::report(HandlerKind kind, const std::exception& e) noexcept
{
    if (kind == HandlerKind::Timer)
        return;
    try {
        const auto* known = dynamic_cast<const Exception*>(&e);
        showError(known ? known->message() : QString::fromUtf8(e.what()));
    } catch (...) {
        // Nothing may leave the guard, not even a failure of the box itself.
    }
}

void Application::reportUnknown(HandlerKind kind) noexcept
{
    if (kind == HandlerKind::Timer)
        return;
    try {
        showError(QStringLiteral("Unknown error"));
    } catch (...) {
    }
}
