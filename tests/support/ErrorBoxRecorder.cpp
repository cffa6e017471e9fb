/*
 * Installs a hook that records each box in this object, and removes it on destruction, before the
 * members go.
 */
#include "ErrorBoxRecorder.h"

#include "Application.h"

ErrorBoxRecorder::ErrorBoxRecorder()
{
    Application::setErrorBoxHook([this](const QString& caption, const QString& text) {
        m_caption = caption;
        m_texts << text;
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    Application::setErrorBoxHook({});
}
