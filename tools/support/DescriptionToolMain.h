// The whole program of a tool that compiles one description file into one output file: the two paths from the
// command line, the description read whole, the compiler's refusal printed with the description's path, the bytes
// written. Exit status 0 when written, 1 when refused or not read or written, 2 for a wrong command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using tDescriptionCompiler = bool (*)(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);

// pTool names the tool in its messages; pArguments is the usage line's arguments.
inline int DescriptionToolMain(int argc, char** argv, const char* pTool, const char* pArguments,
                               tDescriptionCompiler Compile)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s %s\n", pTool, pArguments);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot read '%s'\n", pTool, argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Compile(text.str(), bytes, error))
    {
        std::fprintf(stderr, "%s: %s: %s\n", pTool, argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, so that a failure to write what was buffered is seen too.
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot write '%s'\n", pTool, argv[2]);
        return 1;
    }
    return 0;
}
