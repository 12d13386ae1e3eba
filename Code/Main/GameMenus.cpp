// The demo menus' stores, the functions their layouts name (screen events, picking a song, leaving the game), their
// interface sounds, and their layout plane and camera.
#include "Code/Main/GameMenus.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQSys/ZQSys.h"

#include <cfloat>
#include <cmath>
#include <iterator>

namespace
{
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

// The select functions the layouts name, made where each layout looks them up: in its screen's group.
struct tSelectBinding
{
    const char* pPath;
    void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
};
const tSelectBinding kSelectFns[] = {{"//MenuLib/main/FMainQuit", Quit}, {"//MenuLib/main/songs/FPickSong", PickSong}};

// The screens whose events the layouts link to by name: each screen reports its opening and closing.
const char* const kScreens[] = {"//MenuLib/main", "//MenuLib/main/options", "//MenuLib/main/songs",
                                "//MenuLib/main/extras"};

void BindScreenEvents(tMLScreen* pScreen)
{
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
}

} // namespace

void GameMenus_InitialisePreLoad()
{
    if (s_pExtrasData == nullptr)
        s_pExtrasData = new tExtrasData;
    for (const tSelectBinding& binding : kSelectFns)
        if (auto* pFn = tMLBaseControl::CreateFunction(binding.pPath, binding.fn))
            pFn->DecRef();
}

// The demo layouts are measured in the 640 x 480 virtual screen, with their own art at one texel a unit, and use the
// whole screen from its top left corner (the 2D origin at 0, 0): their rectangle, inside which pop-up menus are kept,
// is the whole screen's, not one centred on the origin as SetScreenSize's is. Until the screens are placed in the
// camera's world by their own matrix, the camera looks straight at the layout plane from the distance at which that
// plane fills the view, so that the pointer's ray meets it at the layout position under the pointer.
void GameMenus_SetUpLayout()
{
    tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
    tMLScreen::SetSafeZone(false);
    tMenuLib::Get().SetTexelSize(1.0f);
    tMLScreen::SetDefaultClipZone(tZQ2DBox{{0.0f, 0.0f}, {640.0f, 480.0f}});
    zqcamera* pCamera = tMenuLib::Get().GetCamera();
    const float distance = 240.0f / std::tan(ZQCamera_GetFovf(pCamera) / 2.0f);
    pCamera->Location = zqvector(320.0f, 240.0f, -distance);
    pCamera->Target = zqvector(320.0f, 240.0f, 0.0f);
    pCamera->Up = zqvector(0.0f, -1.0f, 0.0f);
    pCamera->bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, pCamera);
}

void GameMenus_InitialisePostLoad()
{
    for (const char* pPath : kScreens)
        if (tMLScreen* pScreen = tMLScreen::Find(pPath, false))
        {
            BindScreenEvents(pScreen);
            pScreen->DecRef();
        }
}

const char* GameMenus_FirstScreenName()
{
    return "main";
}

const char* GameMenus_FirstScreenPath()
{
    return "//MenuLib/main";
}

float GameMenus_MenuStep()
{
    return HostOptions_GetPaced() ? FLT_MAX : 1000.0f / 60.0f;
}
