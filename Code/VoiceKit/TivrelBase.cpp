/*
 * Takes a song from its annotation files to a kit ready to score, and back to nothing. LoadKaraoke
 * fills m_PlayerData, which maps a player index to a slot, and the layer names, the page snapping
 * and the player lookups read that table, so loading comes first. Group mode holds two songs: the
 * current one, which the engine is given, and a split one with layers for each member, which is
 * only searched here. The driver owns both songs but only borrows the engine, so EndKaraoke
 * detaches the songs from it before deleting them. Many methods accept a missing engine and answer
 * with an error code, zero or false.
 */
#include "Code/VoiceKit/TivrelBase.h"

#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/KitFrames.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/SongGraph.h"
#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "voicekit/foundation/TickSource.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/signal/MicrophoneDriver.h"

#include <cstdio>
#include <cstring>

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivString;

namespace
{
// Searched from the top by Code, not indexed, so the entries need not be in numeric order. The
// entry with -1 ends the search, so a new code must go before it. Code 20 gives
// VMS_ERR_NO_KARAOKE_SONG, while -1 itself or an unlisted code gives UNKNOWN ERROR.
const struct
{
    long Code;
    const char* pName;
} kErrorNames[] = {
    {0, "VMS_OK"},
    {1, "VMS_ERR_FAIL"},
    {2, "VMS_ERR_NOT_FOUND"},
    {3, "VMS_ERR_NULL_POINTER"},
    {4, "VMS_ERR_NO_MEM"},
    {5, "VMS_ERR_MIC_FATAL"},
    {6, "VMS_ERR_MIC_NO_DEVICE"},
    {7, "VMS_ERR_MIC_ALREADY_INITIALIZED"},
    {8, "VMS_ERR_MIC_NOT_YET_INITIALIZED"},
    {9, "VMS_ERR_MIC_INVALID_INDEX"},
    {10, "VMS_ERR_MIC_ALREADY_OPENED"},
    {11, "VMS_ERR_MIC_ALREADY_IN_USE"},
    {12, "VMS_ERR_MIC_NEW_MIC_CONNECTED"},
    {13, "VMS_ERR_FUNC_NOT_IMPLEMENTED"},
    {14, "VMS_ERR_FUNC_INVALID_PARAMETER"},
    {15, "VMS_ERR_FUNC_BAD_PLAYER_NUMBER"},
    {16, "VMS_ERR_FUNC_BAD_TYPE"},
    {17, "VMS_ERR_FILE_BAD_PATH"},
    {18, "VMS_ERR_FILE_UNKNOWN_LAYER"},
    {19, "VMS_ERR_FILE_BAD_TRLA"},
    {20, "VMS_ERR_NO_KARAOKE_SONG"},
    {21, "VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED"},
    {22, "VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED"},
    {23, "VMS_ERR_KARAOKE_ENGINE_NOT_STARTED"},
    {24, "VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED"},
    {25, "VMS_ERR_STRING_TOO_LONG"},
    {-1, ""},
};

// The kit reports its failures as the game's assertions do: the development build's report, the release build's
// console line.
void Fail(const char* pWhat, uint32_t Code)
{
    // Code 1 on a failed song change reads "Failed to SetKaraokeSong() (VMS_ERR_FAIL)".
    SongData_Report("%s (%s)", pWhat, tTivrelBase::GetTivrelErrorString(long(Code)));
}

const TivString kEmpty("");
} // namespace

tTivrelBase::~tTivrelBase()
{
    // EndKaraoke leaves both song pointers null, so the deletes below then do nothing. They matter
    // when there is no engine, as EndKaraoke is then not run from here and a song may still be
    // held.
    if (m_pKaraokeEngine != nullptr)
        EndKaraoke();
    delete m_pCurrentSong;
    delete m_pSplitSong;
}

Tivrel::tTivSoundPlayer* tTivrelBase::s_pTivSoundPlayer = nullptr;

// ---- start-up and frame hooks ----

