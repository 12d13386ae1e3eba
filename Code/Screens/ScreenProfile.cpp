/*
 * Lists the saved profiles of one type, ranked by their score on the current song, and lets the
 * user pick, add, rename or delete one; opened without a selection callback it serves as a
 * high-score table. Open sets the shared static state, SetUpListOfProfiles turns it into rows, and
 * the store's SetIndex fills the variables for one row at a time. Rows are not profile indexes:
 * m_ProfileIndex maps one to the other and changes whenever the list is rebuilt. SelectProfileFn
 * acts on a row according to the editing mode; a typed name is picked up later by
 * ProfileScreenUpdate, and a deletion waits for the dialog's answer.
 */
#include "Code/Screens/ScreenProfile.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

tMLScreen* tScreenProfile::m_pScreen = nullptr;
tScreenProfile::tScreenProfileSelectDS* tScreenProfile::m_pProfileScreenDS = nullptr;
tSaveSystem::tProfileType tScreenProfile::m_ProfileType = tSaveSystem::PROFILE_PLAYER;
long tScreenProfile::m_CurrentProfile = 0;
void (*tScreenProfile::m_pProfileSelectedFn)(long) = nullptr;
bool tScreenProfile::m_Backing = false;
bool tScreenProfile::m_HiScoreFilter = false;
// An entry of -1 avoids nothing; other entries are profile indexes whose rows are shown disabled.
long tScreenProfile::m_Avoid[NUM_AVOID] = {-1, -1, -1, -1, -1, -1, -1, -1};
// The first inactive profile found when the list was last built; the new-profile row stands for
// it.
long tScreenProfile::m_sLastProfileIndex = 1;
long tScreenProfile::m_SelectedProfileIndex = 1;
const char* tScreenProfile::m_pFilterMessage = "";
// Memory behind m_pFilterMessage while a profile's message is shown.
char tScreenProfile::m_acFilterMessage[128] = "";

namespace
{
using tDS = tScreenProfile::tScreenProfileSelectDS;
using tVar = tZQVars::tVar;

const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_CONSTPSTRING, "ScreenTitle", tDS::VAR_SCREENTITLE, 0},
    {tVar::TYPE_CONSTPSTRING, "Name", tDS::VAR_NAME, 0},
    {tVar::TYPE_CONSTPSTRING, "Message", tDS::VAR_MESSAGE, 0},
    {tVar::TYPE_CONSTPSTRING, "EditMessage", tDS::VAR_EDITMESSAGE, 0},
    {tVar::TYPE_STRING, "SongInfo", tDS::VAR_SONGINFO, 0},
    {tVar::TYPE_INTEGER, "ProfileNum", tDS::VAR_PROFILENUM, 1},
    {tVar::TYPE_INTEGER, "Score", tDS::VAR_SCORE, 1},
    {tVar::TYPE_INTEGER, "Percent", tDS::VAR_PERCENT, 1},
    {tVar::TYPE_STRING, "PositionString", tDS::VAR_POSITIONSTRING, 1},
    {tVar::TYPE_INTEGER, "Current", tDS::VAR_CURRENT, 1},
    {tVar::TYPE_INTEGER, "Disabled", tDS::VAR_DISABLED, 1},
    {tVar::TYPE_INTEGER, "Type", tDS::VAR_TYPE, 1},
    {tVar::TYPE_INTEGER, "EditingMode", tDS::VAR_EDITINGMODE, 1},
    {tVar::TYPE_INTEGER, "DeleteDissabled", tDS::VAR_DELETEDISABLED, 1},
    {tVar::TYPE_INTEGER, "RenameDissabled", tDS::VAR_RENAMEDISABLED, 1},
    {tVar::TYPE_INTEGER, "HiScoreFilter", tDS::VAR_HISCOREFILTER, 1},
    {tVar::TYPE_INTEGER, "HiScoreTabe", tDS::VAR_HISCORETABLE, 1},
    {tVar::TYPE_INTEGER, "KeyboardOpen", tDS::VAR_KEYBOARDOPEN, 1},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

