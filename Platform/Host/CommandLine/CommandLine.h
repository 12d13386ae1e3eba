// The command line of the game programs and the tools. Each program has one table of its options, which drives both
// the parsing and the usage, so the usage cannot leave out an option the program takes:
//
//   usage: wad [options] FOLDER ARCHIVE
//   Packs a folder into a WAD archive.
//   options:
//     --version N   the archive's version, 256, 257 or 258 (default 258)
//     -h, --help    prints this usage and ends
//
// --help (or -h) prints the usage on the standard output and ends the program with exit status 0. An unknown option,
// an option without its value or with a malformed one prints one line on the standard error naming the option and
// what it takes, then the usage, and ends the program with exit status 2 before it starts anything.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CommandLine
{
// Exit status of a program whose command line is wrong.
constexpr int kWrongCommandLine = 2;

// Checks the values an option was given; false when they are not what it takes.
using tCheck = bool (*)(const std::vector<std::string>& values);

struct tOption
{
    const char* pName;   // "--frames"
    const char* pValues; // the names of its values in the usage, one word each ("N", "SLOT FILE"); "" for a switch
    const char* pHelp;   // what it does: the rest of its line in the usage
    // What its values must be, said when one is missing or malformed ("a whole number of frames from 1 up"); null
    // says the value names.
    const char* pTakes = nullptr;
    tCheck Check = nullptr; // null: any text
};

struct tProgram
{
    const char* pName; // as the user types it
    // What follows the name on the usage's first line; more forms of the command after '\n'.
    const char* pForms;
    const char* pAbout; // a sentence or two under that line; null for none
    std::span<const tOption> Options;
};

// One option as the command line gave it.
struct tGiven
{
    const tOption* pOption;
    std::vector<std::string> Values;
};

struct tArguments
{
    std::vector<tGiven> Options;       // in the order given
    std::vector<std::string> Operands; // the arguments that are not options nor their values, in order

    bool Has(const char* pName) const;
    // The values the option was last given; null when it was not given.
    const std::vector<std::string>* Last(const char* pName) const;
    // Its single value, last given; pDefault when it was not given.
    const char* Value(const char* pName, const char* pDefault = nullptr) const;
    // Every value it was given, in order (an option that may be given more than once).
    std::vector<std::string> All(const char* pName) const;
};

enum class tRead
{
    Run,   // the arguments are read
    Help,  // --help was given
    Wrong, // rError says what is wrong
};

// Reads argv (argv[0] is the program) against the table, printing nothing. A value that is one of the table's option
// names counts as missing: "--frames --fast" lacks the frames.
tRead Read(const tProgram& program, int argc, const char* const* argv, tArguments& rArguments, std::string& rError);

// Reads argv as Read does and prints what a user is to see: the usage after --help, what is wrong and the usage when
// the command line is wrong. Returns the exit status the program is to end with then (0 or kWrongCommandLine), or
// nothing when the program is to go on.
std::optional<int> Parse(const tProgram& program, int argc, const char* const* argv, tArguments& rArguments);

// The usage: the forms, the text about the program, then every option on a line of its own.
std::string Usage(const tProgram& program);

// For what the program checks itself after Parse (its operands): prints "NAME: message" and the usage on the standard
// error, and returns kWrongCommandLine.
int Refuse(const tProgram& program, const std::string& message);

// Checks the operands against the names of one form, starting at the operand First: "DESCRIPTION OUTPUT" takes two;
// names in brackets at the end may be left out ("STEM [BORDER]"); a last name ending in "..." takes any number of
// operands, none included: says which is missing or which is one too many, as Refuse does.
// Returns kWrongCommandLine when they do not fit, nothing when they do.
std::optional<int> CheckOperands(const tProgram& program, const std::vector<std::string>& operands, const char* pNames,
                                 size_t First = 0);

// A whole decimal number from min to max, the whole text.
bool WholeNumber(const std::string& text, long min, long max, long& rValue);

} // namespace CommandLine
