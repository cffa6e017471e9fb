/*
 * Turns a command and its arguments into one compact line of JSON and back, refusing input that is
 * not a non-empty array of strings.
 */
#include "ControlRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

QStringList ControlRequest::parse(const QByteArray& line, QString* error)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    QStringList words;
    const QJsonArray array = document.array();
    bool ok = document.isArray() && !array.isEmpty();
    // Stops at the first element that is not a string; the words gathered so far are then
    // discarded.
    for (qsizetype i = 0; ok && i < array.size(); ++i) {
        ok = array.at(i).isString();
        words.append(array.at(i).toString());
    }
    if (ok)
        return words;
    *error = QStringLiteral("a request is a JSON array of strings");
    return {};
}

QByteArray ControlRequest::encode(const QStringList& words)
{
    return QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact);
}