// Indexed by rank - 1, so rank 3 uses "rank_03".
const char* const kRankTexts[tSaveSystem::NUM_PROFILES] = {"rank_01", "rank_02", "rank_03", "rank_04", "rank_05",
                                                           "rank_06", "rank_07", "rank_08", "rank_09", "rank_10"};
// The keyboard's limits for a profile name.
constexpr long kNameVisibleChars = 16;
constexpr long kNameBufferSize = 49;

bool IsGroupCoop()
{
    return tMain::Get().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
}

tDS* DS()
{
    return tScreenProfile::GetDataStore();
}

void Relayout()
{
    ScreenUtil_Relayout();
}
} // namespace

// ---- the store ----

tDS::tScreenProfileSelectDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
    struct tFn
    {
        const char* pName;
        void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
    };
    // The order matters: the delete question is opened with m_pFns[3], so the answer function has
    // to stay fourth.
    const tFn fns[] = {{"//menulib/main/Profile/SelectProfile", SelectProfileFn},
                       {"//menulib/main/Profile/Back", BackFn},
                       {"//menulib/main/Profile/Update", UpdateFn},
                       {"//menulib/main/Profile/DeleteAnsweredFn", DeleteQuestionAnsweredCallBackFunc}};
    for (long i = 0; i < 4; ++i)
    {
        // These references are kept until the destructor releases them; a binding that failed
        // stays null and is skipped there.
        m_pFns[i] = ScreenUtil_BindSelectFn(fns[i].pName, fns[i].fn);
        if (m_pFns[i] != nullptr)
            m_pFns[i]->SetData(this);
    }
}

tDS::~tScreenProfileSelectDS()
{
    for (tMLSelectFn* pFn : m_pFns)
        if (pFn != nullptr)
            pFn->DecRef();
}

void tDS::SetIndex(long Index, tMLTableR*)
{
    // An index outside the list leaves the variables as the previous row set them.
    if (Index < 0 || Index >= m_NumProfiles || Index >= tSaveSystem::NUM_PROFILES)
        return;
    SetInteger(VAR_DISABLED, m_Dissabled[Index] ? 1 : 0);
    const long profileIndex = m_ProfileIndex[Index];
    tProfile* pProfile = GetSaveData()->GetProfile(tScreenProfile::GetProfileType(), profileIndex);
    // A row without an active profile is the one that offers to add a profile: it has no scores,
    // no rank and the number 0.
    if (pProfile == nullptr || !pProfile->IsActive())
    {
        SetString(VAR_NAME, ScreenUtil_MainText("Add_Profile"));
        SetInteger(VAR_CURRENT, 0);
        SetInteger(VAR_PERCENT, -1);
        SetString(VAR_POSITIONSTRING, "-");
        SetInteger(VAR_PROFILENUM, 0);
        SetInteger(VAR_SCORE, -1);
        const long mode = GetInteger(VAR_EDITINGMODE);
        // There is nothing to rename or delete here, so the row is disabled in those modes,
        // whatever m_Dissabled says.
        if (mode == tScreenProfile::EDIT_RENAME || mode == tScreenProfile::EDIT_DELETE)
            SetInteger(VAR_DISABLED, 1);
        return;
    }
    const tSong* pSong = tMain::Get().GetSong();
    const long difficulty = tMain::Get().GetDifficulty();
    const bool group = tScreenProfile::GetProfileType() == tSaveSystem::PROFILE_GROUP;
    if (pSong == nullptr)
    {
        SetInteger(VAR_PERCENT, -1);
        SetInteger(VAR_SCORE, -1);
    }
    else if (IsGroupCoop())
    {
        // Groups get -1 in place of a percentage but still show a score.
        SetInteger(VAR_PERCENT, group ? -1 : pProfile->GetCoopPercent(pSong->GetID(), difficulty));
        SetInteger(VAR_SCORE, pProfile->GetCoopScore(pSong->GetID(), difficulty));
    }
    else
    {
        const bool backing = tScreenProfile::GetBacking();
        SetInteger(VAR_PERCENT, group ? -1 : pProfile->GetPercent(pSong->GetID(), backing, difficulty));
        SetInteger(VAR_SCORE, pProfile->GetScore(pSong->GetID(), backing, difficulty));
    }
    SetString(VAR_NAME, pProfile->GetName());
    SetInteger(VAR_CURRENT, profileIndex == tScreenProfile::GetCurrentProfile() ? 1 : 0);
    // SortProfiles leaves -1 for rows without a rank; this and any other value outside the texts'
    // range becomes "-".
    const long rank = m_ProfileRank[Index];
    SetString(VAR_POSITIONSTRING, rank >= 1 && rank <= tSaveSystem::NUM_PROFILES
                                      ? ScreenUtil_MainText(kRankTexts[rank - 1])
                                      : "-");
    // Players are numbered from 1 and groups from 11: index 3 is 4 as a player and 14 as a group.
    SetInteger(VAR_PROFILENUM, profileIndex + (group ? 11 : 1));
}

