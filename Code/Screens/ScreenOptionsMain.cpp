/*
 * Runs the options screen on copies of the settings and commits them when it closes. Opening
 * copies the flag word and the profile's lag into the data store and remembers both. While the
 * screen is up, the toggle and the knob work on the store, and closing writes the store back and
 * compares with the remembered values to decide whether to save. InitialisePreLoad has to create
 * the store before the events have anything to work on. A moved knob becomes a lag in one place,
 * OptionsMainPostReadInput, whether it was dragged or stepped with the buttons.
 */
#include "Code/Screens/ScreenOptionsMain.h"

#include "Code/Main/Drag.h"
#include "Code/Main/Units.h"
#include "Code/SaveGame/SaveBytes.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQInput/ZQInput.h"

#include <cmath>
#include <cstring>

uint32_t tScreenOptionsMain::m_OptionFlags = tScreenOptionsMain::INITIAL_FLAGS;
tMLScreen* tScreenOptionsMain::m_pScreen = nullptr;
tMLBaseControl* tScreenOptionsMain::m_pLagCtrl = nullptr;
tMLDS* tScreenOptionsMain::m_pOptionsMainDS = nullptr;
uint32_t tScreenOptionsMain::m_OptionsAtOpen = 0;
float tScreenOptionsMain::m_LagValueAtOpen = 0.0f;
bool tScreenOptionsMain::m_bLagMoved = false;
short tScreenOptionsMain::m_LagKnobX = 0;

namespace
{
using tOM = tScreenOptionsMain;
// The list is handed over without a count, so the TYPE_INVALID entry marks its end and new
// variables go before it.
const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_CONSTPSTRING, "PictogramsString", tOM::VAR_PICTOGRAMSSTRING, 0},
    {tZQVars::tVar::TYPE_INTEGER, "Lyrics", tOM::VAR_LYRICS, 0},
    {tZQVars::tVar::TYPE_INTEGER, "Pictograms", tOM::VAR_PICTOGRAMS, 0},
    {tZQVars::tVar::TYPE_INTEGER, "Vibrate", tOM::VAR_VIBRATE, 0},
    {tZQVars::tVar::TYPE_INTEGER, "AllowCheats", tOM::VAR_ALLOWCHEATS, 0},
    {tZQVars::tVar::TYPE_INTEGER, "LagValue", tOM::VAR_LAGVALUE, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};

// The fitness profile name that switches the cheats on as the options close: a developer's way in, kept out of the
// release build, where no name unlocks anything.
#if ZQ_DEVTOOLS
constexpr const char kCheatProfileName[] = "Jw6Kt2a";
#endif

tProfile* LagProfile()
{
    return GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, 0);
}

void PlayToggle()
{
    ScreenUtil_PlaySound("toggle");
}
} // namespace

long tScreenOptionsMain::InitialisePreLoad()
{
    // The store is made once; a second call keeps it with its values and only binds the functions
    // again.
    if (m_pOptionsMainDS == nullptr)
    {
        m_pOptionsMainDS = new tMLDS(DS_NAME, true);
        m_pOptionsMainDS->CreateVarsFromList(kVars);
    }
    // The reference handed back is not needed here, so it is released at once.
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/OptionsMain/LagSlider", LagSlider))
        pFn->DecRef();
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/OptionsMain/toggle", ToggleFn))
        pFn->DecRef();
    UpdateText();
    return 1;
}

long tScreenOptionsMain::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen != nullptr)
    {
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OptionsMainOpen);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, OptionsMainClose);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, OptionsMainPostReadInput);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, OptionsMainGainFocus);
    }
    m_pLagCtrl = tMLBaseControl::Find(LAG_KNOB_NAME, false);
    if (m_pLagCtrl != nullptr)
    {
        // Controls live as long as their screen, which lives for the whole run.
        m_pLagCtrl->DecRef();
        if (tMLBaseControl* pParent = m_pLagCtrl->GetParent())
            if (tMLBaseControl* pGrandParent = pParent->GetParent())
                pGrandParent->CalcChildPositions();
    }
    return 1;
}

void tScreenOptionsMain::RegisterSaveChunk()
{
    GetSaveData()->RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, ResetData, SaveData, LoadData, "Options",
                                    false, nullptr);
}

