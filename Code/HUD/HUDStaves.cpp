// The pitch staves: each part's note bars from the pitch-bar model, grey where the current-time marker has passed
// them (the dead area), gold notes in gold; and each singer's marker at the sung pitch with its fading trace.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Particles/ParticleSystem.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQSys/ZQSys.h"

// Draws the notes and the singers' voices on two staves, lead (part 0) and backing (part 1).
// RenderVocals splits the bars at the right edge of the dead area and then moves that area's
// control; RenderPlayerVocals reads the control's position back to place the singers' markers, so
// bars and markers meet at the same x. The markers leave points in a ring kept per player, which
// later drawings fade and join with lines. Gold pop-ups and sparks are set off in the same pass
// over the players.
tScreenHUD::tTracePoint tScreenHUD::s_vocalGraph[NUM_SLOTS][TRACE_POINTS] = {};
long tScreenHUD::s_vocalGraphIndex[NUM_SLOTS] = {};
unsigned char tScreenHUD::m_nFade = 255;
float tScreenHUD::s_GoldTrigger[NUM_SLOTS] = {};
bool tScreenHUD::m_bParticlesDue = false;

namespace
{
constexpr unsigned long PASSED_COLOUR = 0xC4C4C4B6ul;
// Half the singer marker's box: 32 units of a layout 1920 wide, and the game's layouts are 640 wide.
constexpr float MARKER_HALF = 32.0f * 640.0f / 1920.0f;

// One bar between two points: a strip of the bitmap, its height the bitmap's.
void PlotBar(const tZQBitmap* pBitmap, unsigned long Colour, float x0, float y0, float x1, float y1)
{
    if (pBitmap == nullptr || pBitmap->GetWidth() <= 0 || pBitmap->GetHeight() <= 0)
        return;
    const float Half = 0.5f * float(pBitmap->GetHeight());
    // The picture may fill just part of its texture: a sprite 48 wide in a bitmap 64 wide ends at
    // u = 0.75.
    const float UMax = float(pBitmap->GetSpriteWidth()) / float(pBitmap->GetWidth());
    const float VMax = float(pBitmap->GetSpriteHeight()) / float(pBitmap->GetHeight());
    tZQ2DCoordColUV v[4];
    // Left top, left bottom, right top, right bottom: the order a strip of two triangles needs.
    // The height is measured straight up and down, so a sloping bar is sheared, not turned.
    v[0].Set(x0, y0 - Half, 0.0f, 0.0f, uint32_t(Colour));
    v[1].Set(x0, y0 + Half, 0.0f, VMax, uint32_t(Colour));
    v[2].Set(x1, y1 - Half, UMax, 0.0f, uint32_t(Colour));
    v[3].Set(x1, y1 + Half, UMax, VMax, uint32_t(Colour));
    ZQ2D_PlotTexturedStrip(pBitmap, v, 4, ZQ2D_PLOTMODULATE);
}
} // namespace

void tScreenHUD::UpdatePositionMarkers(bool Show)
{
    for (uint32_t i = 0; i < 6; ++i)
        SetDS(HUDVar::PosV, Show ? 1 : 0, i);
}

void tScreenHUD::ClearTraces()
{
    for (long p = 0; p < NUM_SLOTS; ++p)
    {
        for (tTracePoint& t : s_vocalGraph[p])
            t = {0.0f, 0.0f, 0};
        s_vocalGraphIndex[p] = 0;
    }
}

// Silence under 100 ms keeps the marker full, which bridges short gaps; after that the alpha falls
// in a straight line to 0 at 500 ms, so 300 ms gives about 51. The test above 500 must come before
// the subtraction, which is unsigned and would wrap.
long tScreenHUD::MarkerAlpha(bool Singing, unsigned long Ms)
{
    if (Singing || Ms < 100)
        return 255;
    if (Ms > 500)
        return 0;
    return long(0.255f * float(500 - Ms));
}

void tScreenHUD::AddTracePoint(long Player, float x, float y, unsigned long Colour, bool Visible)
{
    tTracePoint* pTrace = s_vocalGraph[Player & 3];
    long& n = s_vocalGraphIndex[Player & 3];
    if (Visible)
    {
        pTrace[n] = {x, y, Colour};
        // A previous point with no alpha left may hold y = 0 from a silent spell; giving it the
        // new height makes the trace start level instead of slanting from there.
        if (n > 0 && (pTrace[n - 1].Colour & 0xFF) == 0)
            pTrace[n - 1].y = y;
    }
    else
        pTrace[n] = {x, 0.0f, Colour};
    if (n > 0)
    {
        // Entry n stays open while x stands still, so repeated drawings at one x overwrite it; a
        // larger x closes it and moves on.
        if (x > pTrace[n - 1].x)
        {
            if (++n > TRACE_POINTS - 1)
            {
                // The ring is full: its last point becomes entry 0, so that the next segment,
                // drawn from entry 0 to entry 1, joins on without a gap.
                pTrace[0] = pTrace[TRACE_POINTS - 1];
                n = 1;
            }
        }
        else if (x < pTrace[n - 1].x)
        {
            for (long i = 0; i < TRACE_POINTS; ++i)
                pTrace[i] = {0.0f, 0.0f, 0};
            n = 0;
        }
    }
    if (n == 0)
        n = 1;
}