void tDS::SelectProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    tDS* pDS = DS();
    if (pDS == nullptr)
        return;
    int32_t row = -1;
    // Checked against the number of rows in use, because entries of m_ProfileIndex beyond it may
    // be left over from a longer list.
    const bool hasRow = pControl != nullptr && pControl->GetRowValue(&row) && row >= 0 && row < pDS->m_NumProfiles;
    // With the filter on, moving the focus only changes the message: a row shows its own, and
    // losing the focus clears it.
    if (m_HiScoreFilter)
    {
        if (Action == ACTION_GAINEDFOCUS)
        {
            UpdateFilterMessage(hasRow ? row : -1);
            return;
        }
        if (Action == ACTION_LOSTFOCUS)
        {
            UpdateFilterMessage(-1);
            return;
        }
    }
    if (Action == ACTION_PREGAINFOCUS && m_pProfileSelectedFn == nullptr)
    {
        // A table of high scores is looked at, not chosen from.
        tMLBaseControl::SetIgnoreAcceptHighlight(true);
        return;
    }
    if (Action != ACTION_MAINACTION || !hasRow)
        return;
    tProfile* pProfile = ProfileOfRow(row);
    switch (pDS->GetInteger(VAR_EDITINGMODE))
    {
    case EDIT_SELECT:
        if (pProfile != nullptr && pProfile->IsActive())
        {
            // The callback receives the profile index, not the row, which means nothing outside
            // this list.
            if (m_pProfileSelectedFn != nullptr)
                m_pProfileSelectedFn(pDS->m_ProfileIndex[row]);
        }
        else
            EditProfile(row, User);
        break;
    case EDIT_RENAME:
        // The mode ends as the row is chosen, not when the name is finished, so cancelling the
        // keyboard returns to plain selection.
        SetEditingMode(EDIT_SELECT);
        EditProfile(row, User);
        break;
    case EDIT_DELETE:
        pDS->m_bDeleteProfile = true;
        // This is a row, so the list must not be rebuilt before the answer has been handled.
        pDS->m_DeletingProfile = row;
        tScreenYesNoDialog::Reset(pProfile != nullptr ? pProfile->GetName() : "",
                                  ScreenUtil_MainText("delete_profile_question"));
        tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
        tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
        tScreenYesNoDialog::Open(pDS->m_pFns[3]);
        break;
    default:
        break;
    }
}

void tDS::BackFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    // The callback gets -1, which is no profile index, for "nothing chosen" and decides where to
    // go; without a callback the screen steps back in the history itself.
    if (m_pProfileSelectedFn != nullptr)
        m_pProfileSelectedFn(-1);
    else
        tMLHistory::Prev(true, 1, false);
}

void tDS::UpdateFn(tMLBaseControl*, tMLBaseControl*, tAction, long, void*)
{
    Relayout();
}

