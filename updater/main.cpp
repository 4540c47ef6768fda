#include <cstdio>

// The standalone updater. File replacement arrives with the self-update work;
// until then it refuses with its argument-error code and changes nothing.
int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    std::fputs("TarsennUpdater: updating is not available in this build\n", stderr);
    return 2;
}
