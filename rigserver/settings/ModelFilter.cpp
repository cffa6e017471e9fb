/*
 * Reduces the typed words and the table's fields to lower-case letters and digits, then keeps a
 * row when every word occurs in at least one field.
 */
#include "ModelFilter.h"

#include "HamlibModels.h"

namespace
{
// Lower-case letters and digits only.
QString normalised(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            result.append(c.toLower());
    }
    return result;
}
} // namespace

void ModelFilter::setText(const QString& text)
{
    m_words.clear();
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word of punctuation alone shrinks to nothing and is dropped: "- FT-991" leaves just
        // "ft991".
        if (const QString part = normalised(word); !part.isEmpty())
            m_words.append(part);
    }
    invalidateFilter();
}

bool ModelFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    QStringList fields;
    for (int column : {HamlibModels::Maker, HamlibModels::Model, HamlibModels::Number})
        fields.append(
            normalised(sourceModel()->index(sourceRow, column, sourceParent).data().toString()));
    // Without words this is true, so an empty filter shows the whole list.
    return std::all_of(m_words.begin(), m_words.end(), [&fields](const QString& word) {
        return std::any_of(fields.begin(), fields.end(),
                           [&word](const QString& field) { return field.contains(word); });
    });
}