void tDS::DeleteQuestionAnsweredCallBackFunc(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    tDS* pDS = DS();
    // Only a control whose select parameter is 1 deletes; any other answer falls through to
    // leaving the dialog.
    if (pDS != nullptr && pControl != nullptr && pControl->GetSelectFnParam() == 1)
    {
        ZQASSERT(pDS->m_DeletingProfile >= 0, "m_pProfileScreenDS->m_DeletingProfile >= 0");
        // The row is resolved before SetUpListOfProfiles runs, since the rebuild can give that row
        // to another profile.
        if (tProfile* pProfile = pDS->m_DeletingProfile >= 0 ? ProfileOfRow(pDS->m_DeletingProfile) : nullptr)
        {
            pProfile->Clear();
            SetEditingMode(EDIT_SELECT);
            // Rebuilt after the clearing, so that rows, ranks and the first free profile reflect
            // the deletion.
            SetUpListOfProfiles();
            GetSaveData()->SaveProgress(true);
        }
    }
    // Reached for every answer: the mode returns to selection and the history steps back.
    SetEditingMode(EDIT_SELECT);
    tMLHistory::Prev(true, 1, false);
}

// ---- the screen ----

long tScreenProfile::InitialisePreLoad()
{
    // Created once, which also binds the row functions through the constructor; later calls keep
    // the store and its values.
    if (m_pProfileScreenDS == nullptr)
    {
        m_pProfileScreenDS = new tScreenProfileSelectDS(DS_NAME);
        tDS& ds = *m_pProfileScreenDS;
        ds.SetString(tDS::VAR_NAME, ScreenUtil_MainText("Name"));
        ds.SetString(tDS::VAR_SCREENTITLE, ScreenUtil_MainText("Title"));
        ds.SetString(tDS::VAR_POSITIONSTRING, "-");
        ds.SetString(tDS::VAR_MESSAGE, "");
        ds.SetString(tDS::VAR_EDITMESSAGE, "");
        for (int32_t id : {tDS::VAR_CURRENT, tDS::VAR_DISABLED, tDS::VAR_TYPE, tDS::VAR_EDITINGMODE,
                           tDS::VAR_DELETEDISABLED, tDS::VAR_SCORE, tDS::VAR_PERCENT, tDS::VAR_HISCOREFILTER,
                           tDS::VAR_KEYBOARDOPEN})
            ds.SetInteger(id, 0);
    }
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/Main/profile/changeeditmode", ChangeEditModeFn))
        pFn->DecRef();
    return 1;
}

long tScreenProfile::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, ProfileScreenEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ProfileScreenUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ProfileScreenLeave);
    return 1;
}

// Every static that SetUpListOfProfiles reads is set before it runs: the type picks the profiles,
// the filter drops the new-profile row, Backing picks the scores to sort by, and the avoid list
// disables rows. Going to the screen comes last, when the store is complete.
void tScreenProfile::Open(tSaveSystem::tProfileType Type, long Existing, const long* pAvoid, void (*SelectedFn)(long),
                          bool Backing, bool HighScoreFilter)
{
#if ZQ_LATER
    // The high-score tables (opened without a selection) share the song selection's store for their song list.
    if (SelectedFn == nullptr)
        if (tScreenSelectSong::tScreenSelectSongDS* pSongDS = tScreenSelectSong::GetDataStore())
            pSongDS->SetInteger(tScreenSelectSong::tScreenSelectSongDS::VAR_MODE, HighScoreFilter ? 1 : 0);
#endif
    tDS* pDS = m_pProfileScreenDS;
    if (pDS == nullptr)
        return;
    pDS->SetInteger(tDS::VAR_HISCORETABLE, SelectedFn == nullptr ? 1 : 0);
    m_HiScoreFilter = HighScoreFilter;
    pDS->SetInteger(tDS::VAR_HISCOREFILTER, HighScoreFilter ? 1 : 0);
    m_Backing = Backing;
    m_ProfileType = Type;
    pDS->SetInteger(tDS::VAR_TYPE, Type);
    // The -1 clears the old message without touching the rows, which still belong to the previous
    // opening.
    UpdateFilterMessage(-1);
    const char* pTitle = HighScoreFilter ? (Backing ? "HiScoresBacking" : "HISCORES")
                                         : (Type == tSaveSystem::PROFILE_GROUP ? "Pick_your_group" : "Pick_your_profile");
    pDS->SetString(tDS::VAR_SCREENTITLE, ScreenUtil_MainText(pTitle));
    // A non-null pAvoid must point to NUM_AVOID entries, with -1 for the unused ones; null avoids
    // nothing.
    for (long i = 0; i < NUM_AVOID; ++i)
        m_Avoid[i] = pAvoid != nullptr ? pAvoid[i] : -1;
    SetUpListOfProfiles();
    m_pProfileSelectedFn = SelectedFn;
    m_CurrentProfile = Existing;
    SetEditingMode(EDIT_SELECT);
    tMenuLib::Get().GoTo(SCREEN_NAME, 0, false);
}

