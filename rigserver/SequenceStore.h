#pragma once

#include "RigStep.h"

#include <QList>
#include <QString>
#include <QStringList>

class RegistryStore;

// The command sequences in the registry, where Vandrel reads their names and descriptions:
// under keyPath, REG_SZ values "SequenceName_N" and "SequenceFunction_N" (N 0 to 15), and
// beside them the steps, "SequenceSteps_N": REG_MULTI_SZ with one step per string, or REG_SZ
// with the steps separated by ';'.
class SequenceStore
{
public:
    static const QString keyPath;
    static constexpr quint32 largestSteps = 64 * 1024; // bytes of one steps value

    explicit SequenceStore(RegistryStore& store);
    Q_DISABLE_COPY_MOVE(SequenceStore)

    // Writes the example sequences (band presets) when the key is missing. True when it did;
    // throws CommanderError when the registry cannot be written.
    bool seedIfMissing();
    // The step texts of sequence index as stored; throws when there are none or the value is
    // unreadable.
    QStringList stepTexts(int index) const;
    // The parsed steps of sequence index; throws at a missing value or a bad step.
    QList<RigStep> steps(int index) const;

private:
    RegistryStore& m_store;
};
