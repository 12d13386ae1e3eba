// The modes a player chooses: the root mode from the main menu and the sub mode from the mode choice. tMain keeps
// the current ones; the parts that only compare numbers against them (the party rules, the results, the rehearse
// screen, the singing layer's services) name the same values from here, so there is one list of them.
#pragma once

#include <cstdint>

struct tGameModes
{
    enum tRootGameMode : int32_t
    {
        ROOTGAMEMODE_GROUP = 0,
        ROOTGAMEMODE_DANCE = 1,
        ROOTGAMEMODE_PARTY = 2,
        ROOTGAMEMODE_SHAPE = 3,
        ROOTGAMEMODE_REHEARSE = 4,
        ROOTGAMEMODE_PLAY = 5,
        ROOTGAMEMODE_OPTIONS = 6,
        ROOTGAMEMODE_RECORDDANCE = 7,
    };
    enum tSubGameMode : int32_t
    {
        SUBGAMEMODE_CLASSIC = 0,
        SUBGAMEMODE_LASTMANSTANDING = 1,
        SUBGAMEMODE_TUGOFWAR = 2,
        SUBGAMEMODE_JUDGED = 3,
        SUBGAMEMODE_PASSTHEBOMB = 4,
        SUBGAMEMODE_MIX = 5,
        SUBGAMEMODE_KNOWYOURSONG = 6,
        SUBGAMEMODE_GROUPCOOP = 7,
    };
};
