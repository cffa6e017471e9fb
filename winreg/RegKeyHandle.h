#pragma once

#include <QtGlobal>

// A key as the connection behind a store knows it: its row id, and which database files the
// id was read from. Ids of one file mean nothing in a file that replaced it at its path; the
// root's id is the same in every file.
struct RegKeyHandle {
    static constexpr qint64 kRootId = 1;

    qint64 id = kRootId;
    quint64 files = 0;
};
