#pragma once

#include <QString>
#include <QStringList>

// The texts of one command sequence: its name (Vandrel's button caption), its function (the
// button's tooltip) and its steps, one text per step.
struct Sequence {
    QString name;
    QString function;
    QStringList steps;

    bool operator==(const Sequence&) const = default;
};