void tTivrelBase::InitialiseTivrel()
{
    // The two functions go together: what the kit claims through TivrelAllocation comes back
    // through TivrelFree, so both must use the same heap. The result is looked at only by the
    // assertion, and the tick source is set whatever it was.
    [[maybe_unused]] const uint32_t r = KaraokeEngine::Init(TivrelAllocation, TivrelFree, true, 32000, 48000);
    ZQASSERTL(r == VMS_OK, ASSERT_DEFAULT, "Failed to Initialise Karaoke engine");
    Tivrel::Foundation::SetTickSource(KitTicks);
}

uint32_t tTivrelBase::KitTicks()
{
    // The kit measures the length of each frame on this counter, and fills a gap in a singer's voice, or the end of
    // a note, only when it is short enough in time. Unpaced frames follow one another as fast as the machine draws
    // them, while each brings the song's clock and the microphones a frame's worth of time: measured in real time,
    // what a singer who falls silent scores would hang on the machine's speed.
    if (VIHost_GetPaced())
        return static_cast<uint32_t>(OSGetTick());
    // Any format other than PAL counts as 60 frames a second.
    const uint32_t FramesPerSecond = VIGetTvFormat() == VI_PAL ? 50u : 60u;
    // A quarter of the bus clock is the tick rate, so dividing by the frame rate gives the ticks
    // of one frame: 50 PAL frames add up to one second of ticks, less what the integer division
    // drops. The value wraps at 32 bits, so only the difference between two readings has a
    // meaning.
    return VIGetRetraceCount() * ((Tivrel::Foundation::kBusClock / 4u) / FramesPerSecond);
}

uint32_t tTivrelBase::CalcZODovAlign(uint32_t Alignment)
{
    // Finds the smallest power of two that holds the alignment and puts its exponent in the bits
    // from 8 up. An alignment of 32 gives 5 and so 0x500, 33 gives 6 and so 0x600, and 0 or 1 stay
    // at the starting 2, 0x200. The limit of 31 keeps the shift within the 32-bit type.
    uint32_t Power = 2;
    while (Power < 31 && (1u << Power) < Alignment)
        ++Power;
    return Power << 8;
}

void* tTivrelBase::TivrelAllocation(uint32_t Size, uint32_t Alignment)
{
    // The line and file passed are those of this call, so every block the kit claims carries the
    // same pair, whichever part of the kit asked for it.
    return tZODov::Claim(static_cast<int32_t>(Size), tZODov::NORMAL | CalcZODovAlign(Alignment), __LINE__, __FILE__);
}

void tTivrelBase::TivrelFree(void* p)
{
    tZODov::Release(p);
}

void tTivrelBase::UpdateTivrel()
{
    if (s_pTivSoundPlayer != nullptr)
        s_pTivSoundPlayer->Update();
}

long tTivrelBase::GetNumberOfAvailableMicrophones()
{
    // The driver is not asked before the engine is initialised; the answer is then simply none.
    if (KaraokeEngine::GetEngineState() == E_NOT_INITIALISED)
        return 0;
    Tivrel::Driver::zrMicrophoneStatus Status[4] = {};
    Tivrel::Driver::MicrophoneDriver::Enumerate(Status);
    long Count = 0;
    // Either of the two low bits makes a microphone count, once: states 1, 2 and 3 add one each,
    // and 4 adds nothing.
    for (const auto& s : Status)
        Count += (s & 3) != 0 ? 1 : 0;
    return Count;
}

const char* tTivrelBase::GetTivrelErrorString(long Code)
{
    for (const auto& Entry : kErrorNames)
    {
        if (Entry.Code == -1)
            break;
        if (Entry.Code == Code)
            return Entry.pName;
    }
    return "UNKNOWN ERROR";
}

// ---- names ----

AnnotationIterator tTivrelBase::At(const char* pLayer, const TivDate& Time, bool Split) const
{
    const KaraokeSong* pSong = Split ? m_pSplitSong : m_pCurrentSong;
    // Without the song asked for, the caller gets an empty iterator and finds out through the same
    // IsNull() test it makes for a time with no annotation.
    if (pSong == nullptr)
        return AnnotationIterator();
    return pSong->GetAnnotationAtTime(TivString(pLayer), Time);
}

long tTivrelBase::NumActivePlayers() const
{
    const long n = tSingServices::Get().GetNumActivePlayers();
    // m_PlayerData has four entries, so a higher count from the services must not reach the kit or
    // the loops over players.
    return n > 4 ? 4 : n;
}

