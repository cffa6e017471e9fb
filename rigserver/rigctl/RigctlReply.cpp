/*
 * Collects the values of one answer and formats them once the status is known. The request's
 * separator, copied at construction, decides the form.
 */
#include "RigctlReply.h"

RigctlReply::RigctlReply(const RigctlRequest& request, const char* longName)
    : m_separator(request.separator)
{
    if (!extended())
        return;
    m_header = QByteArray(longName) + ':';
    for (const QByteArray& arg : request.args)
        m_header += ' ' + arg;
}

void RigctlReply::add(const char* key, const QByteArray& value)
{
    m_values.append({QByteArray(key), value});
}

QByteArray RigctlReply::text(int status) const
{
    const QByteArray report = "RPRT " + QByteArray::number(status) + '\n';
    if (!extended()) {
        if (status != 0 || m_values.isEmpty())
            return report;
        QByteArray answer;
        for (const auto& [key, value] : m_values)
            answer += value + '\n';
        return answer;
    }
    // With separator ';', get_freq and the value Frequency 14074000 give "get_freq:;Frequency:
    // 14074000;RPRT 0" and a newline. On failure the header and the report remain.
    QByteArray answer = m_header + m_separator;
    if (status == 0) {
        for (const auto& [key, value] : m_values)
            answer += (key.isEmpty() ? value : key + ": " + value) + m_separator;
    }
    return answer + report;
}
