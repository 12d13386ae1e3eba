/*
 * Keeps the table of singing slots: which are taken, which profiles sing in them, and which
 * controller and player numbers they carry. The data store holds that state, and the static
 * functions read it for other screens after testing the slot and the store pointer. Menu actions
 * change the arrays first and then refresh availability, the continue flag and the layout, while
 * SetIndex turns one slot into the menu variables of a table row. InitialisePreLoad has to run
 * before Open, because Open does nothing without the store. On continue, the slots are copied into
 * the singing services' record before the loading screen opens.
 */
#include "Code/Screens/ScreenControllerAssign.h"

#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <iterator>
#include <vector>

// Null until InitialisePreLoad creates the store. The accessors below test it and give a neutral
// value (false, 0 or -1) while it is missing.
tScreenControllerAssign::tScreenControllerAssignDS* tScreenControllerAssign::s_pScreenControllerAssignDS = nullptr;
// AddMember refuses a new member once either limit is met: this one within a slot, the next one
// over the four slots together.
long tScreenControllerAssign::s_maxMembersPerSlot = MAX_MEMBERS;
long tScreenControllerAssign::s_maxTotalPlayers = 8;
// -1 is also what GetSlotSensitivity returns for a slot out of range, so a caller cannot tell an
// unset slot from a bad one.
long tScreenControllerAssign::s_nSlotSensitivity[MAX_SLOTS] = {-1, -1, -1, -1};
tMLScreen* tScreenControllerAssign::m_pScreen = nullptr;

