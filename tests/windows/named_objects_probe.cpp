// Says which of the named objects given on the command line exist in this
// session's namespace (as mappings or semaphores): the parallel check under
// Wine looks for what an engine left behind. Exit status 1 when any exists.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    int found = 0;
    for (int i = 1; i < argc; i++) {
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, "Local\\%s", argv[i]);
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
        HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, name);
        if (mapping || semaphore) {
            std::printf("%s exists\n", argv[i]);
            found++;
        }
        if (mapping) CloseHandle(mapping);
        if (semaphore) CloseHandle(semaphore);
    }
    return found ? 1 : 0;
}