void tTivrelBase::GetAnnoationNames(unsigned char Player, char* pNote, char* pPage, char* pGold, char* pLyric,
                                    bool Split)
{
    // Player is a member number when Split is set and a player index otherwise. Group mode uses
    // the unnumbered layers for the current song and one set per member for the split song.
    // Outside group mode a backing singer takes set 1 and a lead set 0, which is read through
    // nSlotNumber, so the slot must be set before this is called. Each output buffer must hold
    // NAME_SIZE characters.
    const tSingServices& rServices = tSingServices::Get();
    long n = 0;
    if (rServices.IsGroupMode())
        n = Split ? Player : 0;
    else if (Player < 4)
        n = rServices.IsBacking(m_PlayerData[Player].nSlotNumber) ? 1 : 0;
    const auto Build = [&](long Number)
    {
        // Set 0 has the bare names and set n carries the number n + 1, so set 1 ends in 2 and no
        // layer ends in 1. In the gold name the number stands between the note name and the gold
        // suffix.
        if (Number == 0)
        {
            std::snprintf(pNote, NAME_SIZE, "%s", m_pcNOTELAYER);
            std::snprintf(pPage, NAME_SIZE, "%s", m_pcPAGESLAYER);
            std::snprintf(pGold, NAME_SIZE, "%s%s", m_pcNOTELAYER, m_pcGOLDNOTELAYER);
            std::snprintf(pLyric, NAME_SIZE, "%s", m_pcLYRICSLAYER);
        }
        else
        {
            std::snprintf(pNote, NAME_SIZE, "%s%ld", m_pcNOTELAYER, Number + 1);
            std::snprintf(pPage, NAME_SIZE, "%s%ld", m_pcPAGESLAYER, Number + 1);
            std::snprintf(pGold, NAME_SIZE, "%s%ld%s", m_pcNOTELAYER, Number + 1, m_pcGOLDNOTELAYER);
            std::snprintf(pLyric, NAME_SIZE, "%s%ld", m_pcLYRICSLAYER, Number + 1);
        }
    };
    Build(n);
    const KaraokeSong* pSong = Split ? m_pSplitSong : m_pCurrentSong;
    // A song without the numbered note or page layer falls back to the bare names, all four
    // together, so that notes and pages come from the same set. The gold and lyric layers are not
    // tested, so a caller must expect lookups in them to find nothing.
    if (n != 0 && (pSong == nullptr || !pSong->LayerExists(TivString(pNote)) || !pSong->LayerExists(TivString(pPage))))
        Build(0);
}

unsigned long tTivrelBase::GetCurrentPageTime(long Part) const
{
    const AnnotationIterator& Page = m_LatestMelody[Part & 1].PageIter;
    return Page.IsNull() ? 0 : Tivrel_Ms(Page.GetEndTime() - Page.GetStartTime());
}

unsigned long tTivrelBase::GetNextPageTime(long Part) const
{
    const AnnotationIterator& Page = m_Lyrics[Part & 1].pageIter;
    if (Page.IsNull())
        return 0;
    // Measured from the start of the melody's page to the end of the lyric record's page. With the
    // melody on 10000 to 14000 and the lyrics on 14000 to 18000, the result is 8000, not the 4000
    // of the later page alone.
    return Tivrel_Ms(Page.GetEndTime() - m_LatestMelody[Part & 1].PageIter.GetStartTime());
}

// ---- loading ----

bool tTivrelBase::SetKaraokeSong(const unsigned char* pBuffer, unsigned long Length, bool Split)
{
    // A reference to the member pointer, so that the delete and the new song below act on the
    // chosen one of the two.
    KaraokeSong*& rpSong = Split ? m_pSplitSong : m_pCurrentSong;
    if (rpSong != nullptr)
    {
        ZQASSERTL(false, ASSERT_DEFAULT,
                  Split ? "m_pSplitSong was not deleted, deleting now" : "m_pCurrentSong was not deleted, deleting now");
        // The stop comes before the delete so that the engine is not running on a song being
        // freed. The split song needs no such test, as only the current song is handed to the
        // engine here.
        if (!Split && m_pKaraokeEngine != nullptr && m_pKaraokeEngine->GetKaraokeSong() == rpSong &&
            KaraokeEngine::GetEngineState() != E_STOPPED)
            m_pKaraokeEngine->Stop();
        delete rpSong;
        rpSong = nullptr;
    }
    rpSong = new KaraokeSong(pBuffer, static_cast<uint32_t>(Length), 0.0f);
    return rpSong != nullptr;
}

