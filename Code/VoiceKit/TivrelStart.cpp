// The development build's start of a song: the driver takes the connected count from the player setup and hands
// the kit's microphone callbacks to the options screen; the kit starts at the song's time with the microphones at
// half volume, and a player's microphone is opened as the player is set up.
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
} // namespace

tTivrelBase::tTivrelBase()
    : m_fMINIMUM_ENERGY(0.1f), m_pcNOTELAYER("notes"), m_pcGOLDNOTELAYER("_golden"), m_pcLYRICSLAYER("lyrics"),
      m_pcPAGESLAYER("pages"), m_bLoaded(false), m_bStart(false), m_bIgnoreScoring(false), m_nSingingSlot(0),
      m_nSingingPlayer(0), m_nNextSingingSlot(0), m_nNextSingingPlayer(0), m_numMicrophonesConnected(0),
      m_lastNumMicrophonesConnected(0), m_fDifficulty(0.0f), m_SeekTime(), m_pKaraokeEngine(nullptr),
      m_pCurrentSong(nullptr), m_pSplitSong(nullptr), m_pSongGraph(nullptr)
{
    m_pKaraokeEngine = KaraokeEngine::GetEngineState() == E_NOT_INITIALISED ? nullptr : KaraokeEngine::GetInstance();
    if (m_pKaraokeEngine != nullptr)
    {
        const tSingServices& rServices = tSingServices::Get();
        SetNumMicrophonesConnected(rServices.GetNumActivePlayers());
        if (rServices.pMicConnected != nullptr)
        {
            m_pKaraokeEngine->SetMicrophoneConnectedCallback(rServices.pMicConnected);
            m_pKaraokeEngine->SetAdditionalMicrophoneConnectedCallback(rServices.pMicConnected);
        }
        if (rServices.pMicDisconnected != nullptr)
            m_pKaraokeEngine->SetMicrophoneDisconnectedCallback(rServices.pMicDisconnected);
    }
    // The playback voice lives for the rest of the run: the next song plays through the same ring.
    if (s_pTivSoundPlayer == nullptr)
        s_pTivSoundPlayer = new Tivrel::tTivSoundPlayer(200);
}

void tTivrelBase::NoteActivePlayers() {}

bool tTivrelBase::StartKaraoke(unsigned long Start, unsigned long)
{
    m_bStart = false;
    m_SeekTime = TivDate(static_cast<uint32_t>(Start / 1000), static_cast<uint32_t>((Start % 1000) * 1000000));
    if (m_pKaraokeEngine == nullptr || !m_bLoaded)
        return false;
    const uint32_t r = m_pKaraokeEngine->SetCurrentKaraokeTime(m_SeekTime);
    if (r != VMS_OK)
        Fail("Failed to SetCurrentKaraokeTime()", r);
    for (long i = 0; i < NumActivePlayers(); ++i)
        InitialisePlayerData(static_cast<unsigned char>(i), Start);
    m_pKaraokeEngine->SetMicMasterVolume(0.5f);
    if (r == VMS_OK)
        m_bStart = true;
    else
        Fail("Failed to Start()", r);
    return m_bStart;
}

void tTivrelBase::InitialisePlayerData(unsigned char i, unsigned long Time)
{
    char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
    GetAnnoationNames(i, Note, Page, Gold, Lyric, false);
    const uint32_t r = m_pKaraokeEngine->InitPlayer(static_cast<uint8_t>(i + 1), TivString(Note), TivString(Page),
                                                    m_fDifficulty, ZR_COMPUTE_PITCH_MODE_0);
    if (r != VMS_OK)
        Fail("Failed to InitPlayer()", r);
    if (!m_pKaraokeEngine->IsMicrophoneOpen(static_cast<uint8_t>(i + 1)) && OpenMicrophone(i + 1) == VMS_ERR_MIC_FATAL)
        Fail("Fatal microphone error", VMS_ERR_MIC_FATAL);
    const bool Backing = tSingServices::Get().IsBacking(m_PlayerData[i].nSlotNumber);
    m_PlayerData[i].IsBacking = Backing;
    SetLatestMelody(Time, Backing ? 1 : 0, Note, Gold, Lyric, Page);
}
