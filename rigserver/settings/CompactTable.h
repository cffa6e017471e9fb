#pragma once

#include <QHeaderView>
#include <QSize>
#include <utility>

// A table of whole rows as the settings window lists them (hamlib's models, the sequences):
// one row is selected at a time and nothing is edited in place; Tab leaves the table and the
// arrows move in it. It asks for room for a few rows only and takes what room there is beyond,
// so that its page fits a small window without scrolling.
template <typename Table> class CompactTable : public Table
{
public:
    // shortestRows: the rows it shows at least; arguments: those of Table's constructor.
    template <typename... Arguments>
    explicit CompactTable(int shortestRows, Arguments&&... arguments)
        : Table(std::forward<Arguments>(arguments)...)
    {
        this->setSelectionBehavior(Table::SelectRows);
        this->setSelectionMode(Table::SingleSelection);
        this->setEditTriggers(Table::NoEditTriggers);
        this->setTabKeyNavigation(false);
        this->setWordWrap(false);
        const int rowHeight = this->fontMetrics().height() + 6;
        this->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        this->verticalHeader()->setDefaultSectionSize(rowHeight);
        this->setMinimumHeight(shortestRows * rowHeight +
                               this->horizontalHeader()->sizeHint().height() +
                               2 * this->frameWidth());
    }

    QSize sizeHint() const override
    {
        return QSize(Table::sizeHint().width(), this->minimumHeight());
    }
};