void tScreenHUD::RenderVocals(unsigned char Part, unsigned long ModulateColour, unsigned long PlayerColour)
{
    Part &= 1;
    tTivrelBase* pDriver = Driver();
    if (m_pSing == nullptr || pDriver == nullptr || !g_bInitialiseSing || !pDriver->IsKaraokeSongLoaded() ||
        m_pSingGraphData == nullptr)
        return;
    tSongGraphBase* pGraph = m_pSing->GetSongGraphBase();
    tMLBaseControl* pDead = m_pCtrlDeadArea[Part];
    const long MarkerX = pGraph != nullptr ? long(pGraph->GetMarkerPosX(Part, 0)) : 0;
    const long DeadLeft = long(m_fStartPos) - MarkerX;
    // Right edge of the passed area, with which the bars' x is compared. Without the control its
    // width counts as 0.
    const float DeadEdge = float(DeadLeft + (pDead != nullptr ? pDead->GetCurrentWidth() : 0));
    // Bar coordinates count from the stave's middle in x, while their y is used as it stands.
    const float CentreX = m_pStave[Part] != nullptr
                              ? float(m_pStave[Part]->GetScreenX()) + 0.5f * float(m_pStave[Part]->GetCurrentWidth())
                              : 0.0f;
    const tSongGraphBase::tGraphData* pBars = m_pSingGraphData[Part];
    for (int b = 0; b < tSongGraphBase::NUM_BARS; ++b)
    {
        const tSongGraphBase::tGraphData& Bar = pBars[b];
        if (!Bar.bIsNote)
            continue;
        const float x0 = CentreX + Bar.vecCoords[0].X, y0 = Bar.vecCoords[0].Y;
        const float x1 = CentreX + Bar.vecCoords[1].X, y1 = Bar.vecCoords[1].Y;
        const tZQBitmap* pFill = Bar.bIsGoldNote ? m_pGoldNoteBitmap : m_pPitchFillBitmap;
        float Left = x0, LeftY = y0;
        if (x0 < DeadEdge)
        {
            // The grey bar is drawn at full length and the unpassed rest laid over it. With a bar
            // from (100, 40) to (200, 60) and the edge at 150, the coloured part starts at (150,
            // 50).
            PlotBar(pFill, PASSED_COLOUR, x0, y0, x1, y1);
            if (x1 <= DeadEdge)
                continue;
            LeftY = y0 + (y1 - y0) * (DeadEdge - x0) / (x1 - x0);
            Left = DeadEdge;
        }
        if (Bar.bIsGoldNote)
            PlotBar(m_pGoldNoteBitmap, ModulateColour, Left, LeftY, x1, y1);
        else
        {
            PlotBar(m_pPitchFillBitmap, PlayerColour, Left, LeftY, x1, y1);
            PlotBar(m_pPitchEdgeBitmap, ModulateColour, Left, LeftY, x1, y1);
        }
    }
    if (pDead != nullptr)
        pDead->SetScreenX(static_cast<short>(DeadLeft));
}

void tScreenHUD::RenderGoldMultiplier(unsigned char Part, long Player, const tTivrelBase::tSungData& rSung)
{
    float& rTrigger = s_GoldTrigger[Player & 3];
    // While the end time is the one already announced, nothing is done, not even the rewinding
    // below; that waits until the end time changes.
    if (rSung.fEndTime == rTrigger)
        return;
    struct
    {
        const char* pName;
        int32_t Id;
    } const Gold[] = {{"//MenuLib/Main/HUD_classic/gold_multi_01", HUDVar::GldL},
                      {"//MenuLib/Main/HUD_classic/gold_multi_02", HUDVar::GldB}};
    for (const auto& g : Gold)
        if (tMLBaseControl* pControl = tMLBaseControl::Find(g.pName, false))
        {
            if (pControl->GetCheckedTransition() >= 255)
            {
                SetDS(g.Id, 0);
                pControl->SetCheckedTransition(0, true);
            }
            pControl->DecRef();
        }
    if (rSung.bOnGoldNote)
    {
        rTrigger = rSung.fEndTime;
        SetDS((Part & 1) != 0 ? HUDVar::GldB : HUDVar::GldL, 1);
    }
}

