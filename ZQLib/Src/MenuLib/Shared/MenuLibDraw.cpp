#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQTrig/ZQTrig.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <algorithm>
#include <cmath>

bool tMenuLib::s_AA = true;

namespace
{
// The second pass of the edge smoothing is drawn half a pixel down and right.
void SetViewportOrigin(float X, float Y)
{
    MSScreen_SetViewportOrigin(X, Y);
    MSScreen_RenderBufferChanged();
}

// The first pass copied into the target, the frame cleared for the second.
void CaptureFirstPass(tZQBitmap* pTarget)
{
    MSScreen_CaptureFrameBuffer(pTarget, false, true, false);
}

// Blends the captured first pass over the second, half and half.
void BlendFirstPass(tZQBitmap* pTarget)
{
    ZQ2D_SpritePlot(pTarget, 0.0f, 0.0f, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFF7F);
}

// The frame as it stands after the full-screen effect, before the screens above the effect point: the second pass
// of the edge smoothing starts from it. The engine's post-process target (its name is "//Corvane/framebuffer")
// holds the first pass, so this picture needs a render buffer of its own, made when an effect first runs and found
// again by name, so that nothing here outlives a pool that let it go.
constexpr const char* kBelowEffectName = "//MenuLib/framebuffer";
tZQBitmap* BelowEffectBuffer()
{
    if (tZQBitmap* pFound = tZQBitmap::Find(kBelowEffectName))
    {
        pFound->DecRef();
        return pFound;
    }
    return tZQBitmap::CreateBitmap(kBelowEffectName, static_cast<unsigned long>(g_ZQScreen->Width),
                                   static_cast<unsigned long>(g_ZQScreen->Height), BITMAP_RENDERBUFFER,
                                   tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 0);
}
} // namespace

void tMenuLib::EnableFullScreenEffectAfterScreen(long Index, void (*fn)())
{
    ZQASSERT(m_fnFullScreenEffectCallback == nullptr,
             "5;The fullscreen effect call back is already set! This will be overwritten!");
    ZQASSERT(fn != nullptr, "6;The passed function was NULL!");
    if (Index >= 0 && Index < m_NumScreens)
    {
        m_EffectScreenNum = static_cast<int32_t>(Index + 1);
        m_fnFullScreenEffectCallback = fn;
    }
    else
    {
        ZQASSERT(false, "The Screen index you supplied is out of range! Aborting Effect!");
        m_EffectScreenNum = 0;
    }
}

void tMenuLib::NoteFill(float X0, float Y0, float X1, float Y1, uint32_t Colour, long Plot)
{
    // Opaque: drawn as it is, not blended with what lies below (an untextured solid or modulated plot is opaque;
    // a blended one only at full alpha).
    const bool opaque = Plot == ZQ2D_PLOTSOLID || Plot == ZQ2D_PLOTMODULATE ||
                        (Plot == ZQ2D_PLOTMODULATEALPHA && (Colour & 0xFFu) == 0xFFu);
    if (opaque)
        NoteCover(X0, Y0, X1, Y1);
}

