// The release build's start of a song and its microphone checks. The driver no longer listens to the kit's
// microphone callbacks: it polls the microphones every frame (UpdateMicrophoneCheck) and answers the options
// screen's connected and disconnected handlers itself. A player whose microphone does not open as the song starts
// sets the restart flag, and the sing controller replaces the driver. The kit starts 100 ms after the song's time,
// with the microphones at a master volume of 0.03.
#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivString;

namespace
{
void Fail(const char* pWhat, uint32_t Code)
{
    SongData_Report("%s (%s)", pWhat, tTivrelBase::GetTivrelErrorString(long(Code)));
}

// The kit's microphone callbacks: connection changes are polled instead.
void DummyCallBack(unsigned char) {}

constexpr float MIC_MASTER_VOLUME = 0.03f;
constexpr unsigned long KIT_START_DELAY_MS = 100;
} // namespace

tTivrelBase::tTivrelBase()
    : m_fMINIMUM_ENERGY(0.1f), m_pcNOTELAYER("notes"), m_pcGOLDNOTELAYER("_golden"), m_pcLYRICSLAYER("lyrics"),
      m_pcPAGESLAYER("pages"), m_bLoaded(false), m_bStart(false), m_bIgnoreScoring(false), m_bRestart(false),
      m_nSingingSlot(0), m_nSingingPlayer(0), m_nNextSingingSlot(0), m_nNextSingingPlayer(0),
      m_numMicrophonesConnected(0), m_lastNumMicrophonesConnected(0), m_nIgnoreNumOfMics(0),
      m_nNumberOfActivePlayers(0), m_fDifficulty(0.0f), m_SeekTime(), m_pKaraokeEngine(nullptr),
      m_pCurrentSong(nullptr), m_pSplitSong(nullptr), m_pSongGraph(nullptr)
{
    m_pKaraokeEngine = KaraokeEngine::GetEngineState() == E_NOT_INITIALISED ? nullptr : KaraokeEngine::GetInstance();
    if (m_pKaraokeEngine != nullptr)
    {
        m_pKaraokeEngine->SetMicrophoneConnectedCallback(DummyCallBack);
        m_pKaraokeEngine->SetAdditionalMicrophoneConnectedCallback(DummyCallBack);
        m_pKaraokeEngine->SetMicrophoneDisconnectedCallback(DummyCallBack);
    }
    // The playback voice lives for the rest of the run: the next song plays through the same ring.
    if (s_pTivSoundPlayer == nullptr)
        s_pTivSoundPlayer = new Tivrel::tTivSoundPlayer(200);
}

void tTivrelBase::NoteActivePlayers()
{
    m_nNumberOfActivePlayers = static_cast<unsigned long>(tSingServices::Get().GetNumActivePlayers());
}

bool tTivrelBase::StartKaraoke(unsigned long Start, unsigned long)
{
    m_bStart = false;
    const unsigned long KitStart = Start + KIT_START_DELAY_MS;
    m_SeekTime = TivDate(static_cast<uint32_t>(KitStart / 1000), static_cast<uint32_t>((KitStart % 1000) * 1000000));
    if (m_pKaraokeEngine == nullptr || !m_bLoaded)
        return false;
    const uint32_t r = m_pKaraokeEngine->SetCurrentKaraokeTime(m_SeekTime);
    if (r != VMS_OK)
        Fail("Failed to SetCurrentKaraokeTime()", r);
    for (long i = 0; i < NumActivePlayers(); ++i)
        InitialisePlayerData(static_cast<unsigned char>(i), Start);
    m_pKaraokeEngine->SetMicMasterVolume(MIC_MASTER_VOLUME);
    if (r == VMS_OK)
        m_bStart = true;
    return m_bStart;
}

