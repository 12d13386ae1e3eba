// The player setup's microphones: while the screen is shown a kit driver runs the voice kit on one fixed song, so
// that the screen sees which microphones are plugged in, gives each used slot a kit player and its microphone, and
// draws each slot's live signal. This file holds what both builds share: the kit's annotation file, the plug
// callbacks, the engine's set-up for a count of microphones, the slots let go of when their microphone goes and the
// drawings. When the driver is built and how the count is followed is each build's own
// (ScreenControllerAssignKit.cpp).
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenControllerAssignKit.h"

#include "Code/Cheat/Cheat.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQTrig/ZQTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The count of microphones the engine's players were last set up for. NumberOfMicsChanged compares
// it with the live count and does nothing while the two agree.
long tScreenControllerAssign::s_numMicsAttached = 0;
// Player numbers from the plug callbacks: positive for a microphone that came, negative for one
// that went, so 2 and -2 are the two events of player 2.
long tScreenControllerAssign::s_MicCallbackStack[MAX_MIC_EVENTS] = {};
// How many events are recorded. CheckMicrophonesAttached takes any value above 0 as a change and
// sets it back to 0 once it has dealt with it.
long tScreenControllerAssign::s_MicCallbackIndex = 0;
// Null unless the kit is running. Entering the screen returns early when it is set, and leaving
// deletes it, so the drawings must test it first.
tTivrelBase* tScreenControllerAssign::m_pTivrelMgr = nullptr;
// Stays loaded once read, so later entries to the screen hand the same bytes to a new driver
// without reading the file again.
unsigned char* tScreenControllerAssign::s_pFileBuffer = nullptr;
long tScreenControllerAssign::s_iBufferSize = 0;

namespace
{
using namespace Tivrel::VoiceMelodyScoring;
using namespace ControllerAssignKit;
using tDS = tScreenControllerAssign::tScreenControllerAssignDS;

// The most samples looked at per drawing; it also bounds the arrays that the drawing functions
// keep on the stack.
constexpr long kMaxSamples = 1000;
constexpr long kBands = 8;
// Smoothed band levels and their slowly falling peaks. They must outlive a frame, because
// RenderEqualizer works out the new values from the old ones.
float s_Level[kBands] = {};
float s_Peak[kBands] = {};

// The samples of a kit player as fractions of full scale, 0 past the end; the count taken, at most 1000.
long TakeSamples(long Player, float (&Samples)[kMaxSamples])
{
    // Cleared before the early returns below, so a caller may read any element even when 0 comes
    // back.
    std::fill(std::begin(Samples), std::end(Samples), 0.0f);
    KaraokeEngine* pEngine = Engine();
    if (pEngine == nullptr || Player < 1)
        return 0;
    long n = std::min<long>(pEngine->GetMicrophoneDataLength(static_cast<uint8_t>(Player)), kMaxSamples);
    const int16_t* pData = pEngine->TakeMicrophoneData(static_cast<uint8_t>(Player));
    if (pData == nullptr)
        n = 0;
    // Dividing a 16-bit sample by 65536 gives -0.5 to just under 0.5: 16384 becomes 0.25. Both
    // drawings count on this range for their scaling.
    for (long i = 0; i < n; ++i)
        Samples[i] = static_cast<float>(pData[i]) / 65536.0f;
    return n;
}

// Draws in the current 2D world matrix when one is set, else in the control's, cleared afterwards.
class tControlMatrix
{
  public:
    // The matrix is copied by value, so the destructor can put it back whatever the pointer from
    // ZQ2D_Get3D refers to by then. With no matrix set, the control's own is used and the
    // destructor sets null again.
    explicit tControlMatrix(tMLBaseControl* pControl) : m_pSaved(ZQ2D_Get3D())
    {
        if (m_pSaved == nullptr)
            ZQ2D_Set3D(pControl->GetMatrix());
        else
            m_Saved = *m_pSaved;
    }
    ~tControlMatrix() { ZQ2D_Set3D(m_pSaved != nullptr ? &m_Saved : nullptr); }
    tControlMatrix(const tControlMatrix&) = delete;
    tControlMatrix& operator=(const tControlMatrix&) = delete;

  private:
    const msmatrix* m_pSaved;
    msmatrix m_Saved{};
};
} // namespace

using Tivrel::VoiceMelodyScoring::KaraokeEngine;

// Null until the engine has been initialised, which spares callers from asking for an instance too
// early. They must test the result before use.
KaraokeEngine* ControllerAssignKit::Engine()
{
    return KaraokeEngine::GetEngineState() == E_NOT_INITIALISED ? nullptr : KaraokeEngine::GetInstance();
}

