// The game behind the rehearse screen: the current song's verse table, tMain's modes and sing controller, the
// player setup and range of the singing layer, and the HUD's verse records once the HUD hands them over.
#include "Code/Screens/ScreenRehearse.h"

#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"

namespace
{
ScreenRehearse_VerseRecordFn s_pVerseRecords = nullptr;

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
    bool HasSing() override { return tMain::Get().GetSing() != nullptr; }
    bool HasSingStream() override { return HasSing() && tMain::Get().GetSing()->GetStream() != nullptr; }
    unsigned long GetGameTime() override { return HasSing() ? tMain::Get().GetSing()->GetGameTime() : 0; }
    unsigned long GetSongStart() override { return HasSing() ? tMain::Get().GetSing()->GetSongStart() : 0; }
    unsigned long GetSongEnd() override { return HasSing() ? tMain::Get().GetSing()->GetSongEnd() : 0; }
    bool GetVersePercentage(long Slot, long Index, long& rRating, long& rMaxRating) override
    {
        return s_pVerseRecords != nullptr && s_pVerseRecords(Slot, Index, rRating, rMaxRating);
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

void ScreenRehearse_SetVerseRecords(ScreenRehearse_VerseRecordFn pFn)
{
    s_pVerseRecords = pFn;
}
