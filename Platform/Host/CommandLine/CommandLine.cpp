/*
 * Sorts a program's arguments into options and operands by its option table, and builds the usage
 * from the same table. Read does the sorting and reports through its result and rError; Parse
 * wraps it and does the printing. What a program checks afterwards, such as its operands, ends in
 * Refuse too, so every complaint has the same shape and exit status.
 */
#include "Platform/Host/CommandLine/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace CommandLine
{
namespace
{
const char kHelpLead[] = "-h, --help";
const char kHelpText[] = "prints this usage and ends";

bool IsHelp(const char* pArgument)
{
    return std::strcmp(pArgument, "--help") == 0 || std::strcmp(pArgument, "-h") == 0;
}

// Matches the whole name, so "--frames=5" does not find "--frames". The result points into the
// program's table, which must outlive any tArguments filled from it.
const tOption* Find(const tProgram& program, const char* pArgument)
{
    for (const tOption& option : program.Options)
        if (std::strcmp(option.pName, pArgument) == 0)
            return &option;
    return nullptr;
}

// Splits at white space; null gives no words. Its count for "SLOT FILE", 2, is how many values
// Read takes.
std::vector<std::string> Words(const char* pText)
{
    std::vector<std::string> words;
    std::istringstream in(pText ? pText : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "--frames needs a whole number of frames from 1 up"
std::string Needs(const tOption& option)
{
    return std::string(option.pName) + " needs " + (option.pTakes ? option.pTakes : option.pValues);
}

std::string Lead(const tOption& option)
{
    std::string lead = option.pName;
    if (option.pValues && *option.pValues)
        lead += std::string(" ") + option.pValues;
    return lead;
}
} // namespace

bool tArguments::Has(const char* pName) const
{
    // A switch that was given has an empty list of values, but the pointer to it is not null.
    return Last(pName) != nullptr;
}

const std::vector<std::string>* tArguments::Last(const char* pName) const
{
    // Searches from the back, so a repeated option's last use wins. The pointer holds until
    // Options changes.
    for (auto given = Options.rbegin(); given != Options.rend(); ++given)
        if (std::strcmp(given->pOption->pName, pName) == 0)
            return &given->Values;
    return nullptr;
}

const char* tArguments::Value(const char* pName, const char* pDefault) const
{
    const std::vector<std::string>* values = Last(pName);
    // A switch has no value to return, so it gives pDefault even when it was given.
    return values && !values->empty() ? values->front().c_str() : pDefault;
}

std::vector<std::string> tArguments::All(const char* pName) const
{
    std::vector<std::string> all;
    for (const tGiven& given : Options)
        if (std::strcmp(given.pOption->pName, pName) == 0)
            all.insert(all.end(), given.Values.begin(), given.Values.end());
    return all;
}

tRead Read(const tProgram& program, int argc, const char* const* argv, tArguments& rArguments, std::string& rError)
{
    rArguments = {};
    rError.clear();
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // Help ends the reading at once, so mistakes after it go unreported; a mistake before it
        // has already returned Wrong.
        if (IsHelp(argument))
            return tRead::Help;
        const tOption* option = Find(program, argument);
        if (!option)
        {
            // A lone "-" counts as an operand, while "-5" in this place is an unknown option.
            if (argument[0] == '-' && argument[1] != '\0')
            {
                rError = std::string("unknown option '") + argument + "'";
                return tRead::Wrong;
            }
            rArguments.Operands.push_back(argument);
            continue;
        }
        tGiven given{option, {}};
        const size_t count = Words(option->pValues).size();
        for (size_t k = 0; k < count; ++k)
        {
            // An option's name in its value's place is a value left out, not a value.
            if (i + 1 >= argc || IsHelp(argv[i + 1]) || Find(program, argv[i + 1]))
            {
                rError = Needs(*option);
                return tRead::Wrong;
            }
            // Moving i on keeps the value from being read again as an argument. A value may begin
            // with a dash, so "-5" is accepted here.
            given.Values.push_back(argv[++i]);
        }
        // Runs once all the values are in, so a check can compare them with each other.
        if (option->Check && !option->Check(given.Values))
        {
            std::string values;
            for (const std::string& value : given.Values)
                values += (values.empty() ? "" : " ") + value;
            rError = Needs(*option) + ", not '" + values + "'";
            return tRead::Wrong;
        }
        // Added after its check, so a refused option never appears in rArguments.
        rArguments.Options.push_back(std::move(given));
    }
    return tRead::Run;
}

std::optional<int> Parse(const tProgram& program, int argc, const char* const* argv, tArguments& rArguments)
{
    std::string error;
    switch (Read(program, argc, argv, rArguments, error))
    {
    case tRead::Run:
        return std::nullopt;
    case tRead::Help:
        std::fputs(Usage(program).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    case tRead::Wrong:
        break;
    }
    // Reached for Wrong alone, since the other two cases have returned.
    return Refuse(program, error);
}

std::string Usage(const tProgram& program)
{
    std::string usage;
    std::istringstream forms(program.pForms ? program.pForms : "");
    bool first = true;
    for (std::string form; std::getline(forms, form);)
    {
        usage += std::string(first ? "usage: " : "       ") + program.pName + (form.empty() ? "" : " ") + form + "\n";
        first = false;
    }
    // No forms at all, null or empty text, still gives a usage line with the bare name.
    if (first)
        usage += std::string("usage: ") + program.pName + "\n";
    if (program.pAbout && *program.pAbout)
        usage += std::string(program.pAbout) + "\n";
    // The help line is not in the table, so its lead sets the least width.
    size_t width = sizeof kHelpLead - 1;
    for (const tOption& option : program.Options)
        width = std::max(width, Lead(option).size());
    usage += "options:\n";
    // Pads each lead to the widest plus two: with a width of 13, the 10 characters of "-h, --help"
    // get 5 spaces.
    const auto line = [&](const std::string& lead, const char* pHelp)
    { usage += "  " + lead + std::string(width - lead.size() + 2, ' ') + pHelp + "\n"; };
    for (const tOption& option : program.Options)
        line(Lead(option), option.pHelp);
    line(kHelpLead, kHelpText);
    return usage;
}

int Refuse(const tProgram& program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s", program.pName, message.c_str(), Usage(program).c_str());
    std::fflush(stderr);
    return kWrongCommandLine;
}

std::optional<int> CheckOperands(const tProgram& program, const std::vector<std::string>& operands, const char* pNames,
                                 size_t First)
{
    std::vector<std::string> names = Words(pNames);
    bool list = false;
    if (!names.empty() && names.back().ends_with("..."))
    {
        // The repeating name is taken off, so it is never required and just lifts the upper limit.
        names.pop_back();
        list = true;
    }
    size_t needed = names.size();
    // Counts back over the optional names at the end: "STEM [BORDER]" has two names and needs one.
    while (needed > 0 && names[needed - 1].starts_with("["))
        --needed;
    // Tested first because the subtraction is unsigned and would wrap when First lies past the
    // end.
    const size_t given = operands.size() > First ? operands.size() - First : 0;
    if (given < needed)
        return Refuse(program, "missing " + names[given]);
    if (given > names.size() && !list)
        return Refuse(program, "unexpected argument '" + operands[First + names.size()] + "'");
    return std::nullopt;
}

bool WholeNumber(const std::string& text, long min, long max, long& rValue)
{
    // strtol would skip leading spaces and take a plus sign; this test on the first character
    // refuses both.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // errno catches numbers too big for a long, and *end catches text left over, as in "12x".
    // rValue keeps its old value on each failure.
    if (errno != 0 || *end != '\0' || end == text.c_str() || value < min || value > max)
        return false;
    rValue = value;
    return true;
}

} // namespace CommandLine