bool tTivrelBase::LoadKaraokeSong(const char* pFile, bool Split)
{
    void* pBuffer = nullptr;
    const long Size = ZQFile_ReadAll(pFile, long(tZODov::NORMAL), &pBuffer, 0);
    // An empty file counts as a failure too, and may still come with a buffer, which has to be
    // released.
    if (Size <= 0 || pBuffer == nullptr)
    {
        if (pBuffer != nullptr)
            tZODov::Release(pBuffer);
        SongData_Report("Failed to find trla file (%s)", pFile);
        return false;
    }
    SetKaraokeSong(static_cast<const unsigned char*>(pBuffer), static_cast<unsigned long>(Size), Split);
    // The file's bytes go as soon as the song is built, so KaraokeSong must not keep a pointer
    // into them.
    tZODov::Release(pBuffer);
    return true;
}

bool tTivrelBase::LoadKaraoke(tSongGraphBase* pGraph, const char* pPath, tDifficulty Difficulty)
{
    // Cleared before anything else changes, so that a thread polling the flag does not take the
    // previous song's true for this one. The failure returns below leave it false.
    SetLoaded(false);
    m_pSongGraph = pGraph;
    // The factor falls as the game gets harder: 3 for easy, 2 for medium, 1 for hard. A value
    // outside the enumeration is treated as medium.
    switch (Difficulty)
    {
    case DIFFICULTY_EASY:
        m_fDifficulty = 3.0f;
        break;
    case DIFFICULTY_HARD:
        m_fDifficulty = 1.0f;
        break;
    default:
        m_fDifficulty = 2.0f;
        break;
    }
    NoteActivePlayers();
    // Without an engine no file is read and no player is set up, yet the load counts as done, so a
    // caller waiting for the flag goes on.
    if (m_pKaraokeEngine == nullptr)
    {
        SetLoaded(true);
        return true;
    }
    const tSingServices& rServices = tSingServices::Get();
    // The longest suffix, "_lead_backing.trla", takes 18 characters and the terminator one, so a
    // path of PATH_SIZE characters fits within the extra 32.
    char File[PATH_SIZE + 32];
    const bool Split = rServices.IsGroupMode();
    bool Read = false;
    if (Split)
    {
        std::snprintf(File, sizeof File, "%s_1P.trla", pPath);
        Read = LoadKaraokeSong(File, false);
        long Members = 0;
        // The split file is chosen by the members of all active slots together, held between 1 and
        // 4. Two active slots with 2 and 1 members read "_3P.trla", and six members in all read
        // "_4P.trla".
        for (long Slot : {1, 0, 2, 3})
            Members += rServices.IsActive(Slot) ? rServices.GetNumMembers(Slot) : 0;
        if (Members > 4)
            Members = 4;
        if (Members < 1)
            Members = 1;
        std::snprintf(File, sizeof File, "%s_%ldP.trla", pPath, Members);
        // When the first file failed, the second is not tried.
        Read = Read && LoadKaraokeSong(File, true);
    }
    else
    {
        std::snprintf(File, sizeof File, "%s_lead_backing.trla", pPath);
        Read = LoadKaraokeSong(File, false);
    }
    if (!Read)
    {
        // Nothing half-loaded stays behind: the song cannot be sung.
        delete m_pCurrentSong;
        delete m_pSplitSong;
        m_pCurrentSong = m_pSplitSong = nullptr;
        return false;
    }

    m_pKaraokeEngine->SetPlayingMode(E_NORMAL_MODE);
    long Player = 0;
    for (long Slot = 0; Slot < 4; ++Slot)
    {
        m_PlayerData[Slot].nNumberOfPerfects = 0;
        m_PlayerData[Slot].nSlotNumber = -1;
        m_PlayerData[Slot].IsBacking = false;
    }
    // The table is used under two indexes: nSlotNumber by player, nNumberOfPerfects by slot. With
    // slots 0 and 2 active, player 1 is slot 2, so entry 1 gets slot number 2 while the page count
    // of that slot goes into entry 2.
    for (long Slot = 0; Slot < 4; ++Slot)
    {
        if (!rServices.IsActive(Slot))
            continue;
        const long p = Player++;
        // Must be set before GetAnnoationNames, which looks the slot up through p to choose
        // between lead and backing layers.
        m_PlayerData[p].nSlotNumber = Slot;
        const bool Backing = rServices.IsBacking(Slot);
        char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
        GetAnnoationNames(static_cast<unsigned char>(p), Note, Page, Gold, Lyric, false);

        // The pages that can be rated: in the range, with a first syllable of text that ends within the page.
        for (AnnotationIterator PageIt = At(Page, TivDate()); !PageIt.IsNull(); PageIt.Next())
        {
            const unsigned long t = Tivrel_Ms(PageIt.GetStartTime());
            const AnnotationIterator LyricIt = At(Lyric, PageIt.GetStartTime());
            // Only the page's start is tested, and the end of the range is exclusive. For a range
            // of 10000 to 20000, pages starting at 10000 and 19000 pass, even if the latter ends
            // at 21000, and one starting at 20000 does not.
            if (LyricIt.IsNull() || long(t) < long(rServices.RehearseStart) || long(t) >= long(rServices.RehearseEnd))
                continue;
            const TivString* pText = LyricIt.GetValueAs<TivString>();
            if (pText == nullptr || pText->GetString()[0] == '\0')
                continue;
            if (LyricIt.GetEndTime() <= PageIt.GetEndTime())
            {
                ++m_PlayerData[Slot].nNumberOfPerfects;
                if (rServices.pRatablePage != nullptr)
                    rServices.pRatablePage(Slot, t);
            }
        }

        // Each limit starts at the opposite extreme so that the first note sets both: a single
        // note of 60 gives 60 and 60. A layer without notes passes on 0 as the highest and 127 as
        // the lowest.
        unsigned char Highest = 0, Lowest = 127;
        for (AnnotationIterator NoteIt = At(Note, TivDate()); !NoteIt.IsNull(); NoteIt.Next())
        {
            const uint8_t* pValue = NoteIt.GetValueAs<uint8_t>();
            if (pValue == nullptr)
                continue;
            Highest = *pValue > Highest ? *pValue : Highest;
            Lowest = *pValue < Lowest ? *pValue : Lowest;
        }
        if (m_pSongGraph != nullptr)
            m_pSongGraph->SetHighestAndLowestNote(Backing ? 1 : 0, Highest, Lowest);
    }

    // The kit gets the song only now, after the layers have been walked, and the player count
    // follows it. Either refusal ends the load with the flag still false.
    uint32_t r = m_pKaraokeEngine->SetKaraokeSong(m_pCurrentSong);
    if (r != VMS_OK)
    {
        Fail("Failed to SetKaraokeSong()", r);
        return false;
    }
    r = m_pKaraokeEngine->SetNumberOfPlayers(static_cast<uint8_t>(NumActivePlayers()));
    if (r != VMS_OK)
    {
        Fail("Failed to SetNumberOfPlayers()", r);
        return false;
    }
    SetLoaded(true);
    return true;
}