void tScreenOptionsMain::ResetData(void*)
{
    // Of the named options only pictograms stay on: the four cleared bits are 0x1D, which leaves
    // 0xFFFFFFE2.
    m_OptionFlags = DEFAULT_FLAGS;
}

void tScreenOptionsMain::SaveData(void* pData, unsigned long Size, void*)
{
    // A buffer too small for the word is left untouched rather than partly written.
    if (pData != nullptr && Size >= 4)
        SaveGame_PutWord(static_cast<uint8_t*>(pData), m_OptionFlags);
}

bool tScreenOptionsMain::LoadData(const void* pData, unsigned long Size, void*)
{
    // On failure the flags keep the value they had.
    if (pData == nullptr || Size < 4)
        return false;
    m_OptionFlags = SaveGame_GetWord(static_cast<const uint8_t*>(pData));
    return true;
}

void tScreenOptionsMain::UpdateText()
{
    if (m_pOptionsMainDS == nullptr)
        return;
    const bool on = m_pOptionsMainDS->GetInteger(VAR_PICTOGRAMS) != 0;
    m_pOptionsMainDS->SetString(VAR_PICTOGRAMSSTRING, ScreenUtil_MainText(on ? "option_on" : "option_off"));
}

void tScreenOptionsMain::LagSlider(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (Action != ACTION_POSTREADINPUT || pControl == nullptr)
        return;
    tMenuLib& lib = tMenuLib::Get();
    // What is held now, not the debounced presses, so that a held direction moves the knob every frame.
    const unsigned long held = lib.GetButtons(User) | lib.GetNoDebounceButtons(User);
    if ((held & tZQInput::ACTION_SELECT) != 0)
    {
        // Select stays held over many frames; the DragInProgress test keeps the drag from being
        // started, and the sound from being played, again on each of them.
        if (!tDrag::DragInProgress() && tDrag::StartDrag(pControl, User))
            PlayToggle();
        // While select is held the directions are not looked at, so button steps do not compete
        // with a drag.
        return;
    }
    const bool left = (held & tZQInput::ACTION_LEFT) != 0;
    const bool right = (held & tZQInput::ACTION_RIGHT) != 0;
    if (!left && !right)
        return;
    // The directions move the knob, not the highlight.
    constexpr unsigned long kDirections = tZQInput::ACTION_LEFT | tZQInput::ACTION_RIGHT;
    lib.SetButtons(User, lib.GetButtons(User) & ~kDirections);
    float ratio = tDrag::GetRatioX(pControl);
    // Left wins when both are held. The step is FrameDelta() in knob ratio, clamped to 0 to 1:
    // with a step of 0.02, right takes 0.50 to 0.52 and 0.99 to 1.0.
    ratio = left ? std::fmax(ratio - FrameDelta(), 0.0f) : std::fmin(ratio + FrameDelta(), 1.0f);
    // This moves the knob only; OptionsMainPostReadInput notices the new position and turns it
    // into milliseconds.
    tDrag::SetTo(ratio, 0.0f, pControl);
    PlayToggle();
    // Set for every direction handled here, even with the knob already at its end, so the close
    // saves whatever the size of the change.
    m_bLagMoved = true;
}

void tScreenOptionsMain::ToggleFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || m_pOptionsMainDS == nullptr)
        return;
    m_pOptionsMainDS->SetInteger(VAR_PICTOGRAMS, m_pOptionsMainDS->GetInteger(VAR_PICTOGRAMS) != 0 ? 0 : 1);
    // The on/off text is derived from the number just changed, so it is refreshed after it.
    UpdateText();
    ScreenUtil_Relayout();
}

void* tScreenOptionsMain::OptionsMainOpen(tMLScreen*, long, void*, void*)
{
    m_bLagMoved = false;
    m_OptionsAtOpen = m_OptionFlags;
    const tProfile* pProfile = LagProfile();
    m_LagValueAtOpen = pProfile != nullptr ? pProfile->GetLagValue() : 0.0f;
    if (m_pOptionsMainDS != nullptr)
    {
        m_pOptionsMainDS->SetInteger(VAR_LYRICS, GetLyrics() ? 1 : 0);
        // The store holds whole milliseconds, so a fraction is cut off: 120.7 becomes 120.
        m_pOptionsMainDS->SetInteger(VAR_LAGVALUE, static_cast<int32_t>(m_LagValueAtOpen));
        m_pOptionsMainDS->SetInteger(VAR_PICTOGRAMS, GetPictoGrams() ? 1 : 0);
        m_pOptionsMainDS->SetInteger(VAR_VIBRATE, GetVibrate() ? 1 : 0);
        m_pOptionsMainDS->SetInteger(VAR_ALLOWCHEATS, GetAllowCheats() ? 1 : 0);
    }
    UpdateText();
    return nullptr;
}

