#include "FmPosIni.h"

#include "AnsiCodec.h"
#include "Exception.h"
#include "ProfileFile.h"
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace
{
// Stored in this order; the defaults of a missing or unreadable value.
const std::array<QString, 5> kNames = {QStringLiteral("Left"), QStringLiteral("Top"),
                                       QStringLiteral("Width"), QStringLiteral("Height"),
                                       QStringLiteral("WindowState")};
constexpr std::array<int, 5> kDefaults = {-1, -1, -1, -1, 0};
using Record = std::array<int, 5>;
// The window is gone when the position is saved: waiting for another program's lock costs
// nothing visible, giving up would lose the position.
constexpr std::chrono::seconds kSaveLockWait{30};

// A whole number in the 32-bit range: an optional minus sign and digits, nothing else. Leading
// zeros do not count.
std::optional<int> wholeNumber(const QString& text)
{
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
        value = std::min(value * 10 + (text[i].unicode() - '0'), kLimit + 1);
    }
    value = digitsFrom ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// A string value's text up to its first NUL; nothing for a value of another type, since the
// component never writes one.
std::optional<QString> registryText(const RegKey& key, const QString& name)
{
    RegValue value;
    if (key.readValue(name, std::numeric_limits<quint32>::max(), value) != RegStatus::Success)
        return std::nullopt;
    if (value.type != RegType::Sz && value.type != RegType::ExpandSz)
        return std::nullopt;
    const qsizetype end = value.data.indexOf('\0');
    return AnsiCodec::decode(end < 0 ? value.data : value.data.left(end));
}

// Lets a store wait longer for another program's lock while it lives.
class LongerLockWait
{
public:
    LongerLockWait(RegistryStore& store, std::chrono::milliseconds wait)
        : m_store(store), m_usual(store.lockWait())
    {
        store.setLockWait(wait);
    }
    ~LongerLockWait() { m_store.setLockWait(m_usual); }
    Q_DISABLE_COPY_MOVE(LongerLockWait)

private:
    RegistryStore& m_store;
    std::chrono::milliseconds m_usual;
};

// The extension compared with ASCII letters upper-cased, as the profile functions do.
bool isIniExtension(const QString& extension)
{
    return extension.size() == 4 && extension.toLatin1().toUpper() == ".INI";
}

// True when a window of that outer size fits on the desktop of all screens. Larger ones do
// not come from a window the user placed, and a platform may give them a backing store of
// gigabytes; no screen at all: anything fits.
bool fitsTheDesktop(const QSize& outer)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return !screen || (outer.width() <= screen->virtualSize().width() &&
                       outer.height() <= screen->virtualSize().height());
}

// True when a window at left, top of that outer size shows at least in part on a screen.
// Counted in 64 bits: stored values may lie anywhere in the 32-bit range.
bool showsOnAScreen(qint64 left, qint64 top, const QSize& outer)
{
    const auto overlaps = [](qint64 from, qint64 length, qint64 start, qint64 size) {
        return from < start + size && from + length > start;
    };
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() || std::any_of(screens.begin(), screens.end(), [&](QScreen* s) {
               const QRect area = s->geometry();
               return overlaps(left, outer.width(), area.x(), area.width()) &&
                      overlaps(top, outer.height(), area.y(), area.height());
           });
}
} // namespace

TFormPosSave::TFormPosSave(TForm* owner) : QObject(owner), m_owner(owner)
{
    m_owner->installEventFilter(this);
}

void TFormPosSave::Loaded()
{
    applyDefaultNameKey();
    if (m_useIniFile)
        LoadFromIniFile();
    else
        LoadFromRegistry();
    PreviousOnDestroy = m_owner->OnDestroy();
    m_owner->setOnDestroy([this](QObject* sender) { OwnerDestroy(sender); });
}

void TFormPosSave::OwnerDestroy(QObject* sender)
{
    if (m_useIniFile)
        SaveToIniFile();
    else
        SaveToRegistry();
    if (PreviousOnDestroy)
        PreviousOnDestroy(sender);
}

QString TFormPosSave::DefaultNameKey() const
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qsizetype dot = program.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? program : program.left(dot);
    return m_useIniFile ? base + QStringLiteral(".ini") : base;
}

QString TFormPosSave::IniFileName() const
{
    qsizetype separator = -1;
    for (QChar c : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
        separator = std::max(separator, m_nameKey.lastIndexOf(c));
    const qsizetype dot = m_nameKey.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > separator ? m_nameKey.mid(dot) : QString();
    return isIniExtension(extension) ? m_nameKey : m_nameKey + QStringLiteral(".ini");
}

QString TFormPosSave::SectionName() const
{
    return m_owner->objectName();
}

void TFormPosSave::LoadFromRegistry()
{
    Record record = kDefaults;
    RegKey section;
    const RegStatus status = openSection(section);
    if (status == RegStatus::Success) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (const auto text = registryText(section, kNames[i]))
                record[i] = wholeNumber(*text).value_or(kDefaults[i]);
        }
    } else if (status != RegStatus::FileNotFound) {
        qWarning().noquote() << "The window position could not be read:" << store().errorText();
    }
    applyRecord(record);
}

RegStatus TFormPosSave::openSection(RegKey& section) const
{
    RegKey key;
    RegStatus status = store().createKey(m_nameKey, RegAccess::AllAccess, key);
    // A store this user may not write still holds the position of earlier runs.
    if (status == RegStatus::AccessDenied)
        status = store().openKey(m_nameKey, RegAccess::Read, key);
    return status == RegStatus::Success ? key.openSubkey(SectionName(), key.access(), section)
                                        : status;
}