void ControllerAssignKit::CheckError(uint32_t Code)
{
    ZQASSERTF(Code == 0, ("Tivrel error code %i, %s", static_cast<int>(Code),
                          tTivrelBase::GetTivrelErrorString(static_cast<long>(Code))));
    (void)Code;
}

void ControllerAssignKit::CheckErrorBesidesMissingMicrophone(uint32_t Code)
{
    if (Code != VMS_ERR_MIC_NO_DEVICE)
        CheckError(Code);
}

// Kit players are numbered from 1, so a count of 3 sets up players 1, 2 and 3. The engine is
// stopped before the number of players changes and started again when the last one is set up;
// microphones are opened separately by the caller.
void ControllerAssignKit::SetUpPlayers(tTivrelBase* pDriver, long Count)
{
    KaraokeEngine* pEngine = Engine();
    if (pEngine == nullptr)
        return;
    CheckErrorBesidesMissingMicrophone(pEngine->Stop());
    pDriver->SetNumberOfPlayers(Count);
    for (long p = 1; p <= Count; ++p)
        pEngine->InitPlayer(static_cast<uint8_t>(p), "notes", "pages", 2.0f, static_cast<vmsComputeMode>(0));
    CheckError(pEngine->Start());
}

// A slot whose microphone has gone is let go of; the release build then closes up the numbers of the slots after it,
// so that they keep rising in slot order.
void tScreenControllerAssign::NumberOfMicsChanged(tTivrelBase* pDriver)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    const long n = tTivrelBase::GetNumberOfAvailableMicrophones();
    // A microphone pulled and put back between two checks leaves the count as it was: the
    // callbacks report a change, but players and slots stay untouched.
    if (pDS == nullptr || pDriver == nullptr || n == s_numMicsAttached)
        return;
    ControllerAssignKit::SetUpPlayers(pDriver, n);
    s_numMicsAttached = n;
    // A slot goes by its kit player number, not by its own index. When the count falls from 3 to
    // 2, the slot holding player 3 is switched off and gets -1, while those holding 1 and 2 carry
    // on. Slots already at -1 are never above the count.
    for (long s = 0; s < MAX_SLOTS; ++s)
        if (pDS->m_TivrelPlayerNumber[s] > n)
        {
            pDS->m_TivrelPlayerNumber[s] = -1;
            pDS->m_SlotActive[s] = false;
#if ZQ_LATER
            pDS->SortMicSlots(s);
#endif
        }
}

const float* tScreenControllerAssign::GetEqualizerLevels()
{
    return s_Level;
}

const float* tScreenControllerAssign::GetEqualizerPeaks()
{
    return s_Peak;
}

// A successful read happens once. After a failure the buffer stays null and the size 0, so the
// next call tries again, and entering the screen skips handing a song to the driver.
void tScreenControllerAssign::ReadAnnotationFile()
{
    if (s_pFileBuffer != nullptr)
        return;
    // Any song whose annotation has the note and page layers serves: the catalogue's first single song.
    const tSongs* pSongs = tMain::Get().GetSongs();
    const long index = pSongs != nullptr ? pSongs->GetGroupProgressIndex() : -1;
    const tSong* pSong = index >= 0 ? pSongs->GetSong(index) : nullptr;
    // An empty path stands for no song found; it skips the read and ends in the same failure
    // branch as a missing file.
    char path[tSongs::PATH_BUFFER] = {};
    if (pSong != nullptr)
        std::snprintf(path, sizeof path, "/songs/%s_lead_backing.trla", pSong->GetIDName());
    void* pBuffer = nullptr;
    const long size = path[0] != 0 ? ZQFile_ReadAll(path, static_cast<long>(0x80000000u), &pBuffer, 0) : 0;
    if (size <= 0 || pBuffer == nullptr)
    {
        if (pBuffer != nullptr)
            tZODov::Release(pBuffer);
        ZQASSERTL(false, ASSERT_DEFAULT, "Failed to find trla file");
        s_iBufferSize = 0;
        return;
    }
    s_pFileBuffer = static_cast<unsigned char*>(pBuffer);
    s_iBufferSize = size;
}

void tScreenControllerAssign::MicrophoneConnectedCallBack(unsigned char nPlayerNumber)
{
    // Events beyond the eighth are dropped. The check still sees that something changed, and it
    // takes the number of microphones from the kit rather than from this list.
    if (s_MicCallbackIndex < MAX_MIC_EVENTS)
        s_MicCallbackStack[s_MicCallbackIndex++] = nPlayerNumber;
}

