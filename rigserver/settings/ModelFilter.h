#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// Finds radios in HamlibModels as the user types: every word of the filter must occur in the
// maker, the model or hamlib's number, with case, blanks and punctuation ignored, so that
// "7300" finds the IC-7300 and "ft-991" or "ft991" the FT-991.
class ModelFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelFilter)

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The filter as typed.
    void setText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_words; // normalised
};
