// Stands in for the crash reporter: writes every argument it was given, its own path first, each
// ended by a zero byte, to the file named by VENDRALL_ARGUMENT_FILE.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main (int argc, char** argv)
{
    const char* path = std::getenv ("VENDRALL_ARGUMENT_FILE");
    if (path == nullptr)
        return 2;
    const auto temporary = std::string (path) + ".part";
    std::FILE* out = std::fopen (temporary.c_str(), "wb");
    if (out == nullptr)
        return 2;
    for (int i = 0; i < argc; ++i)
        std::fwrite (argv[i], 1, std::strlen (argv[i]) + 1, out);
    std::fclose (out);
    // Appears whole or not at all, so a waiting test never reads half of it.
    return std::rename (temporary.c_str(), path) == 0 ? 0 : 2;
}