void tScreenControllerAssign::MicrophoneDisconnectedCallBack(unsigned char nPlayerNumber)
{
    if (s_MicCallbackIndex < MAX_MIC_EVENTS)
        s_MicCallbackStack[s_MicCallbackIndex++] = -static_cast<long>(nPlayerNumber);
}

void* tScreenControllerAssign::ScreenControllerAssignPostRender(tMLScreen*, long, void*, void*)
{
    if (KitReady() && m_pTivrelMgr != nullptr)
        RenderDebugInfo(m_pTivrelMgr);
    return nullptr;
}

// Draws the slot's signal as a line of 128 points across the control. The slot comes from the
// control's array index and the kit player from the slot; a slot without a player (-1) draws
// nothing.
bool tScreenControllerAssign::RenderMicPresence(tMLBaseControl* pControl, unsigned long, float)
{
    if (pControl == nullptr || !KitReady())
        return true;
    const long slot = pControl->GetArrayIndex();
    const long player = GetTivrelPlayerNumber(slot);
    if (player == -1)
        return true;
    float s[kMaxSamples];
    // Without a driver the samples are all zero and the count is 0, which draws a flat line.
    const long n = m_pTivrelMgr != nullptr ? TakeSamples(player, s) : (std::fill(std::begin(s), std::end(s), 0.0f), 0);
    tControlMatrix matrix(pControl);
    // Line width grows with the screen: 2 units at a width of 640.
    const float lw = static_cast<float>(tMLScreen::m_sScreenW) / 320.0f;
    const float x0 = pControl->GetScreenX();
    const float y0 = pControl->GetScreenY() - lw / 2.0f;
    const float w = pControl->GetWidth() + lw;
    const float sy = static_cast<float>(tMLScreen::m_sScreenH) / 25.0f;
    // With samples between -0.5 and 0.5 the bracket stays between 0 and 1, so the trace keeps
    // within a band sy high above y0, and silence runs along its middle.
    tZQ2DCoord previous = {x0, y0 - sy * (0.5f + s[0])};
    // The index spreads the samples taken over the points: with 1000 samples, point 64 reads
    // sample 500 and point 127 sample 992. With none it stays at 0.
    for (long i = 1; i < 128; ++i)
    {
        const tZQ2DCoord point = {x0 + w * static_cast<float>(i) / 128.0f, y0 - sy * (0.5f + s[i * n / 128])};
        ZQ2D_PlotLine(previous, point, 0xFFFFFFFFu, lw);
        previous = point;
    }
    return true;
}

