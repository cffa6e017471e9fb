#pragma once

#include <QtGlobal>

// The type stored with a registry value, numbered as in the Windows registry. Other numbers
// may occur in a store (imported data); they are kept as they are.
enum class RegType : quint32 {
    None = 0,     // REG_NONE: untyped bytes
    Sz = 1,       // REG_SZ: 8-bit text, usually ending in one NUL
    ExpandSz = 2, // REG_EXPAND_SZ: text with %VARIABLE% references, stored unexpanded
    Binary = 3,   // REG_BINARY: raw bytes
    Dword = 4,    // REG_DWORD: 32-bit little-endian integer
    MultiSz = 7,  // REG_MULTI_SZ: NUL-separated texts, ending in two NULs
    Qword = 11,   // REG_QWORD: 64-bit little-endian integer
};