void tScreenProfile::SetEditingMode(long Mode)
{
    if (m_pProfileScreenDS == nullptr)
        return;
    // Mode and message are set together, so that the prompt fits what choosing a row will do;
    // selection has no prompt.
    m_pProfileScreenDS->SetInteger(tDS::VAR_EDITINGMODE, static_cast<int32_t>(Mode));
    m_pProfileScreenDS->SetString(tDS::VAR_EDITMESSAGE, Mode == EDIT_RENAME   ? ScreenUtil_MainText("Edit_message_1")
                                                        : Mode == EDIT_DELETE ? ScreenUtil_MainText("Edit_message_2")
                                                                              : "");
}

void tScreenProfile::UpdateFilterMessage(long Row)
{
    if (m_pProfileScreenDS == nullptr)
        return;
    // Callers pass -1 for no row, which leaves the message empty, as does a row without an active
    // profile.
    const tProfile* pProfile = Row >= 0 && Row < m_pProfileScreenDS->m_NumProfiles ? ProfileOfRow(Row) : nullptr;
    m_pFilterMessage = "";
    if (pProfile != nullptr && pProfile->IsActive())
    {
        // The current profile is the one given to Open as Existing; its row offers to remove the
        // filter, the others to add it.
        const bool current = m_pProfileScreenDS->m_ProfileIndex[Row] == m_CurrentProfile;
        const char* pKey = current ? "HiScore_RemoveFilter$0" : "HiScore_AddFilter$0";
        const tZQText* pTable = tMain::Get().GetMainText();
        // Without a text table the key itself is shown.
        const char* pText = pTable != nullptr ? pTable->MessageToString(pKey, pProfile->GetName()) : pKey;
        // Text longer than 127 bytes is cut to fit the buffer with its terminator.
        std::snprintf(m_acFilterMessage, sizeof m_acFilterMessage, "%s", pText != nullptr ? pText : "");
        m_pFilterMessage = m_acFilterMessage;
    }
    m_pProfileScreenDS->SetString(tDS::VAR_MESSAGE, m_pFilterMessage);
    Relayout();
}

tProfile* tScreenProfile::ProfileOfRow(long Row)
{
    // This guards the array, not the list: a row at or past m_NumProfiles can still yield a
    // profile from an earlier list, so callers check the row count themselves.
    if (m_pProfileScreenDS == nullptr || Row < 0 || Row >= tSaveSystem::NUM_PROFILES)
        return nullptr;
    return GetSaveData()->GetProfile(m_ProfileType, m_pProfileScreenDS->m_ProfileIndex[Row]);
}

bool tScreenProfile::IsNewProfileRow(long Row)
{
    const tProfile* pProfile = ProfileOfRow(Row);
    // A missing profile counts as new as well, so callers may use the profile of any other row
    // without finding it null or inactive.
    return pProfile == nullptr || !pProfile->IsActive();
}

