// Appends its arguments (without its own name), each ended by a zero byte, to the file named by
// VENDRALL_ARGUMENT_FILE, so a test sees exactly what a started program would receive.

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    const char* path = std::getenv ("VENDRALL_ARGUMENT_FILE");
    if (path == nullptr)
        return 2;
    std::FILE* out = std::fopen (path, "ab");
    if (out == nullptr)
        return 2;
    for (int i = 1; i < argc; ++i)
        std::fwrite (argv[i], 1, std::strlen (argv[i]) + 1, out);
    std::fclose (out);
    return 0;
}
