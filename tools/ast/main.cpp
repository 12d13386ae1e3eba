// ast: writes an asset file from its text description (see AstWriter.h).
#include "AstWriter.h"
#include "tools/support/DescriptionToolMain.h"

int main(int argc, char** argv)
{
    return DescriptionToolMain(
        argc, argv, "ast", "DESCRIPTION.txt OUTPUT.ast",
        "Writes an asset file from its text description (the statements: tools/ast/AstWriter.h).", AstCompile);
}
