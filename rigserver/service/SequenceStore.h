#pragma once

#include "RigStep.h"
#include "Sequence.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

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
    static constexpr int count = 16;                   // sequence indexes 0 to 15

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

    // Sequence index as stored, texts read as Vandrel reads them (up to the first NUL). A
    // missing value reads as empty; one that cannot be read as text reads as empty and is
    // named, with the reason, in problems. Throws when the registry cannot be read.
    Sequence read(int index, QStringList* problems) const;
    // Writes sequences (index to texts) in one transaction, as the server and Vandrel read
    // them: names and functions REG_SZ, steps REG_MULTI_SZ, in Windows-1252. Throws, naming
    // the value and a character that code page lacks, or the registry's failure; then nothing
    // is written.
    void write(const QMap<int, Sequence>& sequences);
    // The first character of text that Windows-1252 lacks, or empty when it has them all.
    static QString unencodable(QStringView text);

private:
    // The step texts of sequence index, or nullopt when it has none stored.
    std::optional<QStringList> storedSteps(int index) const;

    RegistryStore& m_store;
};
