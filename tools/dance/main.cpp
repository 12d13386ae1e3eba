// dance build DESCRIPTION OUT.sng    writes the dance file of a description
// dance script DESCRIPTION OUT.txt   writes the input script in which remote 0 performs it
#include "Dance.h"
#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
// The same table serves CommandLine::Parse and the refusals in main.
const CommandLine::tProgram kProgram{
    "dance",
    "build DESCRIPTION OUTPUT.sng\nscript DESCRIPTION OUTPUT.txt",
    "Writes a song's dance file from the description of its moves (tools/dance/Dance.h), or the input script in which\n"
    "remote 0 performs it.",
    {}};
} // namespace

// The description is read and parsed in full before the output is opened, so a bad description
// leaves an existing output file as it was.
int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    // A value here means the run is already over, and it is the exit code.
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    const std::vector<std::string>& operands = arguments.Operands;
    if (operands.empty())
        return CommandLine::Refuse(kProgram, "missing build or script");
    // Comes before the operand count is checked, so a mistyped command is reported by its own
    // name.
    if (operands[0] != "build" && operands[0] != "script")
        return CommandLine::Refuse(kProgram, "'" + operands[0] + "' is neither build nor script");
    if (const std::optional<int> wrong = CommandLine::CheckOperands(kProgram, operands, "DESCRIPTION OUTPUT", 1))
        return *wrong;
    std::ifstream in(operands[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot be read\n", operands[1].c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    dance::tDance description;
    std::string error;
    if (!dance::Parse(text.str(), description, error))
    {
        std::fprintf(stderr, "%s: %s\n", operands[1].c_str(), error.c_str());
        return 1;
    }
    // The command was checked above, so anything but build can only be script here.
    const std::string bytes = operands[0] == "build" ? dance::SngBytes(description) : dance::Script(description);
    std::ofstream out(operands[2], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed and the write then does nothing, so one test covers
    // both.
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot be written\n", operands[2].c_str());
        return 1;
    }
    return 0;
}