void tMenuLib::NoteCover(float X0, float Y0, float X1, float Y1, tCoverHolds pfnHolds, const void* pOwner)
{
    if (!m_bWatchFills)
        return;
    // Flat, not placed in the 3D scene; into the frame itself, its picture not squashed for a wide screen.
    if (ZQ2D_Get3D() != nullptr || g_WIIScreen.pRenderBuffer != nullptr ||
        (MSScreen_IsWideScreen() && MSScreen_GetWideScreenSquashEnabled()))
        return;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    float L = std::min(X0, X1) + pOrigin->X, T = std::min(Y0, Y1) + pOrigin->Y;
    float R = std::max(X0, X1) + pOrigin->X, B = std::max(Y0, Y1) + pOrigin->Y;
    // What a clip zone cuts off is not drawn. The hardware's cuts whole pixels: at the frame's edge it cuts nothing
    // of it. The software one moves the corners themselves.
    auto clip = [&](float CL, float CT, float CR, float CB, bool Pixels)
    {
        if (!Pixels || CL > screen.TopLeft.X)
            L = std::max(L, CL);
        if (!Pixels || CT > screen.TopLeft.Y)
            T = std::max(T, CT);
        if (!Pixels || CR < screen.BotRight.X)
            R = std::min(R, CR);
        if (!Pixels || CB < screen.BotRight.Y)
            B = std::min(B, CB);
    };
    if (const tZQ2DBox* pClip = ZQ2D_GetClipZone())
        clip(pClip->TopLeft.X, pClip->TopLeft.Y, pClip->BotRight.X, pClip->BotRight.Y, true);
    if (const tZQ2DBox* pSoft = ZQ2D_GetSoftwareClipZone())
        clip(pSoft->TopLeft.X + pOrigin->X, pSoft->TopLeft.Y + pOrigin->Y, pSoft->BotRight.X + pOrigin->X,
             pSoft->BotRight.Y + pOrigin->Y, false);
    if (L > screen.TopLeft.X || R < screen.BotRight.X || !(B > T))
        return;
    if (pfnHolds != nullptr && m_DrawingScreen >= 0)
        m_Lasting = {m_DrawingScreen, m_pScreens[m_DrawingScreen], m_NumScreens, T, B, pfnHolds, pOwner};
    if (T <= screen.TopLeft.Y && B >= screen.BotRight.Y)
        m_bFillCovers = true;
    else if (!m_bBandCovers || B - T > m_NotedBottom - m_NotedTop)
    {
        m_bBandCovers = true;
        m_NotedTop = T;
        m_NotedBottom = B;
    }
}

void tMenuLib::ForgetCover(const void* pOwner)
{
    if (m_Lasting.pOwner == pOwner)
        m_Lasting = {};
}

bool tMenuLib::TrustLastingCover()
{
    const tLastingCover& c = m_Lasting;
    if (c.pfnHolds == nullptr || c.Screen < 0 || c.Screen >= m_NumScreens || m_NumScreens != c.NumScreens ||
        m_pScreens[c.Screen] != c.pScreen)
        return false;
    // A screen at or above it drawn in the 3D scene would be tested against the depth of what is left out.
    for (long i = c.Screen; i < m_NumScreens; ++i)
        if (m_pScreens[i] != nullptr && m_pScreens[i]->GetDefCameraDist() != 0.0f)
            return false;
    if (!c.pfnHolds(c.pOwner))
        return false;
    m_TrustedTop = c.Top;
    m_TrustedBottom = c.Bottom;
    return true;
}

// The rows the first pass left the scene out of were hidden again this frame: the same screen (at the same place in
// the same stack) noted a cover over them.
bool tMenuLib::CoverKept(const tLastingCover& Trusted) const
{
    const tLastingCover& c = m_Lasting;
    return c.pfnHolds != nullptr && c.Screen == Trusted.Screen && c.pScreen == Trusted.pScreen &&
           c.NumScreens == m_NumScreens && c.pOwner == Trusted.pOwner &&
           std::floor(c.Top - 0.5f) <= std::floor(Trusted.Top - 0.5f) &&
           std::ceil(c.Bottom - 0.5f) >= std::ceil(Trusted.Bottom - 0.5f);
}

void tMenuLib::DisableFullScreenEffectAfterScreen()
{
    m_EffectScreenNum = 0;
    m_fnFullScreenEffectCallback = nullptr;
}

// ---- the menu world ------------------------------------------------------------------------------------------