void tScreenHUD::TriggerSparks(const tTivrelBase::tSungData& rSung, float x, float y, unsigned long Colour)
{
    if (m_pSing == nullptr || !rSung.bOnNote || rSung.nSlot < 0)
        return;
    ParticleSystem::tParticleEffect* pEffect = m_pSing->GetMultiplierParticleFx();
    // The multiplier effect needs three perfects in a row in this slot; with two, or if that
    // effect is missing, the normal one is used.
    if (pEffect == nullptr || m_PerfectsInARow[rSung.nSlot & 3] < 3)
        pEffect = m_pSing->GetNormalParticleFx();
    if (pEffect == nullptr)
        return;
    if (ParticleSystem::tEmitter* pFirst = pEffect->GetEmitter(0))
    {
        pFirst->SetReleaseColour(Colour);
        pFirst->SetReleaseVariationColour(Colour);
    }
    pEffect->Trigger(zqvector(x, y, 0.0f));
}

void tScreenHUD::RenderPlayerVocals(unsigned char Part, unsigned long)
{
    Part &= 1;
    tTivrelBase* pDriver = Driver();
    if (m_pSing == nullptr || pDriver == nullptr || !g_bInitialiseSing || !pDriver->IsKaraokeSongLoaded())
        return;
    // The particles move and are drawn once a frame, under the first stave's markers: with the backing stave shown
    // too, a second advance would run them at twice the speed and draw them twice.
    if (m_bParticlesDue)
    {
        m_bParticlesDue = false;
        ParticleSystem::tParticleManager::GetInstance().Process();
    }
    tMLBaseControl* pDead = m_pCtrlDeadArea[Part];
    const float X = pDead != nullptr ? float(pDead->GetScreenX() + pDead->GetCurrentWidth()) : 0.0f;
    const unsigned long Now = ZQSys_GetTime();
    const tSingServices& s = tSingServices::Get();
    for (long i = 0; i < s.GetNumActivePlayers() && i < NUM_SLOTS; ++i)
    {
        const tTivrelBase::tSungData Sung = *m_pSing->GetPlayerVocalData(static_cast<unsigned char>(i));
        // A singer belongs to one stave, by the part of the slot; players without a slot are
        // passed over before the slot number is used.
        if (Sung.nSlot < 0 || s.IsBacking(Sung.nSlot) != (Part == 1))
            continue;
        RenderGoldMultiplier(Part, i, Sung);
        const long Alpha = MarkerAlpha(Sung.bIsSinging, Now - Sung.nSingingTimestamp);
        const bool Visible = Alpha > 0;
        // A fade below 255 replaces the alpha got from singing, it does not scale it.
        const unsigned long a = m_nFade < 255 ? m_nFade : static_cast<unsigned long>(Alpha);
        const unsigned long Colour = (Services().SlotColour(Sung.nSlot) & 0xFFFFFF00ul) | a;
        if (Visible)
        {
            const float Y = Sung.fNewPosY;
            m_pSing->SetNewVocalPosY(static_cast<unsigned char>(i), Y);
            AddTracePoint(i, X, Y, Colour, true);
            tZQ2DBox Box;
            Box.Set(X - MARKER_HALF, Y - MARKER_HALF, X + MARKER_HALF, Y + MARKER_HALF);
            if (m_pPlayerVocalOuter != nullptr)
                m_pPlayerVocalOuter->PlotScaled(&Box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFF00ul | a, 1.0f);
            TriggerSparks(Sung, X, Y, Colour);
            if (m_pPlayerVocalInner != nullptr)
                m_pPlayerVocalInner->PlotScaled(&Box, tZQBitmap::PLOTMODULATEALPHA, Colour, 1.0f);
        }
        else
            AddTracePoint(i, X, 0.0f, Colour, false);

        // The trace fades by 8 a drawing; its newest segment waits for the next point.
        tTracePoint* pTrace = s_vocalGraph[i];
        const float LineWidth = m_pPlayerVocalInner != nullptr ? 0.09f * float(m_pPlayerVocalInner->GetWidth()) : 2.0f;
        for (tTracePoint& t : s_vocalGraph[i])
        {
            // Alphas of 8 or less go to 0 rather than wrap into the colour bytes; a full 255 is
            // gone after 32 drawings.
            const unsigned long al = t.Colour & 0xFF;
            t.Colour = (t.Colour & 0xFFFFFF00ul) | (al > 8 ? al - 8 : 0);
        }
        for (long j = 1; j < TRACE_POINTS; ++j)
        {
            // The entry at the index may still hold a point of the previous lap of the ring, so a
            // line to it would join the newest point to the oldest.
            if ((pTrace[j].Colour & 0xFF) == 0 || j == s_vocalGraphIndex[i])
                continue;
            const unsigned long c = pTrace[j].Colour;
            tZQ2DCoord a0, a1;
            a0.Set(pTrace[j - 1].x, pTrace[j - 1].y);
            a1.Set(pTrace[j].x, pTrace[j].y);
            ZQ2D_PlotLine(a0, a1, uint32_t(c), LineWidth);
        }
    }
}
