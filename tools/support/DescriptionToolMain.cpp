/*
 * Carries one description file through a compiler handed in as a function pointer, with the file
 * handling and messages kept here so that a tool supplies just its names and its compiler. The
 * output is opened after the compiler has succeeded, so a refused description leaves an existing
 * output file untouched.
 */
#include "tools/support/DescriptionToolMain.h"

#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int DescriptionToolMain(int argc, char** argv, const char* pTool, const char* pOperands, const char* pAbout,
                        tDescriptionCompiler Compile)
{
    const CommandLine::tProgram program{pTool, pOperands, pAbout, {}};
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(program, argc, argv, arguments))
        return *end;
    if (const std::optional<int> wrong = CommandLine::CheckOperands(program, arguments.Operands, pOperands))
        return *wrong;
    // The operands are indexed after CheckOperands has accepted the list, so keep that order.
    const std::string& input = arguments.Operands[0];
    const std::string& output = arguments.Operands[1];
    std::ifstream in(input, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot read '%s'\n", pTool, input.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Compile(text.str(), bytes, error))
    {
        std::fprintf(stderr, "%s: %s: %s\n", pTool, input.c_str(), error.c_str());
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, so that a failure to write what was buffered is seen too.
    out.close();
    // A file that could not be opened also ends up here, since the failed state persists through
    // the write and the close.
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot write '%s'\n", pTool, output.c_str());
        return 1;
    }
    return 0;
}
