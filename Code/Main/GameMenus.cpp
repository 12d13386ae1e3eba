// The menus' start-up and frame. The screens come from the layouts in data/Screens; the game binds the functions
// those layouts name but cannot bind themselves (screen events, picking a song, leaving the game), and pauses the
// screens' videos while the HOME menu has the frame loop.
#include "Code/Main/GameMenus.h"

#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLVideo.h"
#include "MenuLib/MenuLib.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/WII/MSScreenHomeMenu.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
constexpr int kExitNoFirstScreen = 1;
tLMFile* s_pMainScreens = nullptr; // the "main" request, kept for the program's life: it holds the screen set
bool s_bMenus = false;
tZQSnd_Block* s_pMenuSounds = nullptr; // the interface bank, loaded for the program's life

// The high scores the extras screen's table shows: each row asks for its item, its cells read the singer and the
// score. The table sorts what it has read, so the items need no order of their own.
class tExtrasData : public tMLDS
{
  public:
    static constexpr int32_t VAR_SINGER = MLDS_ID("Sing");
    static constexpr int32_t VAR_SCORE = MLDS_ID("Scor");

    tExtrasData() : tMLDS("//ExtrasData", true)
    {
        static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
            {tZQVars::tVar::TYPE_STRING, "Singer", VAR_SINGER, 0, 0},
            {tZQVars::tVar::TYPE_INTEGER, "Score", VAR_SCORE, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        CreateVarsFromList(s_Vars);
    }
    long GetNumIndices(long) override { return static_cast<long>(std::size(s_Items)); }
    void SetIndex(long Index, tMLTableR*) override
    {
        if (Index < 0 || Index >= GetNumIndices(0))
            return;
        FindVar("Singer")->SetString(GetValues(), s_Items[Index].pSinger);
        SetInteger(VAR_SCORE, s_Items[Index].Score);
    }

  private:
    struct tItem
    {
        const char* pSinger;
        int32_t Score;
    };
    static constexpr tItem s_Items[] = {
        {"Mia", 7200}, {"ben", 9100}, {"Ava", 8800}, {"Zoe", 6500}, {"Carl", 9900},
    };
};
tExtrasData* s_pExtrasData = nullptr; // registered once, for the program's life

// ---- the functions the demo layouts name ----

void* ScreenOpened(tMLScreen* pScreen, long, void*, void*)
{
    if (ZQ_DEVTOOLS && pScreen != nullptr)
        OSReport("menus: screen '%s' opened\n", pScreen->GetName());
    return nullptr;
}

void* ScreenClosed(tMLScreen* pScreen, long, void*, void*)
{
    if (ZQ_DEVTOOLS && pScreen != nullptr)
        OSReport("menus: screen '%s' closed\n", pScreen->GetName());
    return nullptr;
}

void* SongHighlighted(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void PickSong(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    if (ZQ_DEVTOOLS)
        OSReport("menus: song %ld chosen (%s)\n", static_cast<long>(pControl->GetSelectFnParam()), pControl->GetName());
}

void Quit(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    if (ZQ_DEVTOOLS)
        OSReport("menus: quit chosen\n");
    MSSys_PowerCallBack(); // the same way out as the power button
}

struct tSelectBinding
{
    const char* pName;
    void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
};
const tSelectBinding s_SelectFns[] = {{"FPickSong", PickSong}, {"FMainQuit", Quit}};

// Layouts create the functions they name where they are read; the game binds each placeholder it finds in a tree.
void BindSelectFns(tMLBaseControl* pControl)
{
    for (; pControl != nullptr; pControl = pControl->GetNext())
    {
        if (tMLSelectFn* pFn = pControl->GetSelectFn(); pFn != nullptr && !pFn->HasFunction())
            for (const tSelectBinding& binding : s_SelectFns)
                if (strcasecmp(pFn->GetName(), binding.pName) == 0)
                    pFn->SetFn(binding.fn);
        BindSelectFns(pControl->GetChild());
    }
}

void BindScreen(tMLScreen* pScreen)
{
    if (pScreen == nullptr)
        return;
    for (long e = 0; e < tMenuLib::EVENT_NUMEVENTS; ++e)
    {
        tMLScreenEventFn* pFn = pScreen->GetScreenEvent(static_cast<tMenuLib::tEvents>(e));
        if (pFn == nullptr || pFn->HasFunction())
            continue;
        if (e == tMenuLib::EVENT_OPENSCREEN)
            pFn->SetFn(ScreenOpened);
        else if (e == tMenuLib::EVENT_CLOSESCREEN)
            pFn->SetFn(ScreenClosed);
        else if (e == tMenuLib::EVENT_HIGHLIGHTCHANGE)
            pFn->SetFn(SongHighlighted);
    }
    BindSelectFns(pScreen->GetRoot());
}

// The menu camera of a 4:3 screen, with the horizontal view of the widescreen field of view. Until the screens are
// placed in the camera's world by their own matrix, the camera looks straight at the 640 x 480 layout plane from
// the distance at which that plane fills the view, so that the pointer's ray meets it at the layout position under
// the pointer.
void SetUpCamera()
{
    constexpr float WideFov = 0.644271969795227f;
    const float fov = 2.0f * std::atan2(12.0f * std::tan(WideFov / 2.0f), 9.0f);
    zqcamera* pCamera = tMenuLib::Get().GetCamera();
    pCamera->NearPlane = 5.0f;
    pCamera->FarPlane = 4000000.0f;
    const float distance = 240.0f / std::tan(fov / 2.0f);
    pCamera->Location = zqvector(320.0f, 240.0f, -distance);
    pCamera->Target = zqvector(320.0f, 240.0f, 0.0f);
    pCamera->Up = zqvector(0.0f, -1.0f, 0.0f);
    ZQCamera_SetFovf(pCamera, fov);
    pCamera->bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, pCamera);
}

// Movies stop with the game while the HOME menu is open and go on when it closes.
bool HomeMenuOpened(void*)
{
    tMLVideo::PauseAll(true);
    return true;
}

void HomeMenuClosed(void*)
{
    if (!MSSys_IsResetting())
        tMLVideo::PauseAll(false);
}
} // namespace

