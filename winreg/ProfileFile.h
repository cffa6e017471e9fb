#pragma once

#include <QString>
#include <QStringView>

// A profile (INI) file with the semantics of the Windows profile functions: sections in
// brackets, key=value lines, ';' comments; section and key names compare without regard to
// case; values are read without surrounding blanks and quotes. A bare file name (no directory)
// lives in windowsDirectory(). Writes replace the file atomically and keep every other line
// byte for byte.
class ProfileFile
{
public:
    // The file named fileName, resolved as described above; nothing is read yet.
    explicit ProfileFile(const QString& fileName);

    // $XDG_CONFIG_HOME/vandrel/windows, with ~/.config when the variable is unset: the
    // per-user folder that plays the part of the Windows directory.
    static QString windowsDirectory();

    // The resolved path, for messages such as "Unable to write to %s".
    QString path() const { return m_path; }

    // The value of key in section, or defaultValue when the file, section or key is missing.
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // Sets key in section (both created when missing); false when the file cannot be written.
    bool writeString(QStringView section, QStringView key, QStringView value);

private:
    QString m_path;
};