void* tScreenOptionsMain::OptionsMainGainFocus(tMLScreen*, long, void*, void*)
{
    if (m_pLagCtrl != nullptr && m_pOptionsMainDS != nullptr)
    {
        // The ratio is the lag's share of MAX_LAG: 125 ms puts the knob at 0.25.
        tDrag::SetTo(static_cast<float>(m_pOptionsMainDS->GetInteger(VAR_LAGVALUE)) / static_cast<float>(MAX_LAG),
                     0.0f, m_pLagCtrl);
        // Read back after placing the knob, so that the input event does not take the placement
        // for a move and replace the lag with the knob's coarser position.
        m_LagKnobX = m_pLagCtrl->GetRelativeX();
    }
    return nullptr;
}

void* tScreenOptionsMain::OptionsMainPostReadInput(tMLScreen*, long, void*, void*)
{
    // Polled first, so that what a drag does to the knob is in place before its position is
    // compared.
    tDrag::Poll();
    // The knob sits on whole units, coarser than a millisecond: the lag is read back from it only once it has
    // moved, so that a visit that leaves it alone keeps the lag to the millisecond.
    if (m_pLagCtrl != nullptr && m_pOptionsMainDS != nullptr && m_pLagCtrl->GetRelativeX() != m_LagKnobX)
    {
        m_LagKnobX = m_pLagCtrl->GetRelativeX();
        // The clamp keeps the lag within 0 to MAX_LAG; the cast below then cuts it to whole
        // milliseconds: a ratio of 0.333 gives 166.5, stored as 166.
        const float ratio = std::fmin(std::fmax(tDrag::GetRatioX(m_pLagCtrl), 0.0f), 1.0f);
        m_pOptionsMainDS->SetInteger(VAR_LAGVALUE, static_cast<int32_t>(static_cast<float>(MAX_LAG) * ratio));
    }
    return nullptr;
}

void* tScreenOptionsMain::OptionsMainClose(tMLScreen*, long, void*, void*)
{
    if (m_pOptionsMainDS == nullptr)
        return nullptr;
    tMLDS& ds = *m_pOptionsMainDS;
    SetLyrics(ds.GetInteger(VAR_LYRICS) != 0);
    const float lag = static_cast<float>(ds.GetInteger(VAR_LAGVALUE));
    // The profile takes the lag at every close, even when the change is too small to ask for a
    // save.
    if (tProfile* pProfile = LagProfile())
        pProfile->SetLagValue(lag);
    SetPictoGrams(ds.GetInteger(VAR_PICTOGRAMS) != 0);
    SetVibrate(ds.GetInteger(VAR_VIBRATE) != 0);
    SetAllowCheats(ds.GetInteger(VAR_ALLOWCHEATS) != 0);
    // No control stands for scrolling, so its bit is cleared at every close. A word still at
    // INITIAL_FLAGS therefore differs from the one at opening and is saved.
    SetScrolling(false);
#if ZQ_DEVTOOLS
    // This has to follow the copy from the store, which would otherwise overwrite the flag, and
    // precede the comparison below, so that the change is saved.
    if (const tProfile* pFitness = tScreenShapeUp::GetProfile())
        if (pFitness->GetName() != nullptr && std::strcmp(pFitness->GetName(), kCheatProfileName) == 0)
            SetAllowCheats(true);
#endif
    // With a lag of 120 at opening, a drag to 123 does not ask for a save by itself, while one to
    // 124 does.
    if (m_OptionFlags != m_OptionsAtOpen || std::fabs(m_LagValueAtOpen - lag) >= LAG_SAVE_THRESHOLD || m_bLagMoved)
        GetSaveData()->SaveProgress(true);
    return nullptr;
}
