// snd: writes a sound definition file or an effect bank from its text description (see SndWriter.h).
#include "SndWriter.h"
#include "tools/support/DescriptionToolMain.h"

int main(int argc, char** argv)
{
    return DescriptionToolMain(argc, argv, "snd", "DESCRIPTION.txt OUTPUT",
                               "Writes a sound definition file (.ZQF) or an effect bank (.EID) from its description "
                               "(tools/snd/SndWriter.h).",
                               SndCompile);
}
