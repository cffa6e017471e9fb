#pragma once

#include <QProcess>

// A program a test starts: it dies with the test, also when the test crashes or is killed
// (QProcess's destructor ends it on every other way out).
class ChildProcess : public QProcess
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChildProcess)

public:
    explicit ChildProcess(QObject* parent = nullptr);
};