void tTivrelBase::InitialisePlayerData(unsigned char i, unsigned long Time)
{
    char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
    GetAnnoationNames(i, Note, Page, Gold, Lyric, false);
    const uint8_t Mic = static_cast<uint8_t>(i + 1);
    const uint32_t r =
        m_pKaraokeEngine->InitPlayer(Mic, TivString(Note), TivString(Page), m_fDifficulty, ZR_COMPUTE_PITCH_MODE_0);
    if (r != VMS_OK)
        Fail("Failed to InitPlayer()", r);
    if (!m_pKaraokeEngine->IsMicrophoneOpen(Mic))
    {
        const uint32_t Opened = OpenMicrophone(Mic);
        if (Opened == VMS_ERR_MIC_FATAL)
            Fail("Fatal microphone error", Opened);
        if (Opened != VMS_OK || !m_pKaraokeEngine->IsMicrophoneOpen(Mic))
            m_bRestart = true;
    }
    const bool Backing = tSingServices::Get().IsBacking(m_PlayerData[i].nSlotNumber);
    m_PlayerData[i].IsBacking = Backing;
    SetLatestMelody(Time, Backing ? 1 : 0, Note, Gold, Lyric, Page);
}

void tTivrelBase::UpdateMicrophoneCheck()
{
    if (m_pKaraokeEngine == nullptr)
        return;
    if (KaraokeEngine::GetEngineState() == E_STOPPED)
    {
        m_pKaraokeEngine->CheckMicrophonesStatus();
        return;
    }
    m_pKaraokeEngine->FrameProcess();
    const unsigned long Connected = static_cast<unsigned long>(GetNumberOfAvailableMicrophones());
    if (m_nIgnoreNumOfMics == 0)
        m_nIgnoreNumOfMics = Connected;
    const tSingServices& rServices = tSingServices::Get();
    // A player without a microphone is reported again every frame until it is back.
    for (unsigned long i = 0; i < m_nNumberOfActivePlayers && i < 4; ++i)
    {
        const uint8_t Mic = static_cast<uint8_t>(i + 1);
        if (m_pKaraokeEngine->IsMicrophoneOpen(Mic))
            continue;
        m_pKaraokeEngine->OpenMicrophone(Mic);
        const tSingServices::tMicFn pFn =
            m_pKaraokeEngine->IsMicrophoneOpen(Mic) ? rServices.pMicConnected : rServices.pMicDisconnected;
        if (pFn != nullptr)
            pFn(Mic);
    }
    // Once every player's microphone is back, each player's disconnect state is cleared; the flag stays for the
    // controller.
    if (m_bRestart && Connected == m_nNumberOfActivePlayers && rServices.pMicConnected != nullptr)
        for (unsigned long i = 0; i < m_nNumberOfActivePlayers && i < 4; ++i)
            rServices.pMicConnected(static_cast<unsigned char>(i + 1));
    // Only a count above the highest seen so far is answered.
    if (Connected > m_nIgnoreNumOfMics)
    {
        if (rServices.pMicConnected != nullptr)
            rServices.pMicConnected(static_cast<unsigned char>(m_nIgnoreNumOfMics + 1));
        m_nIgnoreNumOfMics = Connected;
    }
}

unsigned long tTivrelBase::GetFirstLyricTime(long Part) const
{
    const Lyrics& L = m_Lyrics[Part & 1];
    if (L.currentPageIter.IsNull())
        return 0;
    const AnnotationIterator First = At(m_LatestMelody[Part & 1].cLyricsLayerName, L.currentPageIter.GetStartTime());
    return First.IsNull() ? 0 : Tivrel_Ms(First.GetStartTime());
}

bool tTivrelBase::IsNextMemberSinging(signed char Slot, signed char Member) const
{
    long Before = 0;
    for (long s = 0; s < Slot && s < 4; ++s)
        Before += tSingServices::Get().GetNumMembers(s);
    const long k = static_cast<signed char>(Before) + Member;
    return k >= 0 && k < 8 && (m_nNextSingingPlayer >> k) & 1;
}
