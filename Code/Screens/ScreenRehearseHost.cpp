// The game behind the rehearse screen: the current song's verse table, tMain's modes, the HUD's sing controller and
// verse records, the player setup and range of the singing layer.
#include "Code/Screens/ScreenRehearse.h"

#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/Verses.h"
#include "Code/VoiceKit/SingServices.h"

namespace
{

class tRehearseGameHost : public tScreenRehearse::tHost
{
  public:
    const tVerses* GetVerses() override
    {
        const tSong* pSong = tMain::Get().GetSong();
        return pSong != nullptr ? pSong->GetVerses() : nullptr;
    }
    bool UseShortVersion() override { return tMain::Get().GetUseShortVersion(); }
    bool InDanceMix() override { return tMain::Get().GetDanceMix() != nullptr; }
    long RootGameMode() override { return tMain::Get().GetRootGameMode(); }
    bool IsActive(long Slot) override { return tSingServices::Get().IsActive(Slot); }
    bool HasSing() override { return tScreenHUD::GetSing() != nullptr; }
    bool HasSingStream() override { return HasSing() && tScreenHUD::GetSing()->GetStream() != nullptr; }
    unsigned long GetGameTime() override { return HasSing() ? tScreenHUD::GetSing()->GetGameTime() : 0; }
    unsigned long GetSongStart() override { return HasSing() ? tScreenHUD::GetSing()->GetSongStart() : 0; }
    unsigned long GetSongEnd() override { return HasSing() ? tScreenHUD::GetSing()->GetSongEnd() : 0; }
    // The Index-th verse sung from the song's start is the HUD's record of the verse that many after the verses
    // lying before the start.
    bool GetVersePercentage(long Slot, long Index, long& rRating, long& rMaxRating) override
    {
        long Before = 0;
        if (const tVerses* pVerses = GetVerses())
            while (Before < pVerses->GetNumVerses() &&
                   static_cast<unsigned long>(pVerses->GetVerse(Before).m_StartTime) < GetSongStart())
                ++Before;
        return tScreenHUD::GetVerseRecord(Slot, Before + Index, rRating, rMaxRating);
    }
    void SetSungRange(unsigned long Start, unsigned long End) override
    {
        tSingServices& s = tSingServices::Get();
        s.RehearseStart = Start;
        s.RehearseEnd = End;
    }
};
} // namespace

tScreenRehearse::tHost& ScreenRehearse_GameHost()
{
    static tRehearseGameHost s_Host;
    return s_Host;
}