bool tScreenControllerAssign::RenderEqualizer(tMLBaseControl* pControl, unsigned long, float)
{
    if (pControl == nullptr || !KitReady() || m_pTivrelMgr == nullptr)
        return true;
    float samples[kMaxSamples];
    const long n = TakeSamples(1, samples);
    // A band needs ten samples behind it: 45 samples feed 4 bands, and the remaining ones get 0
    // and sink.
    const long bands = std::min<long>(kBands, n / 10);
    const float seconds = tMenuLib::Get().GetTimeStepMS() / 1000.0f;
    for (long b = 0; b < kBands; ++b)
    {
        // A band shows the size of one sample, the first of its ten, doubled to bring it into 0 to
        // 1.
        const float v = b < bands ? std::fabs(2.0f * samples[10 * b]) : 0.0f;
        // Three parts of the old level to one of the new value: from 0, a steady 0.8 gives 0.2,
        // then 0.35, and so on towards 0.8.
        s_Level[b] = 0.25f * (3.0f * s_Level[b] + v);
        if (s_Level[b] > s_Peak[b])
            s_Peak[b] = s_Level[b];
        // A peak jumps up with its level but falls by 0.25 a second whatever the frame rate, so
        // from 1 it needs four seconds to reach 0.
        s_Peak[b] = std::max(0.0f, s_Peak[b] - 0.25f * seconds);
    }
    tControlMatrix matrix(pControl);
    ZQ2D_SetClipZone(&tMLScreen::GetDefaultClipZone());
    const float X = pControl->GetScreenX(), Y = pControl->GetScreenY();
    const float W = pControl->GetWidth(), H = pControl->GetHeight();
    const float u = W / 10.0f, v = W / 7.0f;
    const float sin512 = ZQTrig_TableSin(512), sin284 = ZQTrig_TableSin(284), cos512 = ZQTrig_TableCos(512);
    // Offsets of the four corners of a bar's base from corner 0. Corner 3 is the one opposite,
    // twice as far away in y as corners 1 and 2.
    const float fx[4] = {0.0f, -u * sin512, u * cos512, u * (sin512 - cos512)};
    const float fy[4] = {0.0f, -u * sin284, -u * sin284, -2.0f * u * sin284};
    // Four rows of eight bars. Going up in g and down in j moves down the screen, so nearer bars
    // are painted over those behind them; changing the loop order would break the overlap.
    for (long g = 0; g < 4; ++g)
        for (long j = kBands - 1; j >= 0; --j)
        {
            // The first two rows run through the bands in the opposite direction: at j = 7 they
            // show band 0, the last two band 7.
            const long band = g < 2 ? kBands - 1 - j : j;
            const float value = (g == 0 || g == 2) ? s_Peak[band] : s_Level[band];
            const float ox = X + 1.3f * v - static_cast<float>(3 - g) * v * sin512 + static_cast<float>(j) * v * cos512;
            const float oy = Y + H - static_cast<float>(3 - g) * v * sin284 - static_cast<float>(j) * v * sin284;
            // The 0.1 keeps a silent bar visible: value 0 gives a twentieth of the control's
            // height, value 1 gives 0.55 of it.
            const float height = 2.0f * 0.25f * H * (0.1f + value);
            auto corner = [&](long c, float lift, uint32_t colour)
            {
                tZQ2DCoordCol p;
                p.Set(ox + fx[c], oy + fy[c] - lift, colour);
                return p;
            };
            // The corners go 0, 1, 3, 2 to walk round the edge; in plain number order the outline
            // would cross itself.
            const tZQ2DCoordCol top[4] = {corner(0, height, 0xFFFFFFFFu), corner(1, height, 0xFFFFFFFFu),
                                          corner(3, height, 0xFFFFFFFFu), corner(2, height, 0xFFFFFFFFu)};
            const tZQ2DCoordCol side1[4] = {corner(0, 0.0f, 0xFFFFFFFFu), corner(1, 0.0f, 0xFFFFFFFFu),
                                            corner(1, height, 0xFFFFFFFFu), corner(0, height, 0xFFFFFFFFu)};
            const tZQ2DCoordCol side2[4] = {corner(0, 0.0f, 0xEBEBEBFFu), corner(2, 0.0f, 0xEBEBEBFFu),
                                            corner(2, height, 0xEBEBEBFFu), corner(0, height, 0xEBEBEBFFu)};
            ZQ2D_PlotQuad(top, ZQ2D_PLOTSOLID);
            ZQ2D_PlotQuad(side1, ZQ2D_PLOTSOLID);
            ZQ2D_PlotQuad(side2, ZQ2D_PLOTSOLID);
        }
    tZQ2DBox whole;
    whole.Set(0.0f, 0.0f, static_cast<float>(tMLScreen::m_sScreenW), static_cast<float>(tMLScreen::m_sScreenH));
    tMLScreen::SetDefaultClipZone(whole);
    ZQ2D_SetClipZone(nullptr);
    return true;
}

void tScreenControllerAssign::RenderDebugInfo(tTivrelBase*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    KaraokeEngine* pEngine = Engine();
    if (pDS == nullptr || !tCheat::Get()->DisplayDebugActive())
        return;
    for (long s = 0; s < MAX_SLOTS; ++s)
    {
        // Centres a 640-wide layout on the screen: at a width of 640 the four columns start at 0,
        // 160, 320 and 480.
        const float x = 320.0f - static_cast<float>(tMLScreen::m_sScreenW) / 2.0f + 160.0f * static_cast<float>(s);
        ZQFont_DrawString(x, 240.0f, "active: %i", pDS->m_SlotActive[s] ? 1 : 0);
        ZQFont_DrawString(x, 256.0f, "available: %i", pDS->m_SlotAvailable[s] ? 1 : 0);
        ZQFont_DrawString(x, 272.0f, "Tiv plyr: %i", static_cast<int>(pDS->m_TivrelPlayerNumber[s]));
        float y = 288.0f;
        if (s < s_numMicsAttached && pEngine != nullptr)
        {
            // These two lines describe kit player s + 1, which need not be the player this
            // column's slot uses; that one is in the "Tiv plyr" line.
            const auto p = static_cast<uint8_t>(s + 1);
            ZQFont_DrawString(x, 288.0f, "mic: %i", static_cast<int>(pEngine->GetPlayerMicrophone(p)));
            ZQFont_DrawString(x, 304.0f, "open: %i", pEngine->IsMicrophoneOpen(p) ? 1 : 0);
            // The member lines start below the two microphone lines when those are drawn, else
            // they take their place.
            y = 320.0f;
        }
        for (long m = 0; m < MAX_MEMBERS; ++m, y += 16.0f)
            ZQFont_DrawString(x, y, "plyr/pro %i : %i ", static_cast<int>(pDS->m_PlayerNumber[s][m]),
                              static_cast<int>(pDS->m_ProfileIndex[s][m]));
    }
}