void tMenuLib::CreateWorld()
{
    if (m_pWorldRoot != nullptr)
        return;
    // The containers and their boxes are held for the program's life.
    m_pWorldRoot = tZQAssetPool::FindOrCreate<tZQWorldNode_List>("//Menulib/World");
    if (m_pWorldRoot == nullptr)
        return;
    if (tZQWorldAPI_BoundingBox* pBox = tZQAssetPool::FindOrCreate<tZQWorldAPI_BoundingBox>("//MenuLib/WorldBBox"))
        m_pWorldRoot->SetZQWorldProcessAPI(pBox, true);
    m_pWorldNonScreenList = tZQAssetPool::FindOrCreate<tZQWorldNode_List>("//MenuLib/WorldNonScreen");
    if (m_pWorldNonScreenList == nullptr)
        return;
    m_pWorldNonScreenList->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
    if (tZQWorldAPI_BoundingBox* pBox =
            tZQAssetPool::FindOrCreate<tZQWorldAPI_BoundingBox>("//MenuLib/WorldNonScreenBBox"))
        m_pWorldNonScreenList->SetZQWorldProcessAPI(pBox, true);
    m_pWorldRoot->AddChildAtEnd(m_pWorldNonScreenList);
}

// ---- the menus' own 2D material -----------------------------------------------------------------------------

void tMenuLib::CreateMaterials()
{
    if (m_pAlphaMaterial != nullptr)
        return;
    // Held for the program's life, as the world's containers are.
    tZQMaterial* pMaterial = tZQMaterial::Find("//MenuLib/2DMaterials/2DTexturedAlpha", true);
    if (pMaterial == nullptr)
        return;
    const char* maps[] = {"//Corvane/Default", "//Corvane/Default"};
    pMaterial->ClaimData(1);
    pMaterial->AddEffect("//MShader/MS2dTexturedAlpha", 2, maps, nullptr, nullptr);
    pMaterial->SetCullMode(tZQMaterial::CULL_NONE);
    pMaterial->SetDiffuse(0xFFFFFFFF);
    pMaterial->SetAmbient(0xFFFFFFFF);
    pMaterial->SetSpecular(0xFFFFFFFF);
    pMaterial->Process();
    m_pAlphaMaterial = pMaterial;
}

tZQMaterial* tMenuLib::GetAlphaMaterial()
{
    if (m_pAlphaMaterial != nullptr)
        m_pAlphaMaterial->IncRef();
    return m_pAlphaMaterial;
}

void tMenuLib::ReleaseMaterials()
{
    if (m_pAlphaMaterial != nullptr)
        m_pAlphaMaterial->DecRef();
    m_pAlphaMaterial = nullptr;
}

tMenuLib::tAlphaDraw::tAlphaDraw(tZQBitmap* pAlpha, long Level)
{
    if (pAlpha == nullptr)
        return;
    m_pMaterial = GetAlphaMaterial();
    ZQASSERTL(m_pMaterial != nullptr, static_cast<tAssertLevel>(Level),
              "Alpha bitmap not supported yet on this platform!");
    if (m_pMaterial == nullptr)
        return;
    m_pSaved = ZQ2D_GetTexturedMaterial();
    ZQ2D_SetTexturedMaterial(m_pMaterial);
    ZQ2D_SetExtraBitmap(1, pAlpha);
}

tMenuLib::tAlphaDraw::~tAlphaDraw()
{
    if (m_pMaterial == nullptr)
        return;
    ZQ2D_SetTexturedMaterial(m_pSaved);
    m_pMaterial->DecRef();
}

void tMenuLib::AddNode(tZQWorldNode_List* pNode)
{
    if (m_pWorldRoot != nullptr && pNode != nullptr)
        m_pWorldRoot->AddChildAtEnd(pNode);
}

void tMenuLib::RemoveNode(tZQWorldNode_List* pNode)
{
    if (m_pWorldRoot != nullptr && pNode != nullptr && pNode->GetParent() == m_pWorldRoot)
        m_pWorldRoot->RemoveChild(pNode);
}

void tMenuLib::AddNodeNonScreen(tZQWorldNode_List* pNode)
{
    if (m_pWorldNonScreenList != nullptr && pNode != nullptr)
        m_pWorldNonScreenList->AddChildAtEnd(pNode);
}

void tMenuLib::RefreshLightList()
{
    delete m_pWorldLightList;
    m_pWorldLightList = m_pWorldRoot != nullptr ? new tZQWorldNode_LightList(m_pWorldRoot) : nullptr;
}