namespace
{
using tDS = tScreenControllerAssign::tScreenControllerAssignDS;
using tItem = tZQVars::tVarCreationItemVariableSize;
using tVar = tZQVars::tVar;

// The list ends with a TYPE_INVALID entry, which has to stay last: the store's constructor cuts it
// off by position, adds the build's own variables and puts it back. SlotMember1 to SlotMember4
// stand for member places, and their array index is the slot.
const tItem kVars[] = {
    {tVar::TYPE_CONSTPSTRINGARRAY, "ProfileName", tDS::VAR_NAME, 0, tScreenControllerAssign::MAX_MEMBERS},
    {tVar::TYPE_INTEGERARRAY, "ProfileNum", tDS::VAR_PNUM, 0, tScreenControllerAssign::MAX_MEMBERS},
    {tVar::TYPE_INTEGERARRAY, "SlotMember1", tDS::MemberVar(0), 0, 6},
    {tVar::TYPE_INTEGERARRAY, "SlotMember2", tDS::MemberVar(1), 0, 6},
    {tVar::TYPE_INTEGERARRAY, "SlotMember3", tDS::MemberVar(2), 0, 6},
    {tVar::TYPE_INTEGERARRAY, "SlotMember4", tDS::MemberVar(3), 0, 6},
    {tVar::TYPE_CONSTPSTRING, "Role", tDS::VAR_ROLE, 0, 0},
    {tVar::TYPE_INTEGER, "ControllerID", tDS::VAR_CONT, 1, 0},
    {tVar::TYPE_INTEGER, "ControllerRole", tDS::VAR_CORO, 0, 0},
    {tVar::TYPE_INTEGER, "ControllerColourID", tDS::VAR_CONC, 1, 0},
    {tVar::TYPE_INTEGER, "ControllerIDLeft", tDS::VAR_CONL, 1, 0},
    {tVar::TYPE_INTEGER, "ControllerColourIDLeft", tDS::VAR_COCL, 1, 0},
    {tVar::TYPE_INTEGER, "ColourID", tDS::VAR_COLO, 1, 0},
    {tVar::TYPE_INTEGER, "Mode", tDS::VAR_MODE, 1, 0},
    {tVar::TYPE_INTEGER, "AllowContinue", tDS::VAR_ACON, 1, 0},
    {tVar::TYPE_INTEGER, "AllowRemove", tDS::VAR_AREM, 1, 0},
    {tVar::TYPE_INTEGER, "Debug", tDS::VAR_DEBUG, 0, 0},
    {tVar::TYPE_CONSTPSTRING, "HintText", tDS::VAR_HINT, 0, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

tMain& Main()
{
    return tMain::Get();
}

bool SlotOK(long Slot)
{
    return Slot >= 0 && Slot < tScreenControllerAssign::MAX_SLOTS;
}

bool MemberOK(long Member)
{
    return Member >= 0 && Member < tScreenControllerAssign::MAX_MEMBERS;
}

// Gives null for a missing save system or an index out of range, so callers may pass the -1 of an
// empty place without testing it first.
tProfile* PlayerProfile(long Index)
{
    tSaveSystem* pSave = tSaveSystem::Get();
    return pSave != nullptr && Index >= 0 && Index < tScreenControllerAssign::NUM_PROFILES
               ? pSave->GetProfile(tSaveSystem::PROFILE_PLAYER, Index)
               : nullptr;
}

// Gives an unused profile a default name, such as "Profile 3" for index 3, switches it on and
// saves. AddMember calls it when the first profile that nobody sings with is not active yet.
void ActivateProfile(long Index)
{
    tProfile* pProfile = PlayerProfile(Index);
    ZQASSERTL(pProfile != nullptr, ASSERT_CONDITION, "pProfile");
    if (pProfile == nullptr)
        return;
    char name[64];
    std::snprintf(name, sizeof name, "Profile %ld", Index);
    pProfile->SetName(name);
    pProfile->SetActive(true);
    if (tSaveSystem* pSave = tSaveSystem::Get())
        pSave->SaveProgress(true);
}

void CreateSelectFn(const char* pPath, void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    // The binding hands back a reference that nothing here keeps, so it is dropped at once.
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(pPath, fn))
        pFn->DecRef();
}

void CreateRenderFn(const char* pPath, bool (*fn)(tMLBaseControl*, unsigned long, float))
{
    if (tMLRenderFn* pFn = tMLRenderFn::Find(pPath, true))
    {
        pFn->SetFn(fn);
        pFn->DecRef();
    }
}

// The slot of the table row a control sits in, -1 without one.
long RowSlot(tMLBaseControl* pControl, tMLBaseControl** ppRow = nullptr)
{
    // The slot comes from the select parameter of the enclosing table row, not of the control
    // itself. In the profile buttons the control's own parameter is the member place. ppRow is
    // written even when no row is found, so the caller may test it for null.
    tMLBaseControl* pRow = pControl != nullptr ? pControl->FindParentDataStoreRow() : nullptr;
    if (ppRow != nullptr)
        *ppRow = pRow;
    return pRow != nullptr ? pRow->GetSelectFnParam() : -1;
}

// The 8 profile indices the profile screen must not offer, -1 after them.
struct tAvoid
{
    long List[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    long Count = 0;
    void Add(long Profile)
    {
        // Entries past the eighth are dropped, so the list never overruns. With the default limit
        // of 8 players in total, at most 7 others are added when one member is edited.
        if (Count < 8)
            List[Count++] = Profile;
    }
};
} // namespace

// ---- the store ----

tDS::tScreenControllerAssignDS(const char* pName)
    : tMLDS(pName, true), m_SlotActive{}, m_SlotAvailable{}, m_TivrelPlayerNumber{}, m_ProfileIndex{}, m_PlayerNumber{},
      m_ControllerNumber{}, m_numMembers{}, m_NumSlots(tScreenControllerAssign::MAX_SLOTS), m_EditingSlot(0),
      m_editingMember(0)
{
    // The build's own variables follow the common ones.
    std::vector<tItem> items(std::begin(kVars), std::end(kVars) - 1);
    // A null list from the build means it has no variables of its own; otherwise the list is read
    // up to its TYPE_INVALID entry.
    for (const tItem* p = tScreenControllerAssign::FlavourVars(); p != nullptr && p->Type != tVar::TYPE_INVALID; ++p)
        items.push_back(*p);
    // CreateVarsFromList gets a bare pointer without a count, so the end entry has to follow the
    // build's variables.
    items.push_back(kVars[sizeof kVars / sizeof kVars[0] - 1]);
    CreateVarsFromList(items.data());
    for (uint32_t i = 0; i < tScreenControllerAssign::MAX_MEMBERS; ++i)
    {
        SetString(VAR_NAME, "", i);
        SetInteger(VAR_PNUM, 0, i);
    }
    // These arrays have 6 entries, of which SetIndex later fills one for each slot; clearing the
    // full length leaves no entry unset.
    for (long m = 0; m < tScreenControllerAssign::MAX_MEMBERS; ++m)
        for (uint32_t i = 0; i < 6; ++i)
            SetInteger(MemberVar(m), 0, i);
    SetString(VAR_ROLE, "");
    SetString(VAR_HINT, "");
    for (int32_t id : {VAR_CONT, VAR_CONC, VAR_COLO, VAR_MODE, VAR_ACON, VAR_AREM})
        SetInteger(id, 0);
    CreateRenderFn("//menuLib/main/ControllerAssign/RenderMicPresence", tScreenControllerAssign::RenderMicPresence);
    CreateRenderFn("//menuLib/main/ControllerAssign/RenderEqualizer", tScreenControllerAssign::RenderEqualizer);
    // The initialiser list leaves zeros, but 0 is a valid profile index. This call sets the empty
    // places to -1.
    ClearProfileSlotLinks();
    // Runs last, when the variables exist and the slots are cleared.
    tScreenControllerAssign::FlavourSetUp(*this);
}

tDS::~tScreenControllerAssignDS() = default;

// With Remember set, the slots, members and player numbers of the previous game stay as they are.
// The controller colours are reset in both cases: controllers 0 to 3 get colours 1 to 4.
void tDS::InitAssignments(bool Remember)
{
    if (!Remember)
        ClearProfileSlotLinks();
    for (long i = 0; i < 4; ++i)
        Main().SetControllerColour(i, i + 1);
    UpdateAllowContinue();
}

// Empties the slots but does not touch the menu variables; those follow when SetIndex and
// UpdateAllowContinue run. The slots are also marked unavailable until UpdateAvailableSlots
// compares them with the attached microphones.
void tDS::ClearProfileSlotLinks()
{
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
    {
        for (long m = 0; m < tScreenControllerAssign::MAX_MEMBERS; ++m)
        {
            m_ProfileIndex[s][m] = -1;
            m_PlayerNumber[s][m] = -1;
        }
        m_numMembers[s] = 0;
        m_ControllerNumber[s][0] = m_ControllerNumber[s][1] = 0;
        m_TivrelPlayerNumber[s] = -1;
        m_SlotActive[s] = false;
        m_SlotAvailable[s] = false;
    }
}

long tDS::GetTotalMembers() const
{
    long total = 0;
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
        total += m_numMembers[s];
    return total;
}

// Finds the lowest number from 1 to MAX_SLOTS that no slot holds. With slots holding 1, 3, -1 and
// -1 the result is 2. A released slot must be set back to -1, or its number would stay taken.
long tDS::GetFreeTivrelPlayer() const
{
    for (long p = 1; p <= tScreenControllerAssign::MAX_SLOTS; ++p)
    {
        bool used = false;
        for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
            used = used || m_TivrelPlayerNumber[s] == p;
        if (!used)
            return p;
    }
    return -1;
}

// Takes the slot, or adds one more member when it is already taken. The first argument is ignored:
// the controller number follows from the slot, so slot 2 gets controller 3 and no second
// controller.
void tDS::UseSlot(long, long Slot)
{
    if (!SlotOK(Slot))
        return;
    AddMember(Slot);
    m_ControllerNumber[Slot][0] = Slot + 1;
    m_ControllerNumber[Slot][1] = 0;
    m_SlotActive[Slot] = true;
    // A slot that already has a number keeps it when further members join.
    if (m_TivrelPlayerNumber[Slot] < 0)
        m_TivrelPlayerNumber[Slot] = GetFreeTivrelPlayer();
}

// Fills the next free place with the lowest profile index that no slot lists. With profiles 0 and
// 2 in use, the new member gets 1. When a limit is reached or no profile is left, the slot stays
// unchanged.
void tDS::AddMember(long Slot)
{
    if (!SlotOK(Slot) || m_numMembers[Slot] >= tScreenControllerAssign::s_maxMembersPerSlot ||
        GetTotalMembers() >= tScreenControllerAssign::s_maxTotalPlayers)
        return;
    long profile = -1;
    for (long p = 0; p < tScreenControllerAssign::NUM_PROFILES && profile < 0; ++p)
    {
        bool used = false;
        for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
            for (long m = 0; m < m_numMembers[s]; ++m)
                used = used || m_ProfileIndex[s][m] == p;
        if (!used)
            profile = p;
    }
    tProfile* pProfile = PlayerProfile(profile);
    ZQASSERTL(pProfile != nullptr, ASSERT_CONDITION, "pProfile");
    if (pProfile == nullptr)
        return;
    // The search above does not ask whether the profile is active, so a profile never used before
    // can be chosen and must be switched on here.
    if (!pProfile->IsActive())
        ActivateProfile(profile);
    // The count is also the index of the first empty place, so the profile is written before the
    // count goes up.
    m_ProfileIndex[Slot][m_numMembers[Slot]] = profile;
    ++m_numMembers[Slot];
}

// Closes the gap so that members always fill the places from 0 without holes, which AddMember and
// the loops up to m_numMembers rely on. Removing member 1 from 3, 5, 7 leaves 3, 7, -1. The slot
// stays active even when it is empty; the caller has to release it.
void tDS::RemoveMember(long Slot, long Member)
{
    if (!SlotOK(Slot) || Member < 0 || Member >= m_numMembers[Slot])
        return;
    --m_numMembers[Slot];
    for (long m = Member; m < m_numMembers[Slot]; ++m)
        m_ProfileIndex[Slot][m] = m_ProfileIndex[Slot][m + 1];
    m_ProfileIndex[Slot][m_numMembers[Slot]] = -1;
}

// Looks at active slots only. IgnoreSlot leaves one slot out of the search, and -1 leaves out
// none.
bool tDS::IsProfileInUse(long Profile, long IgnoreSlot) const
{
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
    {
        if (s == IgnoreSlot || !m_SlotActive[s])
            continue;
        for (long m = 0; m < m_numMembers[s]; ++m)
            if (m_ProfileIndex[s][m] == Profile)
                return true;
    }
    return false;
}

long tDS::GetUnusedActiveProfile(long IgnoreSlot) const
{
    // The fitness screen's profile is preferred if it is active and free; otherwise the search
    // below takes the lowest active index.
    if (tProfile* pFitness = tScreenShapeUp::GetProfile(); pFitness != nullptr && pFitness->IsActive())
        for (long p = 0; p < tScreenControllerAssign::NUM_PROFILES; ++p)
            if (PlayerProfile(p) == pFitness && !IsProfileInUse(p, IgnoreSlot))
                return p;
    for (long p = 0; p < tScreenControllerAssign::NUM_PROFILES; ++p)
    {
        const tProfile* pProfile = PlayerProfile(p);
        if (pProfile != nullptr && pProfile->IsActive() && !IsProfileInUse(p, IgnoreSlot))
            return p;
    }
    // Every active profile is in use: none is free.
    return -1;
}

// Gives the attached microphones to the active slots in slot order and releases the active slots
// that are left over. With two microphones and slots 0, 1 and 3 active, slot 3 is released, and
// slots 2 and 3 become unavailable.
void tDS::UpdateAvailableSlots()
{
    const long mics = tScreenControllerAssign::s_numMicsAttached;
    long count = 0;
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
    {
        if (!m_SlotActive[s])
            continue;
        if (count >= mics)
        {
            m_SlotActive[s] = false;
            // Number, count and profiles are cleared together, so that the player number can be
            // given out again and the profiles no longer count as used in AddMember.
            m_TivrelPlayerNumber[s] = -1;
            m_numMembers[s] = 0;
            for (long m = 0; m < tScreenControllerAssign::MAX_MEMBERS; ++m)
                m_ProfileIndex[s][m] = -1;
            continue;
        }
        m_SlotAvailable[s] = true;
        ++count;
    }
    // Needs the final count, so it is a second pass: one spare microphone makes every inactive
    // slot available, because any of them could take it.
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
        if (!m_SlotActive[s])
            m_SlotAvailable[s] = count < mics;
}

// Decides whether the game may start and which hint is shown. It has to run after the slots
// change, since the flag and the hint are not derived anywhere else here. It also refreshes the
// layout.
void tDS::UpdateAllowContinue()
{
    long active = 0;
    for (bool b : m_SlotActive)
        active += b ? 1 : 0;
    // In party mode slots 0 and 1 form one team and slots 2 and 3 the other. Two active slots in
    // the same team are therefore not enough.
    const bool team1 = m_SlotActive[0] || m_SlotActive[1];
    const bool team2 = m_SlotActive[2] || m_SlotActive[3];
    const bool party = Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY;
    const tMain::tSubGameMode sub = Main().GetSubGameMode();
    bool allowed = active >= 1;
    if (party)
        allowed = team1 && team2;
    else if (sub == tMain::SUBGAMEMODE_LASTMANSTANDING || sub == tMain::SUBGAMEMODE_PASSTHEBOMB)
        allowed = active >= 2;
    const char* pHint = "";
    // A missing microphone takes precedence over the other hints. In party mode the team hint
    // appears only once somebody has joined; before that the general one is used.
    if (tScreenControllerAssign::s_numMicsAttached == 0)
        pHint = ScreenUtil_TRCText("NMIC_2_1_1a");
    else if (!allowed)
        pHint = ScreenUtil_TRCText(party && active > 0 ? "mic_teams" : "mic_select");
    SetString(VAR_HINT, pHint);
    SetInteger(VAR_ACON, allowed ? 1 : 0);
    tScreenControllerAssign::Relayout();
}

// Numbers the first member of each active slot, then the second members, and so on. With two
// members in slot 0 and one in slot 2, slot 0 gets 0 and 2, and slot 2 gets 1. Empty places keep
// -1.
void tDS::SetPlayerNumbers()
{
    long number = 0;
    for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
        for (long m = 0; m < tScreenControllerAssign::MAX_MEMBERS; ++m)
            m_PlayerNumber[s][m] = -1;
    for (long m = 0; m < tScreenControllerAssign::MAX_MEMBERS; ++m)
        for (long s = 0; s < tScreenControllerAssign::MAX_SLOTS; ++s)
            if (m_SlotActive[s] && m < m_numMembers[s])
                m_PlayerNumber[s][m] = number++;
}

// Writes the variables for one table row. Apart from the SlotMember arrays they are not indexed by
// slot, so a call for another slot overwrites them; that is why empty places are written too, or
// they would show the previous row's text.
void tDS::SetIndex(long Slot, tMLTableR*)
{
    if (!SlotOK(Slot))
        return;
    const long total = GetTotalMembers();
    long colour0 = 0, colour1 = 0;
    bool member = false;
    // Until the kit is ready the slots show no members.
    const bool shown = tScreenControllerAssign::KitReady();
    if (shown && m_SlotAvailable[Slot])
    {
        bool addShown = false;
        for (long place = 0; place < tScreenControllerAssign::s_maxMembersPerSlot && place < MAX_MEMBERS; ++place)
        {
            const auto index = static_cast<uint32_t>(place);
            if (!m_SlotActive[Slot] || place >= m_numMembers[Slot])
            {
                SetInteger(VAR_PNUM, 0, index);
                // Only the first empty place offers to add a player, and only below the total
                // limit. In an available slot that nobody has taken, this is place 0.
                const bool add = !addShown && total < tScreenControllerAssign::s_maxTotalPlayers;
                SetString(VAR_NAME, add ? ScreenUtil_MainText("Add_Player") : "", index);
                addShown = true;
                continue;
            }
            long profile = m_ProfileIndex[Slot][place];
            const tProfile* pProfile = PlayerProfile(profile);
            ZQASSERTL(pProfile != nullptr, ASSERT_CONDITION, "pProfile");
            if (pProfile == nullptr || !pProfile->IsActive())
            {
                // The profile was switched off since it was chosen: an active one not in use sings instead.
                profile = GetUnusedActiveProfile(-1);
                // Stored before the next place is handled, so that the search for a second
                // replacement finds this profile in use and does not pick it again.
                m_ProfileIndex[Slot][place] = profile;
                pProfile = PlayerProfile(profile);
                ZQASSERTL(pProfile != nullptr && pProfile->IsActive(), ASSERT_CONDITION,
                          "pProfile && pProfile->IsActive()");
            }
            // Profile numbers are shifted by one so that 0 means an empty place: index 0 is stored
            // as 1, and a failed replacement of -1 becomes 0.
            SetInteger(VAR_PNUM, static_cast<int32_t>(profile + 1), index);
            SetString(VAR_NAME, pProfile != nullptr ? pProfile->GetName() : "", index);
            member = true;
            colour0 = Main().GetControllerColourID(m_ControllerNumber[Slot][0]);
            colour1 = Main().GetControllerColourID(m_ControllerNumber[Slot][1]);
        }
    }
    else
        for (uint32_t place = 0; place < MAX_MEMBERS; ++place)
        {
            SetInteger(VAR_PNUM, 0, place);
            SetString(VAR_NAME, "", place);
        }
    // A slot released earlier can still hold its old controller number, so 0 is written unless a
    // member was shown.
    SetInteger(VAR_CONT, member ? static_cast<int32_t>(m_ControllerNumber[Slot][0]) : 0);
    SetInteger(VAR_CONL, member ? static_cast<int32_t>(m_ControllerNumber[Slot][1]) : 0);
    // Here the variable is the member place and the index is the slot, so these arrays keep the
    // members of the other slots while this row is filled. An empty place, stored as -1, gives 0.
    for (long m = 0; m < MAX_MEMBERS; ++m)
        SetInteger(MemberVar(m), m_SlotActive[Slot] && shown ? static_cast<int32_t>(m_ProfileIndex[Slot][m] + 1) : 0,
                   static_cast<uint32_t>(Slot));
    SetInteger(VAR_CONC, static_cast<int32_t>(colour0));
    SetInteger(VAR_COCL, static_cast<int32_t>(colour1));
    // In party mode the colour belongs to the team: slots 0 and 1 give 5, slots 2 and 3 give 6,
    // the same values as in GetSlotColourID.
    SetInteger(VAR_COLO,
               static_cast<int32_t>(Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY ? Slot / 2 + 5 : colour0));
    tScreenControllerAssign::SetRoleVar(Slot);
    SetInteger(VAR_CORO, tScreenControllerAssign::IsBacking(Slot) ? 1 : 0);
}

// ---- the screen ----

long tScreenControllerAssign::InitialisePreLoad()
{
    // The test keeps an existing store, and with it the assignments, when this runs again.
    if (s_pScreenControllerAssignDS == nullptr)
        s_pScreenControllerAssignDS =
            new tScreenControllerAssignDS("//Menulib/Main/ControllerAssign/ControllerAssignDS");
    CreateSelectFn("//menulib/main/ControllerAssign/SelectSlot", SelectSlotFn);
    CreateSelectFn("//menulib/main/ControllerAssign/ChangeProfile", ChangeProfileFn);
    CreateSelectFn("//menulib/main/ControllerAssign/SelectProfile", SelectProfileFn);
    CreateSelectFn("//menulib/main/ControllerAssign/RemoveProfile", RemoveProfileFn);
    CreateSelectFn("//menulib/main/ControllerAssign/Continue", ContinueFn);
    return 1;
}

long tScreenControllerAssign::InitialisePostLoad()
{
    // The screen keeps the reference the find adds.
    m_pScreen = tMLScreen::Find(SCREEN_NAME, false);
    // Without the screen no events are registered and the call still returns 1; m_pScreen then
    // stays null, which RemoveProfileFn allows for.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, ScreenControllerAssignEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenControllerAssignUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenControllerAssignLeave);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTRENDER, ScreenControllerAssignPostRender);
    ReadAnnotationFile();
    return 1;
}

void tScreenControllerAssign::Relayout()
{
    ScreenUtil_Relayout();
}

void tScreenControllerAssign::Open(bool RememberPreviousAssignment)
{
    if (s_pScreenControllerAssignDS == nullptr)
        return;
    // The release build's group screen shows its quit button again for every game set up here (the last round of
    // a group run hides it).
    if (ZQ_LATER)
        tScreenGroup::ShowQuitButton();
    s_pScreenControllerAssignDS->SetInteger(tDS::VAR_MODE,
                                            Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY ? 1 : 0);
    // The assignments are prepared before the change of screen, so that the screen opens on the
    // new state.
    s_pScreenControllerAssignDS->InitAssignments(RememberPreviousAssignment);
    tMenuLib::Get().GoTo(SCREEN_NAME, 0, false);
}

bool tScreenControllerAssign::IsActive(long Slot)
{
    return SlotOK(Slot) && s_pScreenControllerAssignDS != nullptr && s_pScreenControllerAssignDS->m_SlotActive[Slot];
}

bool tScreenControllerAssign::IsAvailable(long Slot)
{
    return SlotOK(Slot) && s_pScreenControllerAssignDS != nullptr && s_pScreenControllerAssignDS->m_SlotAvailable[Slot];
}

long tScreenControllerAssign::GetNumActivePlayers()
{
    long n = 0;
    for (long s = 0; s < MAX_SLOTS; ++s)
        n += IsActive(s) ? 1 : 0;
    return n;
}

// Tells whether the slot sings the backing part. It is false without a song, in group mode and in
// the mix.
bool tScreenControllerAssign::IsBacking(long Slot)
{
    if (Main().GetSong() == nullptr || Main().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP ||
        Main().GetSubGameMode() == tMain::SUBGAMEMODE_MIX)
        return false;
    switch (Main().GetVocalMode())
    {
    case tMain::BACKING_ONLY:
        return true;
    case tMain::LEAD_AND_BACKING:
        // In a party the odd slots sing backing, which gives each team one lead and one backing
        // slot. In other modes slots 0 and 1 lead and slots 2 and 3 back.
        return Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY ? (Slot & 1) != 0 : Slot >= 2;
    default:
        return false;
    }
}

long tScreenControllerAssign::GetNumMembers(long Slot)
{
    return SlotOK(Slot) && s_pScreenControllerAssignDS != nullptr ? s_pScreenControllerAssignDS->m_numMembers[Slot] : 0;
}

long tScreenControllerAssign::GetNextMember(long Slot, long Member)
{
    const long n = GetNumMembers(Slot);
    // A slot without members has no next member: the first place.
    return n > 0 ? (Member + 1) % n : 0;
}

long tScreenControllerAssign::GetProfileIndex(long Slot, long Member)
{
    return SlotOK(Slot) && MemberOK(Member) && s_pScreenControllerAssignDS != nullptr
               ? s_pScreenControllerAssignDS->m_ProfileIndex[Slot][Member]
               : -1;
}

const char* tScreenControllerAssign::GetProfileName(long Slot, long Member)
{
    // A bad slot or an empty place gives index -1, then a null profile, and ends as an empty
    // string, never null.
    const tProfile* pProfile = PlayerProfile(GetProfileIndex(Slot, Member));
    return pProfile != nullptr && pProfile->IsActive() && pProfile->GetName() != nullptr ? pProfile->GetName() : "";
}

const char* tScreenControllerAssign::GetGroupName()
{
    const long Index = tScreenGroup::GetGroupIdx();
    // Group profiles are kept apart from player profiles and have their own limit, so
    // PlayerProfile cannot be used here.
    const tProfile* pProfile = Index >= 0 && Index < tSaveSystem::NUM_PROFILES
                                   ? GetSaveData()->GetProfile(tSaveSystem::PROFILE_GROUP, Index)
                                   : nullptr;
    return pProfile != nullptr && pProfile->IsActive() && pProfile->GetName() != nullptr ? pProfile->GetName() : "";
}

long tScreenControllerAssign::GetControllerNumber(long Slot, long Hand)
{
    return SlotOK(Slot) && (Hand == 0 || Hand == 1) && s_pScreenControllerAssignDS != nullptr
               ? s_pScreenControllerAssignDS->m_ControllerNumber[Slot][Hand]
               : 0;
}

long tScreenControllerAssign::GetSlotColourID(long Slot)
{
    if (Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY)
        return Slot < 2 ? 5 : 6;
    return Main().GetControllerColourID(GetControllerNumber(Slot, 0));
}

long tScreenControllerAssign::GetControllerColourID(long Slot, long Hand)
{
    // Only the upper bound is tested here. A negative slot passes to GetControllerNumber, which
    // answers 0 for it.
    return Slot > 3 ? 0 : Main().GetControllerColourID(GetControllerNumber(Slot, Hand));
}

unsigned long tScreenControllerAssign::GetSlotColour(long Slot)
{
    return tMain::GetColourFromStyle(GetSlotColourID(Slot));
}

unsigned long tScreenControllerAssign::GetControllerColour(long Slot, long Hand)
{
    return tMain::GetColourFromStyle(GetControllerColourID(Slot, Hand));
}

long tScreenControllerAssign::GetSlotSensitivity(long Slot)
{
    return SlotOK(Slot) ? s_nSlotSensitivity[Slot] : -1;
}

void tScreenControllerAssign::SetSlotSensitivity(long Slot, long Value)
{
    if (SlotOK(Slot))
        s_nSlotSensitivity[Slot] = Value;
}

long tScreenControllerAssign::GetTivrelPlayerNumber(long Slot)
{
    return SlotOK(Slot) && s_pScreenControllerAssignDS != nullptr
               ? s_pScreenControllerAssignDS->m_TivrelPlayerNumber[Slot]
               : -1;
}

long tScreenControllerAssign::GetPlayerNumber(long Slot, long Member)
{
    return SlotOK(Slot) && MemberOK(Member) && s_pScreenControllerAssignDS != nullptr
               ? s_pScreenControllerAssignDS->m_PlayerNumber[Slot][Member]
               : -1;
}

void tScreenControllerAssign::SetProfileVar(long Index, long Profile, bool bIsGroup)
{
    // Groups are moved up by 10, so group 2 is stored as 12 and player value 2 as 2. Unlike
    // SetIndex, this adds no 1 to the profile.
    if (s_pScreenControllerAssignDS != nullptr && MemberOK(Index))
        s_pScreenControllerAssignDS->SetInteger(tDS::VAR_PNUM, static_cast<int32_t>(bIsGroup ? Profile + 10 : Profile),
                                                static_cast<uint32_t>(Index));
}

void tScreenControllerAssign::SetRoleVar(long Slot)
{
    if (s_pScreenControllerAssignDS != nullptr)
        s_pScreenControllerAssignDS->SetString(tDS::VAR_ROLE,
                                               ScreenUtil_MainText(IsBacking(Slot) ? "Backing" : "Lead"));
}

void tScreenControllerAssign::SetPlayerNumbers()
{
    if (s_pScreenControllerAssignDS != nullptr)
        s_pScreenControllerAssignDS->SetPlayerNumbers();
}

void tScreenControllerAssign::SelectSlotFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    const long slot = RowSlot(pControl);
    if (pDS == nullptr || !SlotOK(slot))
        return;
    if (Action == ACTION_PREGAINFOCUS)
    {
        // A slot held by a pair of controllers takes the accept highlight only from one of the
        // two. With a single controller the second number is 0 and the test does not apply.
        const long controller = Main().GetControllerNumber(User);
        if (pDS->m_SlotActive[slot] && pDS->m_ControllerNumber[slot][1] != 0 &&
            controller != pDS->m_ControllerNumber[slot][0] && controller != pDS->m_ControllerNumber[slot][1])
            tMLBaseControl::SetIgnoreAcceptHighlight(true);
        return;
    }
    if (Action != ACTION_MAINACTION)
        return;
    // The slot is taken first, because the continue flag is worked out from the active slots.
    pDS->UseSlot(User, slot);
    MicSlotsChanged(-1);
    pDS->UpdateAllowContinue();
    Relayout();
}

void tScreenControllerAssign::ChangeProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                              void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    const long slot = RowSlot(pControl);
    if (pDS == nullptr)
        return;
    if (Action == ACTION_PREGAINFOCUS)
    {
        const long controller = Main().GetControllerNumber(User);
        if (SlotOK(slot) && controller != pDS->m_ControllerNumber[slot][0] &&
            controller != pDS->m_ControllerNumber[slot][1])
            tMLBaseControl::SetIgnoreAcceptHighlight(true);
        return;
    }
    if (Action != ACTION_MAINACTION)
        return;
    // The slot is tested only for the main action, since the focus branch makes its own test.
    ZQASSERTL(SlotOK(slot), ASSERT_CONDITION, "Slot >= 0 && Slot < MAX_SLOTS");
    if (!SlotOK(slot))
        return;
    tAvoid avoid;
    // Only the first member of the other active slots is kept off the list; SelectProfileFn also
    // excludes further members.
    for (long s = 0; s < MAX_SLOTS; ++s)
        if (s != slot && pDS->m_SlotActive[s])
            avoid.Add(pDS->m_ProfileIndex[s][0]);
    // SelectedProfile receives nothing but the chosen index, so the place being edited has to be
    // stored before the profile screen opens.
    pDS->m_EditingSlot = slot;
    pDS->m_editingMember = 0;
    ProfileScreenOpening();
    ScreenServices_Get().ProfileOpen(tSaveSystem::PROFILE_PLAYER, pDS->m_ProfileIndex[slot][0], avoid.List,
                                     SelectedProfile, IsBacking(slot), false);
}

