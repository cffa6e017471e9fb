#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// PATH set to one empty temporary folder for the object's lifetime.
class ScopedPath
{
    Q_DISABLE_COPY_MOVE(ScopedPath)

public:
    ScopedPath() : m_saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(m_dir.path())); }
    ~ScopedPath() { qputenv("PATH", m_saved); }

    QString dir() const { return m_dir.path(); }

    // Puts a program `name` on the PATH that writes its arguments, one a line, to `output`
    // (the file appears whole, once the program has run).
    void addRecorder(const QString& name, const QString& output) const
    {
        const QByteArray target = QFile::encodeName(output);
        addScript(name, "printf '%s\\n' \"$@\" > '" + target + ".part' && /bin/mv '" + target +
                            ".part' '" + target + "'");
    }

    // Puts a program `name` on the PATH that runs the shell commands `body`.
    void addScript(const QString& name, const QByteArray& body) const
    {
        QFile script(m_dir.filePath(name));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The recorded arguments, empty when the program has not run.
    static QByteArray recorded(const QString& output)
    {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};