void tMenuLib::ProcessWorld(long First)
{
    // A screen at a depth faces the camera where it stands this frame before its 3D content is gathered.
    bool cameraSet = false;
    for (long i = First < 0 ? 0 : First; i < m_NumScreens; ++i)
        if (tMLScreen* pScreen = m_pScreens[i];
            pScreen != nullptr && pScreen->GetRoot() != nullptr && pScreen->GetScreenSpace() != 0.0f)
        {
            if (!cameraSet)
                ZQCamera_SetCurrent(nullptr, &m_Camera);
            cameraSet = true;
            pScreen->GetMatrix();
        }
    auto process = [this](long From, long To)
    {
        for (long i = From < 0 ? 0 : From; i < To && i < m_NumScreens; ++i)
            if (tMLScreen* pScreen = m_pScreens[i]; pScreen != nullptr && pScreen->GetRoot() != nullptr)
            {
                pScreen->CallEvent(EVENT_PRERENDER, 0, nullptr, nullptr);
                if (tZQWorldNode_List* pNode = pScreen->GetWorldNode())
                    pNode->ProcessWorld(&m_Camera, false);
            }
    };
    if (m_EffectScreenNum >= 1)
    {
        if (m_pWorldRoot != nullptr)
            m_pWorldRoot->SetDirty();
        if (m_pWorldLightList != nullptr)
            m_pWorldLightList->Process(&m_Camera);
        process(First, m_EffectScreenNum);
        if (m_pWorldNonScreenList != nullptr)
            m_pWorldNonScreenList->ProcessWorld(&m_Camera, false);
        // What lies above the effect point is collected apart and drawn after the effect.
        tZQBinSort* pPrevious = tZQBinSort::GetSortBin();
        tZQBinSort::SetSortBin(&m_SecondarySortBin);
        if (m_pWorldNonScreenList != nullptr)
            m_pWorldNonScreenList->ProcessWorld(&m_Camera, false);
        process(m_EffectScreenNum, m_NumScreens);
        tZQBinSort::SetSortBin(pPrevious);
        return;
    }
    for (long i = First < 0 ? 0 : First; i < m_NumScreens; ++i)
        if (tMLScreen* pScreen = m_pScreens[i]; pScreen != nullptr && pScreen->GetRoot() != nullptr)
            pScreen->CallEvent(EVENT_PRERENDER, 0, nullptr, nullptr);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    if (m_pWorldRoot == nullptr)
        return;
    m_pWorldRoot->SetDirty();
    if (m_pWorldLightList != nullptr)
        m_pWorldLightList->Process(&m_Camera);
    m_pWorldRoot->ProcessWorld(&m_Camera, false);
}

void tMenuLib::DrawSceneAroundRows(unsigned long SortFlags, float Top, float Bottom)
{
    const long flags = static_cast<long>(SortFlags | tZQBinSort::SORT_KEEP_LIGHTS);
    // The scene is drawn in the rows above and below [Top, Bottom), each its own scissor (a scissor grows to even
    // rows, which draws a row more, never less).
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    const tZQBinSort::tMeshBin* pLightBuffers = tZQBinSort::GetSortBin()->GetBin(0);
    // Drawn whole: no row hidden; a clip zone already set (the scene drawn within it); the lights' buffers, drawn
    // from the first bin, which set a scissor of their own and clear the frame after each.
    if (!(Top < Bottom) || clip.TopLeft.X != screen.TopLeft.X || clip.TopLeft.Y != screen.TopLeft.Y ||
        clip.BotRight.X != screen.BotRight.X || clip.BotRight.Y != screen.BotRight.Y ||
        (pLightBuffers != nullptr && pLightBuffers->m_Used))
    {
        tZQBinSort::SortMeshList(flags);
        return;
    }
    const bool above = Top > screen.TopLeft.Y;
    const bool below = Bottom < screen.BotRight.Y;
    // Drawn twice, the first draw sorts (as the pass asks) and the last empties; the entries stay between them.
    constexpr long kStart = tZQBinSort::SORT_SCENE_START | tZQBinSort::SORT_SORT;
    constexpr long kEnd = tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_CLEAR;
    tZQ2DBox band;
    if (above)
    {
        band.Set(screen.TopLeft.X, screen.TopLeft.Y, screen.BotRight.X, Top);
        ZQ2D_SetClipZone(&band);
        tZQBinSort::SortMeshList(below ? (flags & ~kEnd) | tZQBinSort::SORT_PHASES_GIVEN : flags);
    }
    if (below)
    {
        band.Set(screen.TopLeft.X, Bottom, screen.BotRight.X, screen.BotRight.Y);
        ZQ2D_SetClipZone(&band);
        tZQBinSort::SortMeshList(above ? (flags & ~kStart) | tZQBinSort::SORT_PHASES_GIVEN : flags);
    }
    if (!above && !below)
        tZQBinSort::SortMeshList(flags | tZQBinSort::SORT_NO_DRAW);
    ZQ2D_SetClipZone(nullptr);
}

