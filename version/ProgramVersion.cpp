/*
 * Answers --version wherever it stands after the program's name; what happens once the version is
 * printed is up to the caller.
 */
#include "ProgramVersion.h"

#include <cstdio>
#include <cstring>

const char* ProgramVersion::text()
{
    return VANDREL_VERSION;
}

bool ProgramVersion::answer(int argc, char** argv, const char* program)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, text());
            return true;
        }
    }
    return false;
}
