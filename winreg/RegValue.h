#pragma once

#include "RegType.h"

#include <QByteArray>
#include <QString>

// One registry value: its name (as created), its type and its raw data bytes.
struct RegValue {
    QString name;
    RegType type = RegType::None;
    QByteArray data;
};