void TFormPosSave::LoadFromIniFile()
{
    Record record = kDefaults;
    const ProfileFile file(IniFileName());
    for (std::size_t i = 0; i < kNames.size(); ++i)
        record[i] = wholeNumber(file.readString(SectionName(), kNames[i], QString()))
                        .value_or(kDefaults[i]);
    applyRecord(record);
}

void TFormPosSave::SaveToRegistry()
{
    applyDefaultNameKey();
    const LongerLockWait patient(store(), kSaveLockWait);
    try {
        writeRecord(store());
    } catch (const Exception&) {
        qWarning().noquote() << "The window position was not saved:" << store().errorText();
        throw;
    }
}

void TFormPosSave::writeRecord(RegistryStore& target)
{
    RegKey key;
    if (target.createKey(m_nameKey, RegAccess::AllAccess, key) != RegStatus::Success)
        throw Exception(QStringLiteral("Failed to create key %1").arg(m_nameKey));
    const Record record = currentRecord();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        RegKey section;
        if (key.createSubkey(SectionName(), RegAccess::AllAccess, section) != RegStatus::Success)
            throw Exception(QStringLiteral("Failed to create key %1").arg(SectionName()));
        // The stored length counts the terminating zero.
        const QByteArray data = QByteArray::number(record[i]) + '\0';
        if (section.setValue(kNames[i], RegType::Sz, data) != RegStatus::Success)
            throw Exception(QStringLiteral("Failed to set data for '%1'").arg(kNames[i]));
    }
}

void TFormPosSave::SaveToIniFile()
{
    applyDefaultNameKey();
    const Record record = currentRecord();
    ProfileFile file(IniFileName());
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (!file.writeString(SectionName(), kNames[i], QString::number(record[i])))
            throw Exception(QStringLiteral("Unable to write to %1").arg(file.path()));
    }
}

void TFormPosSave::ApplyPosition(int state, int left, int top, int width, int height)
{
    if (state == 1 || state == 2) {
        m_owner->setWindowState(state == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
        m_minimizedFromStore = state == 1;
        return;
    }
    m_owner->setWindowState(Qt::WindowNoState);
    if ((left & top & width & height) == -1)
        return;
    m_designedSize = m_owner->size();
    const QSize outer(width, height);
    // A window placed beside every screen is out of the user's reach for good (screens
    // change; X11 wraps coordinates beyond 16 bits): it keeps the designed place.
    if (showsOnAScreen(left, top, isUsableOuterSize(outer, QSize()) ? outer : m_designedSize))
        m_owner->move(left, top);
    applyOuterSize(outer);
}

bool TFormPosSave::isUsableOuterSize(const QSize& outer, const QSize& frame)
{
    return outer.width() > frame.width() && outer.height() > frame.height() &&
           fitsTheDesktop(outer);
}

void TFormPosSave::applyOuterSize(const QSize& outer)
{
    // The stored size is the outer one, frame included. The frame is known only once the
    // window manager has framed the shown window; the size is then corrected once.
    const QSize frame = m_owner->frameGeometry().size() - m_owner->size();
    m_pendingOuterSize.reset();
    if (frame.isNull())
        m_pendingOuterSize = outer;
    // A window without a client area is never shown, and would store that size at exit: a
    // stored size that leaves none (missing, 0, -1, or smaller than the frame), or one that
    // the desktop cannot hold, keeps the designed one.
    const QSize client = isUsableOuterSize(outer, frame) ? outer - frame : m_designedSize;
    // A window that the user cannot resize takes the stored size as its fixed size.
    if (m_owner->minimumSize() == m_owner->maximumSize())
        m_owner->setFixedSize(client);
    else
        m_owner->resize(client);
}

int TFormPosSave::WindowStateCode() const
{
    const Qt::WindowStates state = m_owner->windowState();
    if (state & Qt::WindowMinimized)
        return m_minimizedFromStore ? 1 : 0;
    return (state & Qt::WindowMaximized) ? 2 : 0;
}

bool TFormPosSave::eventFilter(QObject* watched, QEvent* event)
{
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (watched == m_owner && moved && m_pendingOuterSize &&
        m_owner->frameGeometry().size() != m_owner->size())
        applyOuterSize(*m_pendingOuterSize);
    if (watched == m_owner && event->type() == QEvent::Paint)
        m_reachedTheScreen = true;
    if (watched == m_owner && event->type() == QEvent::WindowStateChange &&
        !(m_owner->windowState() & Qt::WindowMinimized))
        m_minimizedFromStore = false;
    return QObject::eventFilter(watched, event);
}

std::array<int, 5> TFormPosSave::currentRecord() const
{
    const QRect bounds = m_owner->frameGeometry();
    // Until the window has been on the screen its frame is unknown, and the window's size
    // without it is no outer size: a stop request during start-up stores the outer size the
    // window was to take, as read, or -1 (unknown) for the design's.
    const QSize outer =
        m_reachedTheScreen ? bounds.size() : m_pendingOuterSize.value_or(QSize(-1, -1));
    return {bounds.left(), bounds.top(), outer.width(), outer.height(), WindowStateCode()};
}

void TFormPosSave::applyRecord(const std::array<int, 5>& record)
{
    ApplyPosition(record[4], record[0], record[1], record[2], record[3]);
}

RegistryStore& TFormPosSave::store() const
{
    return m_store ? *m_store : RegistryStore::currentUser();
}

void TFormPosSave::applyDefaultNameKey()
{
    if (m_nameKey.isEmpty())
        m_nameKey = DefaultNameKey();
}
