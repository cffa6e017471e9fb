#pragma once

#include "Form.h"
#include "RegStatus.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

class RegKey;
class RegistryStore;

// Window position memory: restores its owner window's bounds and state while the window is
// built, and saves them when it is destroyed, in the registry (one subkey per window below
// NameKey) or in an INI file (one section per window).
class TFormPosSave : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormPosSave)

public:
    // The owner window, whose name, bounds, state and destroy event the component uses.
    explicit TFormPosSave(TForm* owner);

    // Registry mode: the key holding one subkey per window; INI mode: the file name.
    QString NameKey() const { return m_nameKey; }
    void setNameKey(const QString& nameKey) { m_nameKey = nameKey; }
    // False: the registry; true: an INI file.
    bool UseIniFile() const { return m_useIniFile; }
    void setUseIniFile(bool useIniFile) { m_useIniFile = useIniFile; }
    // The store of registry mode: the current user's unless set; it must outlive this.
    void setStore(RegistryStore* store) { m_store = store; }

    // Called once the owner is built: restores the position and hooks the owner's OnDestroy.
    void Loaded();
    // The owner's destroy handler: saves, then calls the handler it replaced.
    void OwnerDestroy(QObject* sender);

    // The program file's name without directory, its extension removed (registry mode) or
    // replaced by ".ini" (INI mode).
    QString DefaultNameKey() const;
    // NameKey with ".ini" appended unless its extension already is ".ini" in any case.
    QString IniFileName() const;
    // The owner window's object name.
    QString SectionName() const;

    void LoadFromRegistry();
    void LoadFromIniFile();
    void SaveToRegistry();
    void SaveToIniFile();

    // Sets the owner's state and, unless all four are -1, its bounds; a size that leaves no
    // client area or that the desktop cannot hold keeps the designed one, and a place beside
    // every screen the designed place.
    void ApplyPosition(int state, int left, int top, int width, int height);
    // 1 minimized (only while still minimized from a stored 1), 2 maximized, 0 otherwise.
    int WindowStateCode() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RegistryStore& store() const;
    void applyDefaultNameKey();
    // Opens the window's subkey for reading, creating the key above it when missing.
    RegStatus openSection(RegKey& section) const;
    void writeRecord(RegistryStore& target);
    void applyOuterSize(const QSize& outer);
    // True when a stored outer size leaves a client area within that frame and fits on the
    // desktop.
    static bool isUsableOuterSize(const QSize& outer, const QSize& frame);
    // The five stored values, in their order: Left, Top, Width, Height, WindowState.
    std::array<int, 5> currentRecord() const;
    void applyRecord(const std::array<int, 5>& record);

    TForm* m_owner = nullptr;
    QString m_nameKey;
    bool m_useIniFile = false;
    TForm::DestroyHandler PreviousOnDestroy;
    RegistryStore* m_store = nullptr;
    // Minimizing the program leaves the window's own state normal; only a start minimized
    // from a stored 1 that the user never restored counts as minimized.
    bool m_minimizedFromStore = false;
    // A stored outer size applied before the window's frame was known.
    std::optional<QSize> m_pendingOuterSize;
    // The client size of the design, kept when the stored size is of no use.
    QSize m_designedSize;
    // The window has been painted on the screen: its frame, and so its outer size, is known.
    bool m_reachedTheScreen = false;
};