void tScreenControllerAssign::SelectedProfile(long Index)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    // A negative index leaves the old profile in place. The menu steps back either way, so a call
    // without a choice also closes the profile screen.
    if (pDS != nullptr && Index >= 0 && SlotOK(pDS->m_EditingSlot) && MemberOK(pDS->m_editingMember))
        pDS->m_ProfileIndex[pDS->m_EditingSlot][pDS->m_editingMember] = Index;
    tMLHistory::Prev(true, 1, false);
}

void tScreenControllerAssign::SelectProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    tMLBaseControl* pRow = nullptr;
    const long slot = RowSlot(pControl, &pRow);
    if (pDS == nullptr || pRow == nullptr || !SlotOK(slot) || pControl == nullptr)
        return;
    // The row gives the slot and the control gives the member place within it.
    const long member = pControl->GetSelectFnParam();
    switch (Action)
    {
    case ACTION_GAINEDFOCUS:
        // Removing is offered only while a filled place has the focus; losing the focus withdraws
        // it again.
        if (member >= 0 && member < pDS->m_numMembers[slot])
        {
            pDS->SetInteger(tDS::VAR_AREM, 1);
            Relayout();
        }
        return;
    case ACTION_LOSTFOCUS:
        pDS->SetInteger(tDS::VAR_AREM, 0);
        Relayout();
        return;
    case ACTION_MAINACTION:
        break;
    default:
        return;
    }
    // In an active slot with two members, places 0 and 1 open the profile screen, place 2 adds a
    // member and place 3 is ignored. In an inactive slot any place takes the slot.
    if (pDS->m_SlotActive[slot] && member != pDS->m_numMembers[slot])
    {
        if (!MemberOK(member) || member > pDS->m_numMembers[slot])
            return;
        tAvoid avoid;
        for (long s = 0; s < MAX_SLOTS; ++s)
            for (long m = 0; m < pDS->m_numMembers[s]; ++m)
                if (s != slot || m != member)
                    avoid.Add(pDS->m_ProfileIndex[s][m]);
        pDS->m_EditingSlot = slot;
        pDS->m_editingMember = member;
        ProfileScreenOpening();
        ScreenServices_Get().ProfileOpen(tSaveSystem::PROFILE_PLAYER, pDS->m_ProfileIndex[slot][member], avoid.List,
                                         SelectedProfile, IsBacking(slot), false);
        return;
    }
    // The focused place is about to be filled, and no new focus event comes to switch removing on.
    pDS->SetInteger(tDS::VAR_AREM, 1);
    pDS->UseSlot(slot, slot);
    MicSlotsChanged(-1);
    pDS->SetIndex(slot, static_cast<tMLTableR*>(pRow));
    pDS->UpdateAvailableSlots();
    pDS->UpdateAllowContinue();
    Relayout();
}

