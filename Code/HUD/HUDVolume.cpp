// The microphone levels: while a song is sung, any remote's direction buttons choose a slot (left, right) and its
// microphone's level (up, down, 0 to 3); the small per-slot control hides itself after ten seconds without a slot
// change. The levels are kept per slot for the next songs and applied to the kit's players.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

// Keeps a level from 0 to 3 for each slot's microphone and sends it to the kit's driver as a
// sensitivity. OpenVolumeControl clears the set-up flag, the next UpdateVolumeControl answers by
// running InitVolumeCtrl, and until that has succeeded the direction buttons do nothing.
// Afterwards the updates count the shown time, a press restarts it, and UpdateVolMicCtrl copies
// levels and highlight to the data store.
bool tScreenHUD::m_bVolControlActive = false;
long tScreenHUD::m_nCurrentVolControlMic = 0;
unsigned long tScreenHUD::m_nVolControlActiveTime = 0;
unsigned long tScreenHUD::m_nLastMicVolumeUpdate = 0;
bool tScreenHUD::m_bInitVolumeCtrl = false;
// -1 stands for a level not yet known: InitVolumeCtrl then takes it from the driver's present
// sensitivity, and sets -1 again for a slot that is not active.
long tScreenHUD::m_SlotLevel[NUM_SLOTS] = {-1, -1, -1, -1};

namespace
{
const float g_fMicVolumes[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Restarts the ten seconds and shows the control.
void Show(bool& rActive, unsigned long& rShownTime, unsigned long& rLast)
{
    rActive = true;
    rShownTime = 0;
    rLast = ZQSys_GetTime();
}
} // namespace

void tScreenHUD::OpenVolumeControl()
{
    m_nCurrentVolControlMic = 0;
    Show(m_bVolControlActive, m_nVolControlActiveTime, m_nLastMicVolumeUpdate);
    m_bInitVolumeCtrl = false;
    m_nPreviousValue = -1;
}

long tScreenHUD::CovertVolToInt(float Sensitivity)
{
    for (long i = 0; i < 4; ++i)
        if (g_fMicVolumes[i] >= Sensitivity)
            return i;
    return 3;
}

// Turns part and level into one value for the layout: 0 (lead) or 1 (backing) at level 0 or
// unknown, otherwise 4 to 6 for lead and 7 to 9 for backing. A backing slot at level 2 gives 8.
long tScreenHUD::GetBackingValue(long Slot)
{
    const bool Backing = tSingServices::Get().IsBacking(Slot);
    switch (m_SlotLevel[Slot & 3])
    {
    case -1:
    case 0:
        return Backing ? 1 : 0;
    case 1:
        return Backing ? 7 : 4;
    case 2:
        return Backing ? 8 : 5;
    case 3:
        return Backing ? 9 : 6;
    default:
        return 0;
    }
}

void tScreenHUD::InitVolumeCtrl()
{
    tTivrelBase* pDriver = Driver();
    if (pDriver == nullptr)
        return;
    m_nCurrentVolControlMic = -1;
    for (long Slot = 0; Slot < NUM_SLOTS && m_nCurrentVolControlMic < 0; ++Slot)
        if (SlotActive(Slot))
            m_nCurrentVolControlMic = Slot;
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        const bool Active = SlotActive(Slot);
        if (m_SlotLevel[Slot] == -1 && Active)
            m_SlotLevel[Slot] = CovertVolToInt(pDriver->GetMicrophoneSensitivity(pDriver->GetPlayerNumer(Slot)));
        if (m_SlotLevel[Slot] != -1)
        {
            if (Active)
                pDriver->SetMicrophoneSensitivity(pDriver->GetPlayerNumer(Slot), g_fMicVolumes[m_SlotLevel[Slot] & 3]);
            else
                m_SlotLevel[Slot] = -1;
        }
    }
    m_bInitVolumeCtrl = true;
    UpdateVolMicCtrl();
}

void tScreenHUD::UpdateVolumeControl()
{
    if (!m_bInitVolumeCtrl)
    {
        InitVolumeCtrl();
        return;
    }
    if (!m_bVolControlActive)
        return;
    const unsigned long Now = ZQSys_GetTime();
    m_nVolControlActiveTime += Now - m_nLastMicVolumeUpdate;
    m_nLastMicVolumeUpdate = Now;
    if (m_nVolControlActiveTime >= VOLUME_SHOW_MS)
    {
        m_bVolControlActive = false;
        UpdateVolMicCtrl();
    }
}

void tScreenHUD::SetPrevMicForVolumeControl()
{
    MoveVolumeControl(-1);
}

void tScreenHUD::SetNextMicForVolumeControl()
{
    MoveVolumeControl(1);
}

void tScreenHUD::MoveVolumeControl(long Step)
{
    if (!m_bInitVolumeCtrl)
        return;
    const bool WasShown = m_bVolControlActive;
    Show(m_bVolControlActive, m_nVolControlActiveTime, m_nLastMicVolumeUpdate);
    // The press that brings a hidden control back leaves the slot as it is. Otherwise slots that
    // are inactive or have no members are skipped, and the search stops at the ends without going
    // round: with slot 1 empty and slot 2 in use, a step right from 0 reaches 2.
    if (WasShown)
        for (long Slot = m_nCurrentVolControlMic + Step; Slot >= 0 && Slot < NUM_SLOTS; Slot += Step)
            if (SlotActive(Slot) && tSingServices::Get().GetNumMembers(Slot) > 0)
            {
                m_nCurrentVolControlMic = Slot;
                break;
            }
    UpdateVolMicCtrl();
}

void tScreenHUD::IncreaseVolumeControl()
{
    StepVolumeControl(1);
}

void tScreenHUD::DecreaseVolumeControl()
{
    StepVolumeControl(-1);
}

void tScreenHUD::StepVolumeControl(long Step)
{
    if (!m_bInitVolumeCtrl)
        return;
    // A hidden control is only shown by the first press.
    if (!m_bVolControlActive)
    {
        Show(m_bVolControlActive, m_nVolControlActiveTime, m_nLastMicVolumeUpdate);
        UpdateVolMicCtrl();
        return;
    }
    tTivrelBase* pDriver = Driver();
    const long Slot = m_nCurrentVolControlMic;
    if (pDriver == nullptr || Slot < 0 || Slot >= NUM_SLOTS)
        return;
    ZQASSERTL(SlotActive(Slot), ASSERT_DEFAULT, "Setting the volume of an inactive microphone");
    // An unknown level counts as 0 before the step, and the result is held within 0 to 3, which
    // also keeps it a valid index into the table of sensitivities.
    long Level = m_SlotLevel[Slot] < 0 ? 0 : m_SlotLevel[Slot];
    Level = Level + Step < 0 ? 0 : Level + Step > 3 ? 3 : Level + Step;
    pDriver->SetMicrophoneSensitivity(pDriver->GetPlayerNumer(Slot), g_fMicVolumes[Level]);
    m_SlotLevel[Slot] = Level;
    UpdateVolMicCtrl();
}

void tScreenHUD::UpdateVolMicCtrl()
{
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        SetDS(HUDVar::SVP[Slot], GetBackingValue(Slot));
        SetDS(HUDVar::SLP[Slot], m_bVolControlActive && m_nCurrentVolControlMic == Slot ? 1 : 0);
    }
}
