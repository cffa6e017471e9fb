/*
 * Raises the window's optional destroy handler with the window as sender.
 */
#include "Form.h"

#include "Application.h"

void TForm::DoDestroy()
{
    Application::guard(HandlerKind::Destroy, [this] {
        if (m_onDestroy)
            m_onDestroy(this);
    });
}