void tMenuLib::DoRender(bool Ready, unsigned long SortFlags, bool AfterEffect)
{
    const tZQ2DCoord origin = *ZQ2D_GetOrigin();
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    // The lights stay for the screens' own drawing; the frame's last pass clears them once the screens are drawn.
    if (AfterEffect)
    {
        tZQBinSort* pPrevious = tZQBinSort::GetSortBin();
        tZQBinSort::SetSortBin(&m_SecondarySortBin);
        tZQBinSort::SortMeshList(static_cast<long>(SortFlags | tZQBinSort::SORT_KEEP_LIGHTS));
        tZQBinSort::SetSortBin(pPrevious);
    }
    else
    {
        // The 3D scene is drawn before every screen: under a screen that covers the frame it is hidden.
        const unsigned long hidden = m_LeaveOutBelow >= 0 ? static_cast<unsigned long>(tZQBinSort::SORT_NO_DRAW) : 0ul;
        if (hidden == 0 && m_bLeaveOutBand)
        {
            // The second pass is drawn half a pixel down: the band's geometry covers every row whose centre lies
            // inside it shifted so, rows strictly between its edges.
            DrawSceneAroundRows(SortFlags, std::floor(m_BandTop) + 1.0f, std::ceil(m_BandBottom));
        }
        else if (hidden == 0 && m_bTrustCover)
        {
            // The first pass: the rows whose centres lie strictly inside the cover.
            DrawSceneAroundRows(SortFlags, std::floor(m_TrustedTop - 0.5f) + 1.0f, std::ceil(m_TrustedBottom - 0.5f));
        }
        else
            tZQBinSort::SortMeshList(static_cast<long>(SortFlags | hidden | tZQBinSort::SORT_KEEP_LIGHTS));
    }

    tMLScreen* pCurrent = tMLHistory::GetCurrentScreen();
    if (pCurrent != nullptr && GetScreenIndex(pCurrent) >= 0)
    {
        pCurrent->RenderPart1();
        pCurrent->EnsureHilightsVisible();
    }

    const bool split = m_EffectScreenNum >= 1;
    const long first = split && AfterEffect ? m_EffectScreenNum : (m_LeaveOutBelow > 0 ? m_LeaveOutBelow : 0);
    const long end =
        split && !AfterEffect ? (m_EffectScreenNum < m_NumScreens ? m_EffectScreenNum : m_NumScreens) : m_NumScreens;
    for (long i = first; i < end; ++i)
    {
        tMLScreen* pScreen = m_pScreens[i];
        if (pScreen == nullptr || pScreen->GetRoot() == nullptr)
            continue;
        tMLBaseControl::StartFrame(
            pScreen->GetUpdate(tMLScreen::UPDATE_PAUSEUPDATES) ? 0 : static_cast<long>(m_TimeStepMS));
        ZQ2D_Set3D(nullptr);
        // What the screen draws from here on is over every screen below it, its events' drawing included.
        m_bFillCovers = false;
        m_bBandCovers = false;
        m_DrawingScreen = i;
        pScreen->CallEvent(EVENT_PRERENDER2D, 0, nullptr, nullptr);
        // A screen with a view of its own in the world is drawn on its plane there; a screen at a depth faces the
        // camera as it stands now, for the content its controls draw apart.
        if (pScreen->GetDefCameraDist() != 0.0f)
            ZQ2D_Set3D(pScreen->GetMatrix());
        else if (pScreen->GetScreenSpace() != 0.0f)
            pScreen->GetMatrix();
        const tZQ2DCoord& rOrigin = tMLScreen::GetDefaultOrigin();
        ZQ2D_SetOrigin(rOrigin.X, rOrigin.Y);
        if (pScreen == pCurrent)
            pScreen->RenderPart2();
        else
        {
            pScreen->GetRoot()->Draw(nullptr, 255, 0xFFFFFFFF);
            pScreen->PostRender();
        }
        if (m_bFillCovers)
            m_CoverScreen = i;
        if (m_bBandCovers)
        {
            m_BandScreen = i;
            m_BandTop = m_NotedTop;
            m_BandBottom = m_NotedBottom;
        }
    }
    m_DrawingScreen = -1;

    ZQ2D_Set3D(nullptr);

    // The scene's lights were kept through the sort for the screens; the pass that ends the frame's scene lets
    // them go.
    if ((!split || AfterEffect || m_EffectScreenNum == m_NumScreens) && (SortFlags & tZQBinSort::SORT_END_SCENE))
        tZQLight::ClearLights();

    tMLHistory::PlaySound();
    g_ZQCB_MenuLibFrame.CallFns(nullptr);
    if (!split || AfterEffect)
        tMLBaseControl::EndFrame();
    if (Ready)
    {
        ZQScreen_Ready();
        ZQScreen_RecordPrimitivesEnd();
    }
    ZQ2D_SetOrigin(origin.X, origin.Y);
}