// ---- snapping a range ----

unsigned long tTivrelBase::GetClosestPageTime(unsigned long Start, unsigned long& rEnd, bool VideoOffset)
{
    // Both ends are snapped over all players together. S and E keep the caller's range, and rEnd
    // is not written until the loop is over, so every player is measured against the same range.
    const TivDate S = TivDate::FromMilliseconds(static_cast<uint32_t>(Start));
    const TivDate E = TivDate::FromMilliseconds(static_cast<uint32_t>(rEnd));
    unsigned long r = 0, Last = 0;
    m_nSingingSlot = 0;
    long k = 0;
    const tSingServices& rServices = tSingServices::Get();
    // With no song there are no pages to snap to: the start comes back as given and rEnd is left
    // alone.
    if (m_pCurrentSong == nullptr)
        return VideoOffset && Start == 0 ? 0 : Start;
    for (unsigned char i = 0; i < 4; ++i)
    {
        if (m_PlayerData[i].nSlotNumber == -1 || m_PlayerData[i].IsBacking)
            continue;
        char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
        GetAnnoationNames(i, Note, Page, Gold, Lyric, false);
        AnnotationIterator P = At(Page, S);
        if (P.IsNull())
            continue;
        const AnnotationIterator L = At(Lyric, P.GetStartTime());
        const unsigned long ps = Tivrel_Ms(P.GetStartTime()), pe = Tivrel_Ms(P.GetEndTime());
        // The page found is the one holding the start or, before it, the next one: only a start past the page's
        // end moves on. (A start before the page, as a song's first page that begins after 0 is found from 0, would
        // wrap round as an unsigned difference and skip the page.)
        if ((!VideoOffset || Start != 0) ? Start >= ps && (Start - ps) > (pe - ps) : true)
        {
            // For a page of 10000 to 14000, starts of 12000 and 14000 stay on it and 14500 moves
            // on. With VideoOffset and a start of 0 the step is taken regardless, although the
            // method then returns 0 and not the page's start.
            if (P.HasNext())
                P.Next();
        }
        const bool Backing = rServices.IsBacking(m_PlayerData[i].nSlotNumber);
        const unsigned long PStart = Tivrel_Ms(P.GetStartTime());
        // Zero stands for no page found yet, so the first player's page is taken whether lead or
        // backing.
        if (r == 0)
            r = PStart;
        // After that only a lead can bring the start forward, and only with a graph present. A
        // lead page at 12000 followed by a backing page at 8000 leaves r at 12000, and the graph's
        // part 1 is given 12000 as well.
        if (r >= PStart && m_pSongGraph != nullptr)
        {
            if (Backing)
                m_pSongGraph->IgnoreStartPage(1, r);
            else
            {
                r = PStart;
                m_pSongGraph->IgnoreStartPage(0, r);
            }
        }

        if (rServices.IsGroupMode())
        {
            // k is not reset for each slot: it numbers the members across the players. With two
            // members in the first slot and one in the second, they are 0, 1 and 2, and these
            // numbers pick both the split layers and the bits of the singing mask.
            for (long m = 0; m < rServices.GetNumMembers(m_PlayerData[i].nSlotNumber); ++m, ++k)
            {
                ZQASSERTL(k < 4, ASSERT_DEFAULT, "There can not be more that 4 profiles in group mode");
                // k stays at 4 after the break, so the members of later slots are left out too.
                if (k >= 4)
                    break;
                char SNote[NAME_SIZE], SPage[NAME_SIZE], SGold[NAME_SIZE], SLyric[NAME_SIZE];
                GetAnnoationNames(static_cast<unsigned char>(k), SNote, SPage, SGold, SLyric, true);
                AnnotationIterator C = At(SPage, S, true);
                if (C.IsNull())
                    continue;
                if (C.GetStartTime().GetSeconds() == 0 && C.HasNext())
                    C.Next();
                const AnnotationIterator D = At(SLyric, C.GetStartTime(), true);
                // A member sings with this page when the lyric found in the member's own layer
                // starts at the same moment as the one found in the current song. Member 2 sets
                // bit 2, value 4, and the test below then marks the slot in a separate mask, by
                // slot number.
                if (!D.IsNull() && !L.IsNull() && D.GetStartTime() == L.GetStartTime())
                    m_nNextSingingPlayer = static_cast<unsigned char>(m_nNextSingingPlayer | (1u << k));
                if ((m_nNextSingingPlayer >> k) & 1)
                    m_nSingingSlot = static_cast<unsigned char>(m_nSingingSlot | (1u << m_PlayerData[i].nSlotNumber));
            }
            m_nSingingPlayer = m_nNextSingingPlayer;
        }

        // The end moves back to the end of the last page that ends within the range.
        AnnotationIterator EndPage = At(Page, E);
        if (EndPage.IsNull())
        {
            // The range runs past the song: its last page ends it.
            EndPage = At(Page, TivDate());
            while (!EndPage.IsNull() && EndPage.HasNext())
                EndPage.Next();
        }
        else
        {
            // With pages 0 to 4000, 4000 to 8000 and 8000 to 12000, an end of 9000 finds the third
            // page and steps back to the second, which gives 8000. If the page stepped to still
            // runs past the end, one more step is taken. A first page has nothing before it and is
            // kept, even when it ends after the range.
            if (EndPage.HasPrevious())
                EndPage.Previous();
            const unsigned long eps = Tivrel_Ms(EndPage.GetStartTime()), epe = Tivrel_Ms(EndPage.GetEndTime());
            if ((rEnd - eps) < (epe - eps) && EndPage.HasPrevious())
                EndPage.Previous();
        }
        // The latest end among the players wins, so no player's last page is cut short by
        // another's earlier one.
        if (!EndPage.IsNull() && (Last == 0 || Last < Tivrel_Ms(EndPage.GetEndTime())))
            Last = Tivrel_Ms(EndPage.GetEndTime());
    }
    // If no player had a page, the caller's end stands.
    if (Last != 0)
        rEnd = Last;
    if (!rServices.IsGroupMode())
        m_nSingingSlot = 0;
    m_nNextSingingSlot = m_nSingingSlot;
    return VideoOffset && Start == 0 ? 0 : r;
}