// Builds the rows in index order, then sorts, marks and arranges them. With profiles 0, 2 and 5
// active, m_ProfileIndex starts as 0, 2, 5, followed by 1, the first free profile, as the
// new-profile row. It has to run again after a change to a profile's name or active state, since
// the order and the free profile depend on them.
void tScreenProfile::SetUpListOfProfiles()
{
    tDS* pDS = m_pProfileScreenDS;
    if (pDS == nullptr)
        return;
    long rows = 0;
    bool freeFound = false;
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
    {
        const tProfile* pProfile = GetSaveData()->GetProfile(m_ProfileType, i);
        if (pProfile != nullptr && pProfile->IsActive())
            pDS->m_ProfileIndex[rows++] = i;
        else if (!freeFound)
        {
            m_sLastProfileIndex = i;
            freeFound = true;
        }
    }
    // Fewer rows than profiles means that the loop found an inactive one, so m_sLastProfileIndex
    // is fresh and the write stays inside the array. With every profile active there is no row to
    // add another.
    if (rows < tSaveSystem::NUM_PROFILES && !m_HiScoreFilter)
        pDS->m_ProfileIndex[rows++] = m_sLastProfileIndex;
    // Set before the steps below, which take their number of rows from it.
    pDS->m_NumProfiles = rows;
    // The count includes the new-profile row when there is one.
    const long editDisabled = rows < MIN_ROWS_TO_EDIT ? 1 : 0;
    pDS->SetInteger(tDS::VAR_DELETEDISABLED, static_cast<int32_t>(editDisabled));
    pDS->SetInteger(tDS::VAR_RENAMEDISABLED, static_cast<int32_t>(editDisabled));
    // Sorting moves only the indexes and then writes the ranks, so the disabled flags are worked
    // out afterwards, for the final owner of each row. Interleaving comes last because it moves
    // all three arrays together.
    SortProfiles();
    for (long row = 0; row < rows; ++row)
    {
        pDS->m_Dissabled[row] = false;
        for (long avoided : m_Avoid)
            if (avoided >= 0 && avoided == pDS->m_ProfileIndex[row])
                pDS->m_Dissabled[row] = true;
    }
    InterleaveProfiles(NUM_COLUMNS);
}

long tScreenProfile::ScoreOf(long ProfileIndex)
{
    const tSong* pSong = tMain::Get().GetSong();
    const tProfile* pProfile = GetSaveData()->GetProfile(m_ProfileType, ProfileIndex);
    // SetIndex chooses between the co-op and the normal score in the same way, so the order of the
    // rows agrees with the scores they show.
    if (pSong == nullptr || pProfile == nullptr)
        return -1;
    const long difficulty = tMain::Get().GetDifficulty();
    return IsGroupCoop() ? pProfile->GetCoopScore(pSong->GetID(), difficulty)
                         : pProfile->GetScore(pSong->GetID(), m_Backing, difficulty);
}

long tScreenProfile::PercentOf(long ProfileIndex)
{
    const tSong* pSong = tMain::Get().GetSong();
    const tProfile* pProfile = GetSaveData()->GetProfile(m_ProfileType, ProfileIndex);
    if (pSong == nullptr || pProfile == nullptr)
        return -1;
    const long difficulty = tMain::Get().GetDifficulty();
    // Unlike SetIndex, this gives groups their percentage too.
    return IsGroupCoop() ? pProfile->GetCoopPercent(pSong->GetID(), difficulty)
                         : pProfile->GetPercent(pSong->GetID(), m_Backing, difficulty);
}

// The elements are profile indexes, not rows. qsort passes no context, so the type and the backing
// choice come from the statics, which have to be set before sorting.
int tScreenProfile::CompareProfiles(const void* p1, const void* p2)
{
    const long a = *static_cast<const long*>(p1);
    const long b = *static_cast<const long*>(p2);
    if (tMain::Get().GetSong() != nullptr)
    {
        const long scoreA = ScoreOf(a), scoreB = ScoreOf(b);
        // The higher score goes first: 5000 against 3000 returns -1. Equal scores fall through to
        // the names.
        if (scoreA != scoreB)
            return scoreA > scoreB ? -1 : 1;
    }
    const tProfile* pA = GetSaveData()->GetProfile(m_ProfileType, a);
    const tProfile* pB = GetSaveData()->GetProfile(m_ProfileType, b);
    // Case is ignored, so "anna" and "Anna" compare equal, and qsort promises no order between
    // equal entries.
    return strcasecmp(pA != nullptr ? pA->GetName() : "", pB != nullptr ? pB->GetName() : "");
}

