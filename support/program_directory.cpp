// GetProgramDirectory: where the program file lies, recomputed on every call.
#include "platform.h"
#include "support.h"

#include <cstring>

const char *GetProgramDirectory(char *buffer)
{
    static char directory[kHvPathSize];
    if (!hv::ProgramPath(buffer, kHvPathSize))
        buffer[0] = '\0';
    memcpy(directory, buffer, strlen(buffer) + 1);
    char *last = strrchr(directory, hv::kPathSeparator);
    *(last ? last : directory) = '\0';
    return directory;
}