void tMenuLib::Render(bool)
{
    ProcessWorld(0);
    const bool effect = m_EffectScreenNum >= 1;
    tZQBitmap* pTarget = s_AA ? ZQScreen_GetPostProcessRT() : nullptr;
    // A cover noted by the frame before that says it holds is taken at its word: the first pass leaves the scene
    // out of its rows too (only a first pass with edge smoothing and no effect notes one). Its word is checked once
    // the screens are drawn: a cover not drawn again over the same rows by the same screen has the first pass drawn
    // again, whole.
    const tLastingCover trusted = m_Lasting;
    m_bTrustCover = pTarget != nullptr && !effect && TrustLastingCover();
    m_Lasting = {};
    if (pTarget != nullptr)
    {
        tZQBitmap* pBelow = nullptr;
        m_CoverScreen = -1;
        m_BandScreen = -1;
        if (!effect)
        {
            m_bWatchFills = true;
            DoRender(false, 9, false);
            if (m_bTrustCover && !CoverKept(trusted))
            {
                m_bTrustCover = false;
                // Cleared as the frame starts, the animations not moved on again.
                const float step = m_TimeStepMS;
                m_TimeStepMS = 0.0f;
                CaptureFirstPass(pTarget);
                m_CoverScreen = -1;
                m_BandScreen = -1;
                m_Lasting = {};
                DoRender(false, tZQBinSort::SORT_PHASES_GIVEN, false);
                m_TimeStepMS = step;
            }
            m_bTrustCover = false;
            m_bWatchFills = false;
        }
        else
        {
            DoRender(false, 31, false);
            if (m_fnFullScreenEffectCallback != nullptr)
                m_fnFullScreenEffectCallback();
            pBelow = BelowEffectBuffer();
            if (pBelow != nullptr)
            {
                MSScreen_CaptureFrameBuffer(pBelow, false, false, false);
                // Under a pop-up the screens below the point, the effect and their copy are usually drawn the same
                // frame after frame while the screens above change: a frame drawing them the same starts from here.
                GXHost_KeepFrameSoFar();
            }
            DoRender(false, 31, true);
        }
        // The second pass must not move the animations on.
        const long step = static_cast<long>(m_TimeStepMS);
        m_TimeStepMS = 0.0f;
        tMLBaseControl::StartFrame(0);
        CaptureFirstPass(pTarget);
        SetViewportOrigin(0.5f, 0.5f);
        // The screens below an effect point are not drawn again: the second pass starts from the picture of them
        // with the effect applied, and only the screens above the point are drawn over it.
        if (pBelow != nullptr)
            ZQ2D_SpritePlot(pBelow, 0.0f, 0.0f, ZQ2D_PLOTSOLID, 0xFFFFFFFF);
        else if (effect)
            ZQ2D_SpritePlot(pTarget, 0.0f, 0.0f, ZQ2D_PLOTSOLID, 0xFFFFFFFF); // no room for it: the first pass
        // What the first pass covered with a fill over the whole frame is covered in the second as well (the same
        // fill half a pixel on still reaches every pixel's centre): it is not drawn again. A screen above it drawn
        // in the 3D scene would be tested against the depth of what is left out, so none may be.
        m_LeaveOutBelow = m_CoverScreen;
        for (long i = m_CoverScreen < 0 ? m_NumScreens : m_CoverScreen; i < m_NumScreens; ++i)
            if (m_pScreens[i] != nullptr && m_pScreens[i]->GetDefCameraDist() != 0.0f)
                m_LeaveOutBelow = -1;
        // Likewise the 3D scene in the rows a cover across the whole width hid, drawn around them.
        m_bLeaveOutBand = m_BandScreen >= 0;
        for (long i = m_BandScreen < 0 ? m_NumScreens : m_BandScreen; i < m_NumScreens; ++i)
            if (m_pScreens[i] != nullptr && m_pScreens[i]->GetDefCameraDist() != 0.0f)
                m_bLeaveOutBand = false;
        DoRender(false, 18, effect);
        m_LeaveOutBelow = -1;
        m_bLeaveOutBand = false;
        BlendFirstPass(pTarget);
        SetViewportOrigin(0.0f, 0.0f);
        m_TimeStepMS = static_cast<float>(step);
        return;
    }
    if (!effect)
    {
        DoRender(false, 3, false);
        return;
    }
    // Without edge smoothing the screens above the effect point are drawn too, after the effect: one pass that
    // stopped at the point would leave them out of the frame. Each pass sorts, draws and empties its own set of
    // sort bins whole, as the first two passes with edge smoothing do.
    DoRender(false, 31, false);
    if (m_fnFullScreenEffectCallback != nullptr)
        m_fnFullScreenEffectCallback();
    DoRender(false, 31, true);
}

