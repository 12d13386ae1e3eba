// One frame of the game: the services polled, the frame time measured, the menus updated (which run the current
// screens and, during a song, the singing), the frame drawn and closed by the engine's ZQScreen_Ready, which shows it,
// runs the frame-swap callbacks and waits for the retrace. The steps run in the order of kFrameSteps; each is
// reported to the step observer (MainTrace.h) before it runs.
#include "Code/Cheat/Cheat.h"
#include "Code/Main/Main.h"

#include "Code/Audio/SoundManager.h"
#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Main/GameMenus.h"
#include "Code/Main/Background.h"
#include "Code/Main/Blur.h"
#include "Code/Main/Cursor.h"
#include "Code/Main/Lights.h"
#include "Code/Main/MainTrace.h"
#include "Code/Main/Units.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Sing/SingEd.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "Platform/Host/HostMicrophones.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLVideo.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQFont/ZQFont.h"
#include "ZQCull/ZQCull.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/ZQLight.h"
#include "ZQLocator/ZQLocator.h"
#include "ZQVector/ZQVector.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
uint32_t s_PreviousFrameTime = 0;
bool s_bFrameTimeTaken = false;
uint32_t s_BusyNoticeShownAt = 0; // when the autosave notice was last put up; 0 until then
} // namespace

// The steps of a frame, in their order; a friend of tMain's.
struct tMainLoopSteps
{
    static tMain& M() { return tMain::Get(); }

    static void Step1_SoundManager() { tSoundManager::Get()->Poll(); }
    static void Step2_Cheats() { tCheat::Get()->Update(); }
    static void Step3_FrameTime() { M().UpdateFrameTime(); }
    static void Step4_Lights()
    {
        if (tLightsManager* pLights = tLightsManager::GetLightsManager())
            pLights->Update();
    }
    static void Step5_VoicePlayback()
    {
        tTivrelBase::UpdateTivrel();
        // The --mic microphones deliver a frame's worth of samples a frame.
        HostMicrophones::AdvanceFrame();
    }
    static void Step6_GameUpdates() { M().GameUpdates(); }
    static void Step7_Menus()
    {
        tMenuLib::Get().Update(GameMenus_MenuStep());
        M().AfterMenuUpdate();
    }
    static void Step8_Shadows() { M().RenderShadows(); }
    static void Step9_Screens()
    {
        tZQModel::EnableReskinning(false);
        FrontEnd::tBlur::BeginFrame();
        tMenuLib::Get().Render(false);
        FrontEnd::tBlur::EndFrame();
        tZQModel::EnableReskinning(true);
    }
    static void Step10_GameRenders() { M().GameRenders(); }
    static void Step11_Cursors() { M().RenderCursors(); }
    static void Step12_DebugInfo() { M().RenderDebugInfo(); }
    static void Step13_Ready() { ZQScreen_Ready(); }
};

namespace
{
struct tStep
{
    const char* pName;
    void (*pFn)();
};

const tStep kFrameSteps[] = {
    {"tSoundManager::Poll", tMainLoopSteps::Step1_SoundManager},
    {"tCheat::Update", tMainLoopSteps::Step2_Cheats},
    {"UpdateFrameTime", tMainLoopSteps::Step3_FrameTime},
    {"tLightsManager::Update", tMainLoopSteps::Step4_Lights},
    {"tTivrelBase::UpdateTivrel", tMainLoopSteps::Step5_VoicePlayback},
    {"GameUpdates", tMainLoopSteps::Step6_GameUpdates},
    {"tMenuLib::Update", tMainLoopSteps::Step7_Menus},
    {"RenderShadows", tMainLoopSteps::Step8_Shadows},
    {"tMenuLib::Render", tMainLoopSteps::Step9_Screens},
    {"GameRenders", tMainLoopSteps::Step10_GameRenders},
    {"RenderCursors", tMainLoopSteps::Step11_Cursors},
    {"RenderDebugInfo", tMainLoopSteps::Step12_DebugInfo},
    {"ZQScreen_Ready", tMainLoopSteps::Step13_Ready},
};
static_assert(sizeof kFrameSteps / sizeof kFrameSteps[0] == 13, "a frame has 13 steps");
} // namespace

void tMain::MainLoop()
{
    int32_t number = 0;
    for (const tStep& step : kFrameSteps)
    {
        MainTrace_Step("frame", ++number, step.pName);
        step.pFn();
    }
}