void tTivrelBase::SetLatestMelody(unsigned long Time, unsigned char Part, const char* pNote, const char* pGold,
                                  const char* pLyric, const char* pPage)
{
    LatestMelody& rMelody = m_LatestMelody[Part];
    std::snprintf(rMelody.cNoteLayerName, NAME_SIZE, "%s", pNote);
    std::snprintf(rMelody.cGoldNoteLayerName, NAME_SIZE, "%s", pGold);
    std::snprintf(rMelody.cLyricsLayerName, NAME_SIZE, "%s", pLyric);
    std::snprintf(rMelody.cPageLayerName, NAME_SIZE, "%s", pPage);
    // The seek is passed only the time and the part, so the layer names have to be in
    // m_LatestMelody before it.
    SeekPlayerData(Time, Part);
    // In this mode the melody is only positioned; no notes are fed ahead.
    if (tSingServices::Get().RootGameMode == tSingServices::ROOTGAMEMODE_SHAPE)
        return;
    // Feeds the notes of the current page ahead. On a page ending at 14000, notes ending at 12000
    // and 14000 are handed on, and one ending at 15000 stops the loop. It relies on
    // ProcessNextNotes moving noteIter forward.
    while (!rMelody.noteIter.IsNull() && !rMelody.PageIter.IsNull() &&
           rMelody.noteIter.GetEndTime() <= rMelody.PageIter.GetEndTime())
    {
        const AnnotationIterator Before = rMelody.noteIter;
        ProcessNextNotes(Time, Part);
        if (rMelody.noteIter == Before)
            break; // a driver that takes no note this time takes none the next
    }
}

