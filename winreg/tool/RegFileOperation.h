#pragma once

#include "RegValue.h"

#include <QString>

// One change a .reg file asks for, in file order.
struct RegFileOperation {
    enum class Kind {
        CreateKey,   // [HKEY_CURRENT_USER\path]
        DeleteKey,   // [-HKEY_CURRENT_USER\path]
        SetValue,    // "name"=data under the last created key
        DeleteValue, // "name"=- under the last created key
    };
    Kind kind = Kind::CreateKey;
    QString keyPath; // below the hive's root
    RegValue value;  // the value's name, and for SetValue its type and data
};
