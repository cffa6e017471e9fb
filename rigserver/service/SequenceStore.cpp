/*
 * Keeps the command sequences as registry values under one key, with a name, a function and a
 * steps value for each index. seedIfMissing() fills in examples when the key does not exist, and
 * write() stores edited sequences. Both ways of reading get the steps from storedSteps(): steps()
 * throws when there is nothing to run, while read() is lenient and collects what is wrong with
 * single values. Text passes through AnsiCodec in both directions, so write() first refuses
 * characters that would not survive it.
 */
#include "SequenceStore.h"

#include "AnsiCodec.h"
#include "CommanderError.h"
#include "RegKey.h"
#include "RegStatus.h"
#include "RegistryStore.h"
#include "StepParser.h"

namespace
{
// The position in kExamples becomes the sequence index, so reordering the entries moves the
// presets to other buttons.
struct Example {
    const char* name;
    const char* function;
    QStringList steps;
};

// Band presets for a fresh install; each name fits Vandrel's small macro button.
const Example kExamples[] = {
    {"FT8 20m", "FT8 on 20 m: 14.074 MHz USB", {"F 14074000", "M USB 3000"}},
    {"FT8 40m", "FT8 on 40 m: 7.074 MHz USB", {"F 7074000", "M USB 3000"}},
    {"FT8 80m", "FT8 on 80 m: 3.573 MHz USB", {"F 3573000", "M USB 3000"}},
    {"FT8 15m", "FT8 on 15 m: 21.074 MHz USB", {"F 21074000", "M USB 3000"}},
    {"CW 20m", "CW on 20 m: 14.030 MHz, 500 Hz filter", {"F 14030000", "M CW 500"}},
    {"CW 40m", "CW on 40 m: 7.030 MHz, 500 Hz filter", {"F 7030000", "M CW 500"}},
    {"SSB 20m", "SSB on 20 m: 14.200 MHz USB", {"F 14200000", "M USB 2400"}},
    {"SSB 40m", "SSB on 40 m: 7.100 MHz LSB", {"F 7100000", "M LSB 2400"}},
    {"WSPR 30m", "WSPR on 30 m: 10.1387 MHz USB", {"F 10138700", "M USB 3000"}},
};

QString valueName(const char* stem, int index)
{
    return QLatin1String(stem) + QString::number(index);
}

// The terminating NUL counts as part of the stored data: an empty text is one byte long, not zero.
QByteArray text(const QString& value)
{
    return AnsiCodec::encode(value) + '\0';
}

// Each text brings its own NUL and one more ends the list: "F 1" and "M" become F 1, NUL, M, NUL,
// NUL. An empty list is a single NUL.
QByteArray multiText(const QStringList& values)
{
    QByteArray data;
    for (const QString& value : values)
        data += text(value);
    return data + '\0';
}

// The store's own error text is preferred; the general text for the status fills in when the store
// has none.
CommanderError registryError(const RegistryStore& store, const QString& what, RegStatus status)
{
    const QString detail = store.errorText();
    return CommanderError(what + QStringLiteral(": ") +
                          (detail.isEmpty() ? regStatusText(status) : detail));
}

void setValue(const RegistryStore& store, RegKey& key, const QString& name, RegType type,
              const QByteArray& data)
{
    const RegStatus status = key.setValue(name, type, data);
    if (status != RegStatus::Success)
        throw registryError(store, QStringLiteral("writing ") + name, status);
}

// The data F 1, NUL, M, NUL, NUL splits into "F 1", "M" and empty parts, the first of which ends
// the loop. Data without the closing NULs still yields its last text.
QStringList splitMulti(const QByteArray& data)
{
    QStringList texts;
    for (const QByteArray& part : data.split('\0')) {
        if (part.isEmpty())
            break; // an empty string ends the list
        texts.append(AnsiCodec::decode(part));
    }
    return texts;
}

// Text data as Vandrel reads it: up to the first NUL, or all of it.
QByteArray beforeNul(const QByteArray& data)
{
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

// "F 7074000; M USB 3000;" gives two steps: parts are trimmed, and blank ones, as after the last
// semicolon, are dropped.
QStringList splitSemicolons(const QByteArray& data)
{
    const QString all = AnsiCodec::decode(beforeNul(data));
    QStringList texts;
    for (const QString& part : all.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            texts.append(part.trimmed());
    }
    return texts;
}
} // namespace

const QString SequenceStore::keyPath =
    QStringLiteral("\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\");

SequenceStore::SequenceStore(RegistryStore& store) : m_store(store) {}

// Returns true only when it wrote the examples. A key that exists, even without values, is left as
// it is, so sequences the user removed do not come back.
bool SequenceStore::seedIfMissing()
{
    RegKey key;
    RegStatus status = m_store.openKey(keyPath, RegAccess::Read, key);
    if (status == RegStatus::Success)
        return false;
    // Only a missing key may lead to seeding; after another failure the key might exist and hold
    // the user's sequences.
    if (status != RegStatus::FileNotFound)
        throw registryError(m_store, QStringLiteral("opening the command sequences"), status);
    status = m_store.createKey(keyPath, RegAccess::AllAccess, key);
    if (status != RegStatus::Success)
        throw registryError(m_store, QStringLiteral("creating the command sequences"), status);
    int index = 0;
    for (const Example& example : kExamples) {
        setValue(m_store, key, valueName("SequenceName_", index), RegType::Sz,
                 text(QLatin1String(example.name)));
        setValue(m_store, key, valueName("SequenceFunction_", index), RegType::Sz,
                 text(QLatin1String(example.function)));
        setValue(m_store, key, valueName("SequenceSteps_", index), RegType::MultiSz,
                 multiText(example.steps));
        ++index;
    }
    return true;
}

// Throws when the value or the whole key is missing. A value that is there but holds no steps
// gives an empty list instead, which steps() refuses.
QStringList SequenceStore::stepTexts(int index) const
{
    const std::optional<QStringList> texts = storedSteps(index);
    if (!texts)
        throw CommanderError(QStringLiteral("sequence ") + QString::number(index) +
                             QStringLiteral(" has no steps (") +
                             valueName("SequenceSteps_", index) + QLatin1Char(')'));
    return *texts;
}

// Returns nullopt when nothing is stored for index, and an empty list when the value exists
// without steps. Throws for a value that is too large, of another type or unreadable.
std::optional<QStringList> SequenceStore::storedSteps(int index) const
{
    const QString name = valueName("SequenceSteps_", index);
    RegKey key;
    RegValue value;
    RegStatus status = m_store.openKey(keyPath, RegAccess::Read, key);
    // One status serves both calls: the value is read only if the key opened, and FileNotFound
    // from either means nothing is stored.
    if (status == RegStatus::Success)
        status = key.readValue(name, largestSteps, value);
    if (status == RegStatus::FileNotFound)
        return std::nullopt;
    if (status == RegStatus::MoreData)
        throw CommanderError(name + QStringLiteral(" is too large"));
    if (status != RegStatus::Success)
        throw registryError(m_store, QStringLiteral("reading ") + name, status);
    if (value.type == RegType::MultiSz)
        return splitMulti(value.data);
    // A single string has no NULs to part its steps, so semicolons do that here.
    if (value.type == RegType::Sz || value.type == RegType::ExpandSz)
        return splitSemicolons(value.data);
    throw CommanderError(name + QStringLiteral(" is neither REG_MULTI_SZ nor REG_SZ"));
}

QList<RigStep> SequenceStore::steps(int index) const
{
    const QStringList texts = stepTexts(index);
    if (texts.isEmpty())
        throw CommanderError(QStringLiteral("sequence ") + QString::number(index) +
                             QStringLiteral(" has no steps"));
    return StepParser::parseAll(texts);
}

// problems must not be null, as it is appended to unchecked. A missing key gives an empty
// Sequence. A value that is too large or of the wrong type adds a line to problems and leaves its
// field empty, while the remaining values are still read.
Sequence SequenceStore::read(int index, QStringList* problems) const
{
    const auto problem = [problems](const QString& name, const QString& why) {
        problems->append(name + QLatin1Char(' ') + why);
    };
    Sequence sequence;
    RegKey key;
    const RegStatus status = m_store.openKey(keyPath, RegAccess::Read, key);
    if (status == RegStatus::FileNotFound)
        return sequence;
    if (status != RegStatus::Success)
        throw registryError(m_store, QStringLiteral("opening the command sequences"), status);
    const std::pair<const char*, QString*> texts[] = {{"SequenceName_", &sequence.name},
                                                      {"SequenceFunction_", &sequence.function}};
    for (const auto& [stem, text] : texts) {
        const QString name = valueName(stem, index);
        // Declared anew for each name so that nothing carries over from the one before. Empty data
        // counts as empty text whatever its type, so a missing value is no problem to report.
        RegValue value;
        const RegStatus read = key.readValue(name, largestSteps, value);
        if (read == RegStatus::MoreData)
            problem(name, QStringLiteral("is too large"));
        else if (read != RegStatus::Success && read != RegStatus::FileNotFound)
            throw registryError(m_store, QStringLiteral("reading ") + name, read);
        else if (value.type == RegType::Sz || value.type == RegType::ExpandSz ||
                 value.data.isEmpty())
            *text = AnsiCodec::decode(beforeNul(value.data));
        else
            problem(name,
                    QStringLiteral("is stored as type %1, not as text").arg(quint32(value.type)));
    }
    // Registry failures while reading the steps also end up in problems here, whereas those for
    // the name and function above are thrown.
    try {
        sequence.steps = storedSteps(index).value_or(QStringList());
    } catch (const CommanderError& error) {
        problems->append(error.message());
    }
    return sequence;
}

// Collects and checks all values before the key is opened, so a text that cannot be encoded throws
// with nothing written. Only indexes in the map are passed on.
void SequenceStore::write(const QMap<int, Sequence>& sequences)
{
    QList<RegValue> values;
    // For RegType::Sz texts must hold an entry, since first() is stored; a MultiSz list may be
    // empty.
    const auto add = [&values](const QString& name, RegType type, const QStringList& texts) {
        for (const QString& text : texts) {
            if (const QString missing = unencodable(text); !missing.isEmpty())
                throw CommanderError(
                    QStringLiteral("%1: \"%2\" is not in Windows-1252, the code page Vandrel "
                                   "reads; please use other characters")
                        .arg(name, missing));
        }
        values.append(
            {name, type, type == RegType::MultiSz ? multiText(texts) : text(texts.first())});
    };
    for (auto sequence = sequences.begin(); sequence != sequences.end(); ++sequence) {
        add(valueName("SequenceName_", sequence.key()), RegType::Sz, {sequence->name});
        add(valueName("SequenceFunction_", sequence.key()), RegType::Sz, {sequence->function});
        add(valueName("SequenceSteps_", sequence.key()), RegType::MultiSz, sequence->steps);
    }
    RegKey key;
    RegStatus status = m_store.createKey(keyPath, RegAccess::AllAccess, key);
    if (status == RegStatus::Success)
        status = key.setValues(values);
    if (status != RegStatus::Success)
        throw registryError(m_store, QStringLiteral("writing the command sequences"), status);
}

// Returns the first character that Windows-1252 cannot hold, for the error message, or an empty
// string when the whole text can be stored.
QString SequenceStore::unencodable(QStringView text)
{
    for (qsizetype at = 0; at < text.size();) {
        // A surrogate pair is one character in two QChars and is tested whole, so the message
        // never shows half of it. A high surrogate at the very end is taken alone, which keeps
        // mid() within the text.
        const qsizetype length = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QStringView character = text.mid(at, length);
        // Comparing after the round trip also catches a character that encoding replaces with
        // another.
        if (AnsiCodec::decode(AnsiCodec::encode(character)) != character)
            return character.toString();
        at += length;
    }
    return QString();
}