const msmatrix* tMenuLib::GetScreenSpaceMatrix(float ZDistance)
{
    static msmatrix s_Result;
    zqcamera* pCamera = ZQCamera_GetCurrent();
    if (pCamera == nullptr)
    {
        s_Result = *ZQMatrix_GetUnity();
        return &s_Result;
    }
    const float d = ZDistance;
    float sc[2];
    ZQTrig_PreciseSinCos(sc, pCamera->GetFovf() * 0.5f);
    const float t = sc[1] / sc[0];
    const float sx = 2.0f * d / ((t / pCamera->AspectRatio) * m_VirtualWidth);
    float A = m_OverideAspectRatio;
    if (A == 0.0f)
        A = ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN ? 1.7777778f
                                                                                                       : 1.3333334f;
    const float sy = 2.0f * d * A / (t * m_VirtualWidth);
    msmatrix inv, T, S, IT;
    ZQMatrix_Invert(&inv, &pCamera->MSCamera.ViewMatrix);
    ZQMatrix_CreateIT(&T, 0.0f, 0.0f, -d);
    ZQMatrix_CreateIS(&S, sx, -sy, -1.0f);
    ZQMatrix_Multiply(&IT, &inv, &T);
    ZQMatrix_Multiply(&s_Result, &IT, &S);
    return &s_Result;
}