void GameMenus_StartUp()
{
    tZQCursor* pCursor = tZQCursor::New();
    // The remote's pointer places the cursor; the direction buttons move the highlight, not the cursor (moving it
    // would count as pointer movement and take the highlight away once the buttons' lock on the pointer ends).
    if (auto* pInput = dynamic_cast<tZQCursorI*>(pCursor))
        pInput->SetPadCursorEmulation(false);
    tMenuLib& lib = tMenuLib::Get();
    lib.Initialise(pCursor, true);
    // The menus' sounds: the interface bank, played by name through the engine's sound system.
    s_pMenuSounds = tZQSnd::Get()->LoadSoundBlock("Sound/UI_MUSIC");
    if (s_pMenuSounds == nullptr)
        OSReport("menus: the interface sound bank Sound/UI_MUSIC could not be loaded; the menus are silent\n");
    tMLScreen::SetPlaySoundCallback(tMLScreen::DefaultPlaySound);
    tMLScreen::SetStopSoundCallback(tMLScreen::DefaultStopSound);
    lib.SetCurrentUser(0, 0);
    lib.SetDigitalLockTimeOut(2500);
    SetUpCamera();
    // The demo layouts are drawn flat in the 640 x 480 virtual screen, from its top left corner (the 2D origin at
    // 0, 0), where the camera shows the layout plane (SetUpCamera): their rectangle, inside which pop-up menus are
    // kept, is the whole screen's, not one centred on the origin as SetScreenSize's is.
    tMLScreen::SetSafeZone(false);
    MSScreenHomeMenu_SetActivateCallback(HomeMenuOpened, nullptr);
    MSScreenHomeMenu_SetFinishedCallback(HomeMenuClosed, nullptr);

    // The stores the layouts bind must exist before the screens are read.
    if (s_pExtrasData == nullptr)
        s_pExtrasData = new tExtrasData;

    tLoadingManager::Init();
    // Screens load on the main thread, whose graphics context their textures and fonts need.
    tLoadingManager::Get()->Initialise(false);
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("MenuLib", true);
    s_pMainScreens =
        tLoadingManager::Get()->LoadFileCustom("main", pGroup, nullptr, tMLScreen::LMLoadFn, nullptr, nullptr, nullptr);
    tMLScreen* pMain = s_pMainScreens != nullptr && s_pMainScreens->GetLoadResult() == LM_RESULT_LOADED
                           ? reinterpret_cast<tMLScreen*>(s_pMainScreens->GetFileData())
                           : nullptr;
    if (pMain == nullptr || pMain->GetRoot() == nullptr)
    {
        // Nothing could be shown or driven: the program ends rather than run on a black screen.
        OSReport("menus: the first screen \"main\" (Screens/main.xml) could not be loaded; the game cannot start\n");
        std::fflush(nullptr);
        std::_Exit(kExitNoFirstScreen);
    }
    for (const char* pName : {"main", "main/options", "main/songs", "main/extras"})
        if (tMLScreen* pScreen = tMLScreen::Find(pName, false))
        {
            BindScreen(pScreen);
            pScreen->DecRef();
        }
    tZQAssetPool::SetGroup(pPrevious);
    lib.GoTo(pMain, 0, false);
    s_bMenus = true;
}

void GameMenus_Frame()
{
    if (!s_bMenus)
        return;
    // Unpaced frames (--fast) come at no steady rate: each counts as one 60 Hz frame so that runs repeat exactly.
    tMenuLib::Get().Update(HostOptions_GetPaced() ? FLT_MAX : 1000.0f / 60.0f);
    tMenuLib::Get().Render(false);
}