void tTivrelBase::EndKaraoke()
{
    for (PlayerData& rData : m_PlayerData)
    {
        rData.nNumberOfPerfects = 0;
        rData.nSlotNumber = -1;
        rData.IsBacking = false;
    }
    // These records hold iterators taken from the songs, so they are emptied before the songs are
    // deleted below.
    m_Lyrics[0] = Lyrics();
    m_Lyrics[1] = Lyrics();
    m_LatestMelody[0] = LatestMelody();
    m_LatestMelody[1] = LatestMelody();
    KitFrames_Report(true);
    if (m_pKaraokeEngine != nullptr)
    {
        if (KaraokeEngine::GetEngineState() == E_STARTED || KaraokeEngine::GetEngineState() == E_PAUSED)
        {
            // GetTime() asks the engine for its song time, so it is read before the engine is
            // stopped.
            KitFrames_Stopped(GetTime());
            m_pKaraokeEngine->Stop();
        }
        // The engine outlives this driver: it must not keep the songs deleted here.
        m_pKaraokeEngine->ForgetKaraokeSong(m_pCurrentSong);
        m_pKaraokeEngine->ForgetKaraokeSong(m_pSplitSong);
    }
    delete m_pCurrentSong;
    delete m_pSplitSong;
    // Null pointers make a second call, or the destructor after this one, delete nothing. Without
    // the engine pointer, the microphone methods answer as not initialised from here on.
    m_pCurrentSong = m_pSplitSong = nullptr;
    m_pKaraokeEngine = nullptr;
    m_pSongGraph = nullptr;
    m_bLoaded = m_bStart = false;
}

