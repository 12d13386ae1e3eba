// What the sing controllers ask of the HUD around the song: the section of its song that a mix stage sings, whether
// another screen is over the HUD, the mix mode's change of stage (the next song shown coming, made current with its
// path and offsets, the old song's lines, bars and time let go of, and the new song started once it is loaded), and,
// of the release build's controller, the lyric lines of a driver that replaces another and the crowd's end cheer.
#include "Code/HUD/HUDSingHooks.h"

#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Songs.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"

namespace
{
bool OtherScreenOnTop()
{
    const tMLScreen* pHUD = tScreenHUD::GetScreen();
    return pHUD != nullptr && tMLHistory::GetCurrentScreen() != pHUD;
}

void ShowLyrics(const tTivrelBase* pDriver)
{
    tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore();
    if (pDS == nullptr)
        return;
    pDS->SetString(HUDVar::LLCu, pDriver != nullptr ? pDriver->GetLyricsCurrent(0) : "");
    pDS->SetString(HUDVar::LLNn, pDriver != nullptr ? pDriver->GetLyricsNext(0) : "");
    pDS->SetString(HUDVar::LBCu, pDriver != nullptr ? pDriver->GetLyricsCurrent(1) : "");
    pDS->SetString(HUDVar::LBNn, pDriver != nullptr ? pDriver->GetLyricsNext(1) : "");
}

long MixStage()
{
    const tDanceMix* pMix = DanceMix_Get();
    return pMix != nullptr ? pMix->GetCurrentSongIndex() : -1;
}

void ShowNextMixSong()
{
    const tDanceMix* pMix = DanceMix_Get();
    const long Next = pMix != nullptr ? pMix->GetCurrentSongIndex() + 1 : tDanceMix::NUM_STAGES;
    if (Next < tDanceMix::NUM_STAGES)
        tScreenHUD::ShowMix(pMix->GetSong(Next));
}

// A section that ends before it starts (a song's verse table without mix tags has a default one) is no range: the
// stage then sings its whole song.
bool MixSection(unsigned long& rStart, unsigned long& rEnd)
{
    const tDanceMix* pMix = DanceMix_Get();
    if (pMix == nullptr)
        return false;
    const long Start = pMix->GetCurrentStart();
    const long End = pMix->GetCurrentEnd();
    if (Start < 0 || End <= Start)
        return false;
    rStart = static_cast<unsigned long>(Start);
    rEnd = static_cast<unsigned long>(End);
    return true;
}

void MixSongGoing()
{
    tScreenHUD::ForgetSong();
    tScreenHUD::TimerUpdateForNewMixSong();
}

void MixSongLoaded()
{
    tScreenHUD::ResetScores();
    tScreenHUD::ShowMix(nullptr);
    tScreenHUD::InitialiseSing();
}
// The mix's next stage made current, with its song's path and its movie's and kit's offsets; false on the last
// stage or when the stage's song has no name that fits.
bool NextMixSong(char* pPath, unsigned long PathSize, unsigned long& rVideoOffset, unsigned long& rTivrelOffset)
{
    tDanceMix* pMix = DanceMix_Get();
    if (pMix == nullptr || !pMix->NextSong())
        return false;
    const tSong* pSong = pMix->GetSong(pMix->GetCurrentSongIndex());
    if (pSong == nullptr || !pSong->GetPath(pPath, PathSize))
        return false;
    rVideoOffset = pSong->GetVideoOffset();
    rTivrelOffset = pSong->GetTivrelOffset();
    return true;
}
} // namespace

void HUDSingHooks_Connect()
{
    tSingServices& rServices = tSingServices::Get();
    rServices.pOtherScreenOnTop = OtherScreenOnTop;
    rServices.pShowLyrics = ShowLyrics;
    rServices.pMixStage = MixStage;
    rServices.pShowNextMixSong = ShowNextMixSong;
    rServices.pNextMixSong = NextMixSong;
    rServices.pMixSongGoing = MixSongGoing;
    rServices.pMixSongLoaded = MixSongLoaded;
    rServices.pMixSection = MixSection;
#if ZQ_LATER
    // The controller asks once, 10 s before the end of the sung range, when its song has a crowd.
    rServices.pEndCrowd = tScreenHUD::PlayEndCrowdSound;
#endif
}
