// wad: packs a folder into a WAD archive.
//   wad [--little | --big] [--version 256|257|258] [--compress PATTERN]... [--compress-all] FOLDER ARCHIVE
// Numbers are big-endian unless --little is given; the version is 258 unless given. --compress packs the files
// whose path below FOLDER ('/' between folders) matches the shell pattern; '*' also crosses folders.
#include "WadWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: wad [--little | --big] [--version 256|257|258] [--compress PATTERN]... "
                         "[--compress-all] FOLDER ARCHIVE\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    tWadOptions options;
    std::vector<std::string> patterns;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--little")
            options.m_bLittleEndian = true;
        else if (arg == "--big")
            options.m_bLittleEndian = false;
        else if (arg == "--version" && i + 1 < argc)
        {
            char* end = nullptr;
            const long version = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || version < WAD_VERSION_FIRST || version > WAD_VERSION_LAST)
            {
                std::fprintf(stderr, "wad: version '%s' is not one of 256, 257 and 258\n", argv[i]);
                return 2;
            }
            options.m_Version = static_cast<int32_t>(version);
        }
        else if (arg == "--compress" && i + 1 < argc)
            patterns.push_back(argv[++i]);
        else if (arg == "--compress-all")
            patterns.push_back("*");
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2)
        return Usage();

    tWadFolderSpec root;
    std::vector<uint8_t> archive;
    std::string error;
    if (!WadWriter_ReadFolder(paths[0], patterns, root, error) || !WadWriter_Build(root, options, archive, error))
    {
        std::fprintf(stderr, "wad: %s\n", error.c_str());
        return 1;
    }
    // Written beside the target and renamed over it, so a failed run never leaves half an archive.
    const std::string temporary = paths[1] + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        if (!out)
        {
            std::fprintf(stderr, "wad: cannot write '%s'\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), paths[1].c_str()) != 0)
    {
        std::fprintf(stderr, "wad: cannot write '%s'\n", paths[1].c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
