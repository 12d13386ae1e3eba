// sprite: writes the bitmap assets of small pictures drawn as character grids (see SpriteWriter.h).
#include "SpriteWriter.h"
#include "tools/support/DescriptionToolMain.h"

int main(int argc, char** argv)
{
    return DescriptionToolMain(argc, argv, "sprite", "DESCRIPTION.txt OUTPUT.ast",
                               "Writes the bitmap assets of pictures drawn as character grids "
                               "(tools/sprite/SpriteWriter.h).",
                               spritewriter::Compile);
}