void tScreenProfile::SortProfiles()
{
    tDS* pDS = m_pProfileScreenDS;
    if (pDS == nullptr || pDS->m_NumProfiles <= 0)
        return;
    long sorted = pDS->m_NumProfiles;
    // The new-profile row stays last, unsorted and unranked.
    if (IsNewProfileRow(sorted - 1))
    {
        --sorted;
        pDS->m_ProfileRank[sorted] = -1;
    }
    // The sort covers only the rows before the new-profile row, whose place at the end
    // InterleaveProfiles also relies on.
    std::qsort(pDS->m_ProfileIndex, static_cast<size_t>(sorted), sizeof(long), CompareProfiles);
    const bool hasSong = tMain::Get().GetSong() != nullptr;
    long rank = 0, previousScore = 0;
    for (long row = 0; row < sorted; ++row)
    {
        // Without a song the rows are in name order and a rank would mean nothing.
        if (!hasSong)
        {
            pDS->m_ProfileRank[row] = -1;
            continue;
        }
        const long score = ScoreOf(pDS->m_ProfileIndex[row]);
        // Ties share a rank (1, 1, 3); a row without a score shows none but still counts.
        if (row == 0 || score != previousScore)
            rank = row + 1;
        // Scores of 900, 900, 400 and 0 give the ranks 1, 1, 3 and none.
        pDS->m_ProfileRank[row] = score != 0 ? rank : -1;
        previousScore = score;
    }
}

void tScreenProfile::InterleaveProfiles(long Columns)
{
    tDS* pDS = m_pProfileScreenDS;
    if (pDS == nullptr || Columns <= 0 || pDS->m_NumProfiles <= 0)
        return;
    long n = pDS->m_NumProfiles;
    // The new-profile row is left out, so it keeps its place at the end of the table.
    if (IsNewProfileRow(n - 1))
        --n;
    // Rounded up, so that a partly filled last row counts: 5 entries in 2 columns need 3 rows.
    const long rows = (n + Columns - 1) / Columns;
    // Entries are read out of order, so they are gathered here first; writing in place would
    // overwrite ones still to be read.
    long index[tSaveSystem::NUM_PROFILES], rank[tSaveSystem::NUM_PROFILES];
    bool disabled[tSaveSystem::NUM_PROFILES];
    long filled = 0;
    // Position c + r x Columns of the table, filled row by row, takes sorted entry r + c x Rows: the table reads down
    // its first column first.
    for (long position = 0; position < n; ++position)
    {
        const long c = position % Columns, r = position / Columns;
        // With 5 entries in 2 columns, positions 0 to 4 take the entries 0, 3, 1, 4, 2, so the
        // first column reads 0, 1, 2 and the second 3, 4.
        const long from = r + c * rows;
        // Some shapes have gaps: with 4 entries in 3 columns, position 2 would take entry 4, which
        // does not exist. It is skipped and the next entry moves up, which is why the output has
        // its own counter.
        if (from >= n)
            continue;
        index[filled] = pDS->m_ProfileIndex[from];
        rank[filled] = pDS->m_ProfileRank[from];
        disabled[filled] = pDS->m_Dissabled[from];
        ++filled;
    }
    for (long i = 0; i < filled; ++i)
    {
        pDS->m_ProfileIndex[i] = index[i];
        pDS->m_ProfileRank[i] = rank[i];
        pDS->m_Dissabled[i] = disabled[i];
    }
}

void tScreenProfile::EditProfile(long Row, long User)
{
    tKeyboardManager& keyboard = tKeyboardManager::Get();
    // If the keyboard cannot be used yet, nothing is changed and no edit is left pending.
    if (m_pProfileScreenDS == nullptr || keyboard.BusyLoadingFiles() || keyboard.GetOnScreenKeyboard() == nullptr)
        return;
    const tProfile* pProfile = ProfileOfRow(Row);
    keyboard.SetMaxVisibleChars(kNameVisibleChars);
    keyboard.SetMaxBufferSize(kNameBufferSize);
    keyboard.SetMaxWidthName("WWWWW");
    keyboard.SetUserIndex(User);
    // Renaming starts from the present name; a new profile starts with no text.
    keyboard.InitKeyboard(pProfile != nullptr && pProfile->IsActive() ? pProfile->GetName() : nullptr);
    // A row of 0 or more marks the edit as pending: ProfileScreenUpdate waits for the keyboard to
    // close and then stores the name under this row.
    m_pProfileScreenDS->m_EditingProfile = Row;
    m_pProfileScreenDS->SetInteger(tDS::VAR_KEYBOARDOPEN, 1);
    Relayout();
}

