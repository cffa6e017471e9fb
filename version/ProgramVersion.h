#pragma once

// The version every program of the project answers with.
class ProgramVersion
{
public:
    // The project's version, for example "1.1.6".
    static const char* text();
    // Prints "<program> <version>" when the arguments hold --version; true when it did.
    static bool answer(int argc, char** argv, const char* program);
};
