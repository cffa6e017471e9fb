#pragma once

#include <QWidget>
#include <functional>

// A top-level window of the program, with the destroy event that components may hook.
class TForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm)

public:
    using DestroyHandler = std::function<void(QObject* sender)>;

    explicit TForm(QWidget* parent = nullptr) : QWidget(parent) {}

    // The destroy event: raised by the window's destructor while the window still has its
    // bounds and its controls.
    const DestroyHandler& OnDestroy() const { return m_onDestroy; }
    void setOnDestroy(DestroyHandler handler) { m_onDestroy = std::move(handler); }

protected:
    // Raises OnDestroy under the guard of destroy handlers (an error shows the error box).
    void DoDestroy();

private:
    DestroyHandler m_onDestroy;
};