// ---- microphones and players ----

uint32_t tTivrelBase::OpenMicrophone(long Player)
{
    if (m_pKaraokeEngine == nullptr)
        return VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED;
    // Player is the kit's number, counted from 1. The result goes back to the caller whether or
    // not the fatal error was announced.
    const uint32_t Result = m_pKaraokeEngine->OpenMicrophone(static_cast<uint8_t>(Player));
    // A microphone whose driver has failed for good cannot be mended by plugging it in again: the player is told.
    if (Result == VMS_ERR_MIC_FATAL && tSingServices::Get().pFatalMicrophoneError != nullptr)
        tSingServices::Get().pFatalMicrophoneError();
    return Result;
}

void tTivrelBase::ReopenMicrophones()
{
    if (m_pKaraokeEngine == nullptr)
        return;
    // Only closed microphones are tried, so an open one is not disturbed. A failed attempt is
    // dropped here, and the next call tries that player again.
    for (long p = 1; p <= NumActivePlayers(); ++p)
        if (!m_pKaraokeEngine->IsMicrophoneOpen(static_cast<uint8_t>(p)))
            OpenMicrophone(p);
}

uint32_t tTivrelBase::SetNumberOfPlayers(long n)
{
    // The mask binds to the kit's result alone, not to the error code of the first branch.
    return m_pKaraokeEngine == nullptr ? VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED
                                       : m_pKaraokeEngine->SetNumberOfPlayers(static_cast<uint8_t>(n)) & 0xFF;
}

uint32_t tTivrelBase::SetMicrophoneSensitivity(long Player, float s)
{
    return m_pKaraokeEngine == nullptr ? VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED
                                       : m_pKaraokeEngine->SetMicrophoneSensitivity(static_cast<uint8_t>(Player), s);
}

float tTivrelBase::GetMicrophoneSensitivity(long Player)
{
    return m_pKaraokeEngine == nullptr ? 0.0f : m_pKaraokeEngine->GetMicrophoneSensitivity(static_cast<uint8_t>(Player));
}

bool tTivrelBase::IsPlayerSinging(unsigned char Player)
{
    // Player counts from 0 here, unlike in the microphone methods above, hence the added one. An
    // energy exactly at the minimum counts as singing.
    return m_pKaraokeEngine != nullptr &&
           m_pKaraokeEngine->GetCurrentEnergy(static_cast<uint8_t>(Player + 1)) >= m_fMINIMUM_ENERGY;
}

long tTivrelBase::GetPlayerNumer(long Slot) const
{
    // The result is the kit's player number. With slots 0 and 2 active, slot 2 gives 2, and slot
    // 1, which does not play, gives -1.
    for (long i = 0; i < 4; ++i)
        if (m_PlayerData[i].nSlotNumber == Slot)
            return i + 1;
    return -1;
}

void tTivrelBase::SetSingingSlot(signed char Slot, bool Exclusive)
{
    // The mask is cleared before the slot is checked, so an exclusive call with -1 leaves no slot
    // singing. Without Exclusive the slots add up: 1 and then 3 set bits 1 and 3.
    if (Exclusive)
        m_nSingingSlot = 0;
    if (Slot >= 0 && Slot < 8)
        m_nSingingSlot = static_cast<unsigned char>(m_nSingingSlot | (1u << Slot));
}

bool tTivrelBase::IsMemberSinging(signed char Slot, signed char Member) const
{
    // Turns a slot and member into a bit number by adding the members of the slots before it. If
    // slot 0 has two members, member 0 of slot 1 is bit 2. A number outside the mask's eight bits
    // reads as not singing.
    long k = Member;
    for (long s = 0; s < Slot && s < 4; ++s)
        k += tSingServices::Get().GetNumMembers(s);
    return k >= 0 && k < 8 && (m_nSingingPlayer >> k) & 1;
}

unsigned long tTivrelBase::GetTime() const
{
    return m_pKaraokeEngine == nullptr ? 0 : Tivrel_Ms(m_pKaraokeEngine->GetCurrentKaraokeTime());
}