// The first frame, and any frame measured as 0 ms, counts as 60 frames a second; none counts as longer than 100 ms.
void tMain::UpdateFrameTime()
{
    const uint32_t now = ZQSys_GetTime();
    if (!s_bFrameTimeTaken)
    {
        s_PreviousFrameTime = now;
        s_bFrameTimeTaken = true;
    }
    uint32_t elapsed = ZQSys_TimeDiff(s_PreviousFrameTime, now);
    if (elapsed > 100)
        elapsed = 100;
    if (elapsed == 0)
    {
        Units_SetFPS(60.0f);
        g_LastFrameTimeMS = 17;
    }
    else
    {
        Units_SetFPS(1000.0f / static_cast<float>(elapsed));
        g_LastFrameTimeMS = static_cast<int32_t>(elapsed);
    }
    s_PreviousFrameTime = now;
}

void tMain::GameUpdates()
{
    if (tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager())
        pBackground->Poll(g_LastFrameTimeMS);
    TrimFileCache();
    PollBusyStatus();
    GetSaveData()->Poll();
    tMLVideo::PauseAll(tScreenGameOptions::IsPauseMenuOpen());
}

// The autosave notice stays up at least 3 s, and as long as the save runs.
void tMain::PollBusyStatus()
{
    tMLScreen* pNotice = tMLScreen::Find("//Menulib/Main/autosave", false);
    if (pNotice == nullptr)
        return;
    tMenuLib& lib = tMenuLib::Get();
    const long index = lib.GetScreenIndex(pNotice);
    if (GetSaveData()->Busy() && GetSaveData()->GetSaveStagesStarted())
    {
        if (index < 0)
        {
            lib.InsertScreen(pNotice, tMenuLib::MAXSCREENS, false);
            s_BusyNoticeShownAt = ZQSys_GetTime();
        }
    }
    else if (index >= 0 && s_BusyNoticeShownAt != 0 && ZQSys_TimeDiff(s_BusyNoticeShownAt, ZQSys_GetTime()) > 3000)
        lib.RemoveScreen(index, nullptr);
    pNotice->DecRef();
}

// Shadows come from the menu lights' shadow-casting light; without one no shadow work is done and the shadow light
// keeps its last place. The light is set 60% of the way from the camera's target towards itself and 1500 lower,
// looking at that point, and the fill light's node turns with it. At the highest shadow quality the casters of the
// stacked screens above the two lowest (the top-level 3D controls each screen lists) are drawn into the light's
// buffer from there, which the models lit by that light then sample; the light is raised again afterwards.
// The node's matrix is local to the cursor's model, which is turned over by (1, -1, -1) and hangs on the current
// screen's plane: the new direction is taken into that space, so that the world matrix the node gives its light
// next frame keeps this frame's aim. Under the turn-over alone that is (x, -y, -z).
void tMain::RenderShadows()
{
    tLightsManager* pLights = tLightsManager::GetLightsManager();
    tZQLight* pLight = pLights != nullptr ? pLights->GetShadowCastingLight() : nullptr;
    if (pLight == nullptr)
        return;
    zqvector target = tMenuLib::Get().GetCamera()->Target;
    m_vShadowLightPos = pLight->GetPosition();
    target.X += 0.6f * (m_vShadowLightPos.X - target.X);
    target.Y += 0.6f * (m_vShadowLightPos.Y - target.Y);
    m_vShadowLightPos.Z -= 1500.0f;
    zqvector dir(target.X - m_vShadowLightPos.X, target.Y - m_vShadowLightPos.Y, target.Z - m_vShadowLightPos.Z);
    ZQVector_Normalise(&dir);
    m_vShadowLightDir = dir;
    pLight->SetDirection(dir);
    if (tZQWorldNode_List* pFillNode = pLights->GetFillLightNode())
        if (tMatrixOpt* pMatrix = pFillNode->GetLocator().GetMatrix())
        {
            zqvector local = dir;
            if (tZQWorldNode_Base* pParent = pFillNode->GetParent())
            {
                // A parent flattened to nothing leaves the direction as it is.
                msmatrix toLocal = *ZQMatrix_GetUnity();
                if (const msmatrix* pWorld = pParent->GetWorldMatrix())
                    ZQMatrix_Invert(&toLocal, pWorld);
                ZQVector_TransformNorm(&local, &dir, &toLocal);
            }
            msmatrix m = pMatrix->m_Matrix;
            m.m44[0][2] = local.X;
            m.m44[1][2] = local.Y;
            m.m44[2][2] = local.Z;
            pFillNode->GetLocator().SetMatrix(&m, 0);
        }
    if (tZQModel::GetShadowQuality() == tZQModel::SHADOW_QUALITY_HIGHEST && tMLHistory::GetCurrentScreen() != nullptr)
    {
        std::vector<tMLScreen*> casting;
        tMenuLib& lib = tMenuLib::Get();
        for (long i = 2; i < lib.GetNumScreens(); ++i)
            if (tMLScreen* pScreen = lib.GetScreen(i))
                if (pScreen->GetNumShadows() > 0 &&
                    (pScreen->GetName() == nullptr || std::strcmp(pScreen->GetName(), "score_widgets_v2") != 0))
                    casting.push_back(pScreen);
        if (casting.empty())
        {
            // Nothing would be drawn into the buffer: the pass, which clears and copies the whole frame on the way,
            // is left out, and no model samples the light's buffer (an empty buffer shadows nothing).
            if (auto* pWii = dynamic_cast<tWIILight*>(pLight))
                pWii->SetRenderTarget(nullptr);
        }
        else
        {
            tZQCullBox volume;
            volume.m_Min = zqvector(-4600.0f, -4600.0f, -400.0f);
            volume.m_Max = zqvector(4600.0f, 4600.0f, 400.0f);
            const float farPlane = 2.0f * -lib.GetCamera()->Location.Z;
            pLight->SetPosition(m_vShadowLightPos);
            zqcamera* pShadowCamera = pLight->BeginShadowRendering(0, &volume, 32.0f, farPlane);
            for (tMLScreen* pScreen : casting)
                for (long n = 0; n < pScreen->GetNumShadows(); ++n)
                    pScreen->GetShadow(n)->ProcessWorld(pShadowCamera, true);
            tZQBinSort::SortMeshList(0);
            pLight->EndShadowRendering();
        }
    }
    m_vShadowLightPos.Z += 1500.0f;
    pLight->SetPosition(m_vShadowLightPos);
}

