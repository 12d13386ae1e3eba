// text: writes a compiled string table from its readable source (see TextTableWriter.h).
#include "TextTableWriter.h"
#include "tools/support/DescriptionToolMain.h"

int main(int argc, char** argv)
{
    return DescriptionToolMain(argc, argv, "text", "SOURCE.txt OUTPUT.dat",
                               "Compiles a string table of lines 'ID = text' into the engine's .dat form.",
                               textwriter::Compile);
}