void tScreenControllerAssign::RemoveProfileFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    if (Action != ACTION_MAINACTION || pDS == nullptr)
        return;
    // The action comes from the remove button, so the member to remove is found through the
    // control this user has highlighted.
    tMLBaseControl* pButton = m_pScreen != nullptr ? m_pScreen->GetHighlighted(User) : nullptr;
    tMLBaseControl* pRow = nullptr;
    const long slot = RowSlot(pButton, &pRow);
    if (pRow != nullptr)
    {
        const long member = pButton->GetSelectFnParam();
        ZQASSERTL(SlotOK(slot), ASSERT_CONDITION, "slot >= 0 && slot < MAX_SLOTS");
        ZQASSERTL(member >= 0 && member < s_maxMembersPerSlot, ASSERT_CONDITION,
                  "buttIndex >= 0 && buttIndex < s_maxMembersPerSlot");
        if (SlotOK(slot) && member >= 0 && member < pDS->m_numMembers[slot])
        {
            pDS->RemoveMember(slot, member);
            // After a removal the next member moves into the focused place, so removing stays
            // allowed. If the last member went, the place is now empty and removing is switched
            // off.
            if (member >= pDS->m_numMembers[slot])
                pDS->SetInteger(tDS::VAR_AREM, 0);
            // The last member's removal releases the slot, and UpdateAvailableSlots below can then
            // offer its microphone to other slots.
            if (pDS->m_numMembers[slot] == 0)
            {
                pDS->m_TivrelPlayerNumber[slot] = -1;
                pDS->m_SlotActive[slot] = false;
                MicSlotsChanged(slot);
            }
            pDS->SetIndex(slot, static_cast<tMLTableR*>(pRow));
            pDS->UpdateAvailableSlots();
            pDS->UpdateAllowContinue();
            Relayout();
            ScreenUtil_PlaySound("negative");
            return;
        }
    }
    // With nothing to remove under the highlight, the same button acts as a way back.
    tMLHistory::Prev(true, 1, false);
}

void tScreenControllerAssign::ContinueFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    // The singing layer reads the slots from its own record.
    tSingServices& sing = tSingServices::Get();
    // The record has to be complete before the loading screen opens. It is a copy, so later
    // changes to the slots do not reach it until this action runs again.
    for (long s = 0; s < MAX_SLOTS; ++s)
    {
        sing.Active[s] = IsActive(s);
        sing.Backing[s] = IsBacking(s);
        sing.Members[s] = GetNumMembers(s);
    }
    sing.RootGameMode = Main().GetRootGameMode();
    sing.SubGameMode = Main().GetSubGameMode();
    tScreenLoadingInGame::Open();
}
