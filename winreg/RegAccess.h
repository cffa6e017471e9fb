#pragma once

// The rights a key is opened with. A read-only store refuses AllAccess.
enum class RegAccess {
    Read,      // query, read and enumerate
    AllAccess, // also set and delete values and create subkeys
};
