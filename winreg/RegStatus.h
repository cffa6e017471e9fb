#pragma once

#include <QString>

// Result of a registry call, numbered like the Windows error codes it stands for.
enum class RegStatus : int {
    Success = 0,
    FileNotFound = 2,      // no such key or value
    AccessDenied = 5,      // write access asked of a read-only store or a read-only key
    InvalidHandle = 6,     // the key is not open
    InvalidParameter = 87, // malformed path or name (empty segment, name too long)
    MoreData = 234,        // the value's data is larger than the buffer offered
    BadDb = 1009,          // the database file is corrupt or is not a registry
    CantOpen = 1011,       // the database file cannot be opened or created
    CantRead = 1012,       // the database could not be read (locked too long, I/O error)
    CantWrite = 1013,      // the database could not be written (locked too long, disk full)
    KeyDeleted = 1018,     // the open key has been deleted meanwhile
};

// A one-sentence description of a status, as a registry tool would print it.
QString regStatusText(RegStatus status);