void tScreenProfile::ChangeEditModeFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    // The mode is read from the store and set to the same value, which has the effect of bringing
    // the edit message into line with it.
    if (Action == ACTION_MAINACTION && m_pProfileScreenDS != nullptr)
        SetEditingMode(m_pProfileScreenDS->GetInteger(tDS::VAR_EDITINGMODE));
}

void* tScreenProfile::ProfileScreenEnter(tMLScreen*, long, void*, void*)
{
    if (m_pProfileScreenDS != nullptr)
    {
        m_pProfileScreenDS->m_bDeleteProfile = false;
        // Here -1 means that nothing is pending, so a closed keyboard is not taken for a finished
        // name.
        m_pProfileScreenDS->m_EditingProfile = -1;
        m_pProfileScreenDS->m_DeletingProfile = -1;
        m_pProfileScreenDS->SetInteger(tDS::VAR_KEYBOARDOPEN, 0);
    }
    ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    return nullptr;
}

void* tScreenProfile::ProfileScreenUpdate(tMLScreen*, long, void*, void*)
{
    tDS* pDS = m_pProfileScreenDS;
    if (pDS == nullptr)
        return nullptr;
    tKeyboardManager& keyboard = tKeyboardManager::Get();
    // Handled before the test for a closed keyboard: dropping the pending row here keeps the
    // cancelled text from being stored below.
    if (keyboard.InputCancelled())
    {
        pDS->m_EditingProfile = -1;
        pDS->SetInteger(tDS::VAR_KEYBOARDOPEN, 0);
        Relayout();
        keyboard.SetInputCancelled(false);
    }
    if (keyboard.IsClosed() && pDS->m_EditingProfile >= 0)
    {
        bool shorted = false;
        const char* pName = keyboard.GetInputText(&shorted);
        if (pName == nullptr || pName[0] == 0)
            return nullptr;
        // The profile is taken before the list is built again, which may move its row.
        tProfile* pProfile = ProfileOfRow(pDS->m_EditingProfile);
        ZQASSERT(pProfile != nullptr, "pProfile");
        if (pProfile != nullptr)
        {
            // The profile is made active and named before the rebuild, which would otherwise still
            // count a new one as free and sort a renamed one under its old name.
            pProfile->SetActive(true);
            pProfile->SetName(pName);
            SetUpListOfProfiles();
        }
        keyboard.ClearInputTextBuffer();
        // Ends the edit, so the closed keyboard does not store the name again on the next frame.
        pDS->m_EditingProfile = -1;
        pDS->SetInteger(tDS::VAR_KEYBOARDOPEN, 0);
        Relayout();
        GetSaveData()->SaveProgress(true);
    }
    tMenuLib& lib = tMenuLib::Get();
    const unsigned long released = lib.GetReleasedButtons(0);
    // Back leaves the rename or delete mode first; in plain selection it is not handled here. The
    // keyboard must be closed, so that a Back meant for it does not end the mode too.
    if ((released & tZQInput::ACTION_BACK) != 0 && keyboard.IsClosed() &&
        pDS->GetInteger(tDS::VAR_EDITINGMODE) != EDIT_SELECT)
    {
        // Back is removed from both the held and the released buttons, so that code reading them
        // afterwards does not act on the same press.
        lib.SetButtons(0, lib.GetButtons(0) & ~static_cast<unsigned long>(tZQInput::ACTION_BACK));
        lib.SetReleasedButtons(0, released & ~static_cast<unsigned long>(tZQInput::ACTION_BACK));
        SetEditingMode(EDIT_SELECT);
        Relayout();
    }
    return nullptr;
}

void* tScreenProfile::ProfileScreenLeave(tMLScreen*, long, void*, void*)
{
    return reinterpret_cast<void*>(-1);
}