void tMain::GameRenders()
{
    tKeyboardManager& keyboard = tKeyboardManager::Get();
    if (!keyboard.IsClosed())
        keyboard.ProcessKeyboard();
}

void tMain::RenderCursors()
{
    if (m_EnableCursors <= 0)
        return;
    for (long n = 0; n < 4; ++n)
        if (auto* pCursor = dynamic_cast<tCursor*>(m_pCursors[n]))
        {
            if (n == 0)
                pCursor->ShowPCCursor(false, false);
            pCursor->RenderCursor2D();
            pCursor->DrawDebugCursor(-180.0f * static_cast<float>(n));
        }
}

void tMain::RenderDebugInfo()
{
    RenderDebugShadowFrustrum();
    RenderFreeMemory();
    if (tSingEd* pSing = GetSing())
        tScreenControllerAssign::RenderDebugInfo(pSing->GetTivrelMgr());
}

// The development build shows each heap's free memory and largest block, and the movie kit's room, small in the
// top right corner: the screens' titles stand in the middle of the top and the HUD's score rows at its left.
void tMain::RenderFreeMemory()
{
#if ZQ_DEVTOOLS
    constexpr float kScale = 0.5f;
    constexpr float kWidth = 176.0f; // the longest line at that scale, with room to spare
    const int32_t previous = tZODov::GetCurrentHeap();
    const float lineHeight = static_cast<float>(static_cast<int32_t>(ZQFont_GetHeight(nullptr, true) * kScale));
    const float x = 320.0f + static_cast<float>(__ZQScreen.Width) / 2.0f - kWidth;
    const float top = 240.0f - static_cast<float>(__ZQScreen.Height) / 2.0f - lineHeight + 2.0f;
    zqfontstyle style;
    style.FGColour = 0xFFFFFFFF;
    style.m_XScale = style.m_YScale = kScale;
    char text[64];
    int32_t line = 1;
    for (int32_t heap = 0; heap < 4; ++heap)
    {
        tZODov::SetCurrentHeap(heap);
        const int32_t freeBytes = tZODov::FreeMem(tZODov::NORMAL);
        const int32_t largest = tZODov::LargestBlock(0);
        if (heap > 0)
        {
            tZODov::SetCurrentHeap(0);
            tZODov_Heap* pFirst = tZODov::GetGlobalHeap();
            tZODov::SetCurrentHeap(heap);
            if (tZODov::GetGlobalHeap() == pFirst)
                continue;
        }
        std::snprintf(text, sizeof text, "Heap(%d): %dKB Largest:%dKB", static_cast<int>(heap),
                      static_cast<int>(freeBytes / 1024), static_cast<int>(largest / 1024));
        ZQFont_Plot(&style, 640.0f, x, top + static_cast<float>(line++) * lineHeight, text, true, nullptr);
    }
    std::snprintf(text, sizeof text, "FMV: %dKB", static_cast<int>(4600 - tZQFMV::GetHeapUsed() / 1024));
    ZQFont_Plot(&style, 640.0f, x, top + static_cast<float>(line) * lineHeight, text, true, nullptr);
    tZODov::SetCurrentHeap(previous);
#endif
}
