// The console half of the game's start-up: the disc-error messages in the console's language, the HOME menu's heap,
// and the default font, which the program carries in itself.
#pragma once

#include "ZQSys/ZQSys.h"

class tMainWii
{
  public:
    // During the engine's platform start, before any file system exists.
    static void Initialise();
    // A mount callback: installs the built-in default font, and keeps the HOME menu shut until the first screen is
    // up. Returns 0.
    static long OnFileSystemMounted(void* pData, void* pUser);
    static bool StopWiiHomeMenuOpenCallback(void* pData) { return false; }

    // The four disc-error messages (insert disc, wrong disc, cannot read, fatal) for a console language and
    // territory, in the engine's text encoding.
    static const char** GetDiskErrorMessages(tZQSysLanguage Language, tZQSysTerritory Territory);
    // The default font's name, and its two files as the program carries them.
    static const char* const DEFAULT_FONT;
};
