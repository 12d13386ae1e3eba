// model: writes model and skeleton asset files from their description (see ModelWriter.h).
#include "ModelWriter.h"
#include "tools/support/DescriptionToolMain.h"

int main(int argc, char** argv)
{
    return DescriptionToolMain(argc, argv, "model", "DESCRIPTION.txt OUTPUT.ast",
                               "Writes model and skeleton assets from their description (tools/model/ModelWriter.h).",
                               ModelCompile);
}
