// wad: packs a folder into a WAD archive.
//   wad [--little | --big] [--version 256|257|258] [--compress PATTERN]... [--compress-all] FOLDER ARCHIVE
// Numbers are big-endian unless --little is given; the version is 258 unless given. --compress packs the files
// whose path below FOLDER ('/' between folders) matches the shell pattern; '*' also crosses folders.
#include "Platform/Host/CommandLine/CommandLine.h"
#include "WadWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
bool IsVersion(const std::vector<std::string>& values)
{
    long version = 0;
    return CommandLine::WholeNumber(values[0], WAD_VERSION_FIRST, WAD_VERSION_LAST, version);
}

const char kOperands[] = "FOLDER ARCHIVE";
const CommandLine::tOption kOptions[] = {
    {"--little", "", "writes the numbers little-endian"},
    {"--big", "", "writes the numbers big-endian, the console's order (default)"},
    {"--version", "N", "the archive's version, 256, 257 or 258 (default 258)", "256, 257 or 258", IsVersion},
    {"--compress", "PATTERN", "packs the files whose path below FOLDER matches the shell pattern ('*' crosses '/')"},
    {"--compress-all", "", "packs every file"},
};
const CommandLine::tProgram kProgram{
    "wad", "[options] FOLDER ARCHIVE",
    "Packs a folder into a WAD archive (big-endian, version 258, nothing compressed unless told).", kOptions};
} // namespace

int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    if (const std::optional<int> wrong = CommandLine::CheckOperands(kProgram, arguments.Operands, kOperands))
        return *wrong;
    tWadOptions options;
    std::vector<std::string> patterns;
    for (const CommandLine::tGiven& given : arguments.Options)
    {
        const char* option = given.pOption->pName;
        if (std::strcmp(option, "--little") == 0 || std::strcmp(option, "--big") == 0)
            options.m_bLittleEndian = std::strcmp(option, "--little") == 0;
        else if (std::strcmp(option, "--version") == 0)
            options.m_Version = static_cast<int32_t>(std::stol(given.Values[0]));
        else if (std::strcmp(option, "--compress") == 0)
            patterns.push_back(given.Values[0]);
        else if (std::strcmp(option, "--compress-all") == 0)
            patterns.push_back("*");
    }
    const std::vector<std::string>& paths = arguments.Operands;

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
