/*
 * Runs a group's career from round to round: it picks the song, judges the result in stars, and
 * leads through the result pages, the newspapers and the saving of progress. Start takes the
 * group's profile and may ask whether to go on or begin again; SetUpRound then prepares the round
 * held in m_Round. After the singing, ShowEndRoundScreen turns crosses and bar position into stars
 * or a failure, and ShowSuccess adds the score and stores it. NextRoundFn decides what follows
 * from m_Failed and the data store's VAR_WHICHPAPER, so both must be set before a result page
 * opens. Co-op groups share the pages but choose their own song and keep no round progress.
 */
#include "Code/Screens/ScreenGroup.h"

#include "Code/Achievements/Trophies.h"
#include "Code/Cheat/Cheat.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Sing/Verses.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <string>
#include <strings.h>

tMLDS* tScreenGroup::m_pGroupDS = nullptr;
// Index of the group's profile in the save data; -1 until Start is called.
long tScreenGroup::m_GroupIndex = -1;
// Null when the slot is empty or inactive. The rounds can still be played then, under the name
// "Debug No Group", and nothing is stored.
tProfile* tScreenGroup::m_pGroupProfile = nullptr;
// Counted from 0, while the texts and the songs' group numbers count from 1, hence the many
// m_Round + 1. The profile's progress holds the same index, of the round to be sung next.
long tScreenGroup::m_Round = 0;
// Sum over the rounds passed so far. A failed round adds nothing, and SetUpRound clears the sum at
// round 0.
long tScreenGroup::m_Score = 0;
long tScreenGroup::m_Percent = 0;
// Set when a round was not passed; NextRoundFn then leads back to the checkpoint instead of on to
// the next round.
bool tScreenGroup::m_Failed = false;
// Time at which the result page opened, from which EndRoundPostReadInput measures its delays.
unsigned long tScreenGroup::m_OpenTime = 0;
long tScreenGroup::m_Stars = 0;
char tScreenGroup::m_RoundText[ROUND_TEXT_SIZE] = "";
char tScreenGroup::m_Message[MESSAGE_SIZE] = "";
char tScreenGroup::m_StrapLine[MESSAGE_SIZE] = "";
// The three answer functions hold a reference taken in InitialisePreLoad, because the questions
// are opened from code with these pointers.
tMLSelectFn* tScreenGroup::m_pGroupContinueQuestionAnsweredCallBackFn = nullptr;
tMLSelectFn* tScreenGroup::m_pGroupRestartQuestionAnsweredCallBackFn = nullptr;
tMLSelectFn* tScreenGroup::m_pGroupQuitQuestionAnsweredCallBackFn = nullptr;

namespace
{
using tSG = tScreenGroup;
using tVar = tZQVars::tVar;

// Headline is the one TYPE_STRING entry, and its text comes from buffers on the stack; the round,
// message and strap line texts are CONSTPSTRING and live in static buffers. Keep type and storage
// matched when adding a variable. The TYPE_INVALID row closes the list, which is passed without a
// count.
const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_INTEGER, "IsGroupBestScore", tSG::VAR_ISGROUPBESTSCORE, 0},
    {tVar::TYPE_INTEGER, "IsOverallBestScore", tSG::VAR_ISOVERALLBESTSCORE, 0},
    {tVar::TYPE_INTEGER, "Score", tSG::VAR_SCORE, 0},
    {tVar::TYPE_INTEGER, "Checkpoint", tSG::VAR_CHECKPOINT, 0},
    {tVar::TYPE_INTEGER, "RoundNumber", tSG::VAR_ROUNDNUMBER, 0},
    {tVar::TYPE_INTEGER, "DisplayNext", tSG::VAR_DISPLAYNEXT, 0},
    {tVar::TYPE_INTEGER, "NumStars", tSG::VAR_NUMSTARS, 0},
    {tVar::TYPE_INTEGER, "WhichPaper", tSG::VAR_WHICHPAPER, 0},
    {tVar::TYPE_CONSTPSTRING, "Name", tSG::VAR_NAME, 0},
    {tVar::TYPE_CONSTPSTRING, "Round", tSG::VAR_ROUND, 0},
    {tVar::TYPE_CONSTPSTRING, "Track", tSG::VAR_TRACK, 0},
    {tVar::TYPE_CONSTPSTRING, "Message", tSG::VAR_MESSAGE, 0},
    {tVar::TYPE_STRING, "Headline", tSG::VAR_HEADLINE, 0},
    {tVar::TYPE_CONSTPSTRING, "PaperName", tSG::VAR_PAPERNAME, 0},
    {tVar::TYPE_CONSTPSTRING, "StrapLine", tSG::VAR_STRAPLINE, 0},
    {tVar::TYPE_CONSTPSTRING, "Date", tSG::VAR_DATE, 0},
    {tVar::TYPE_CONSTPSTRING, "ReportBy", tSG::VAR_REPORTBY, 0},
    {tVar::TYPE_CONSTPSTRING, "Picture", tSG::VAR_PICTURE, 0},
    {tVar::TYPE_CONSTPSTRING, "TopLine1", tSG::VAR_TOPLINE1 + 0, 0},
    {tVar::TYPE_CONSTPSTRING, "TopLine2", tSG::VAR_TOPLINE1 + 1, 0},
    {tVar::TYPE_CONSTPSTRING, "TopLine3", tSG::VAR_TOPLINE1 + 2, 0},
    {tVar::TYPE_INTEGER, "ShowQuit", tSG::VAR_SHOWQUIT, 0},
    {tVar::TYPE_CONSTPSTRING, "Finish", tSG::VAR_FINISH, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

// The three top lines of a paper, by the paper's number modulo 10.
const long kTopLines[10][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 0, 3}, {1, 4, 6},
                               {2, 5, 7}, {8, 9, 0}, {1, 3, 6}, {2, 4, 7}, {5, 8, 9}};
// The judge bar's thresholds for a second and a third star.
constexpr float kOneStarMore = 0.5f;
// Both thresholds are compared with "greater than", so a bar at exactly 0.5 earns no extra star.
constexpr float kTwoStarsMore = 0.9f;
constexpr long kMinStars = 1;
constexpr long kMaxStars = 5;

tMain& Main()
{
    return tMain::Get();
}

// Co-op is told by the sub game mode, which SetUpRound therefore must not overwrite with the
// judged mode.
bool IsGroupCoop()
{
    return Main().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
}

void SetInt(int32_t ID, long Value)
{
    if (tMLDS* pDS = tScreenGroup::GetDataStore())
        pDS->SetInteger(ID, static_cast<int32_t>(Value));
}

// A key built from a pattern and numbers, and its text.
std::string Key(const char* pPattern, long A, long B = 0)
{
    char key[64];
    std::snprintf(key, sizeof key, pPattern, A, B);
    return key;
}
const char* KeyText(const char* pPattern, long A, long B = 0)
{
    return ScreenUtil_MainText(Key(pPattern, A, B).c_str());
}

void OpenQuestion(const char* pTitle, const char* pText, tMLSelectFn* pAnswer)
{
    tScreenYesNoDialog::Reset(ScreenUtil_MainText(pTitle), ScreenUtil_MainText(pText));
    tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
    tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
    tScreenYesNoDialog::Open(pAnswer);
}

// Only a select parameter of 1 means yes; a missing control or another value counts as no, the
// answer that starts nothing at once.
bool Yes(const tMLBaseControl* pControl)
{
    return pControl != nullptr && pControl->GetSelectFnParam() == 1;
}

// Goes back in the history to the named screen rather than opening it anew; nothing happens if it
// is not found.
void BackTo(const char* pScreen)
{
    if (tMLScreen* p = ScreenUtil_FindScreen(pScreen))
        tMLHistory::Prev(false, p, false);
}
} // namespace

// Starts from three stars, takes one off for each cross and adds up to two for the bar. One cross
// with the bar at 0.95 gives 2 + 1 + 1 = 4; four crosses with the bar at 0.2 give -1, raised to 1.
// Even a hopeless round thus has one star, so the result can be used in the headline keys.
long tScreenGroup::StarsFor(long NumCrosses, float BarPosition)
{
    long stars = 3 - NumCrosses;
    if (BarPosition > kOneStarMore)
        ++stars;
    if (BarPosition > kTwoStarsMore)
        ++stars;
    return stars < kMinStars ? kMinStars : (stars > kMaxStars ? kMaxStars : stars);
}

// Can be called again: the data store is made once, and functions already kept are not replaced.
long tScreenGroup::InitialisePreLoad()
{
    if (m_pGroupDS == nullptr)
    {
        m_pGroupDS = new tMLDS(DS_NAME, true);
        m_pGroupDS->CreateVarsFromList(kVars);
        // Set only here. SetUpRound rewrites the buffer in place without setting the variable
        // again, so m_RoundText must stay the same storage.
        m_pGroupDS->SetString(VAR_ROUND, m_RoundText);
        m_pGroupDS->SetInteger(VAR_SHOWQUIT, 1);
    }
    struct tFn
    {
        const char* pName;
        void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
        tMLSelectFn** ppKeep;
    };
    const tFn fns[] = {
        {"//menulib/main/group/ContinueQuestionAnsweredFn", ContinueQuestionAnsweredFn,
         &m_pGroupContinueQuestionAnsweredCallBackFn},
        {"//menulib/main/group/RestartQuestionAnsweredFn", RestartQuestionAnsweredFn,
         &m_pGroupRestartQuestionAnsweredCallBackFn},
        {"//menulib/main/group/QuitQuestionAnsweredFn", QuitQuestionAnsweredFn, &m_pGroupQuitQuestionAnsweredCallBackFn},
        {"//menulib/main/group/playround", PlayRoundFn, nullptr},
        {"//menulib/main/group/nextround", NextRoundFn, nullptr},
        {"//menulib/main/group/quit", QuitFn, nullptr},
        {"//menulib/main/group/askthenquit", AskThenQuitFn, nullptr},
    };
    // A bound function comes with a reference. It is handed to the static pointer if that is still
    // empty; otherwise it is dropped at once, as for the functions with no ppKeep and on a second
    // call.
    for (const tFn& f : fns)
    {
        tMLSelectFn* pFn = ScreenUtil_BindSelectFn(f.pName, f.fn);
        if (pFn == nullptr)
            continue;
        if (f.ppKeep != nullptr && *f.ppKeep == nullptr)
            *f.ppKeep = pFn;
        else
            pFn->DecRef();
    }
    return 1;
}

// Needs the screens to be loaded, since they are looked up by name; one that is not found is
// skipped.
long tScreenGroup::InitialisePostLoad()
{
    for (const char* pName : {UNLUCKY_SCREEN, NEWSPAPER_SCREEN, CONGRATULATIONS_SCREEN, WELL_DONE_SCREEN})
        if (tMLScreen* pScreen = ScreenUtil_FindScreen(pName))
        {
            pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, EndRoundPostReadInput);
            pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, CloseScreenRemoveFromHistory);
        }
    return 1;
}

// The running game's score is stored in the profile under a song ID of its own, apart from the
// group's best score. Without a song list the ID is -1, which code that writes scores tests for
// first.
long tScreenGroup::ProgressID()
{
    const tSongs* pSongs = Main().GetSongs();
    return pSongs != nullptr ? pSongs->GetGroupProgressID() : -1;
}

// The ID under which the best total of a whole career is kept, compared in SaveGroupBestScore and
// on the last round.
long tScreenGroup::HiScoreID()
{
    const tSongs* pSongs = Main().GetSongs();
    return pSongs != nullptr ? pSongs->GetGroupHiScoreSongID() : -1;
}

void tScreenGroup::HideQuitButton()
{
    SetInt(VAR_SHOWQUIT, 0);
}

void tScreenGroup::ShowQuitButton()
{
    SetInt(VAR_SHOWQUIT, 1);
}

// Stored progress leads to the continue question, and the answer callbacks carry on from there.
// Without progress, or in co-op, round 0 is shown at once.
void tScreenGroup::Start(long GroupIndex)
{
    m_GroupIndex = GroupIndex;
    m_pGroupProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_GROUP, GroupIndex);
    ZQASSERTL(m_pGroupProfile != nullptr, ASSERT_CONDITION, "m_pGroupProfile");
    ZQASSERTL(m_pGroupProfile == nullptr || m_pGroupProfile->IsActive(), ASSERT_CONDITION,
              "m_pGroupProfile->IsActive()");
    // An inactive profile is treated like a missing one, so the later code has only null to test
    // for.
    if (m_pGroupProfile != nullptr && !m_pGroupProfile->IsActive())
        m_pGroupProfile = nullptr;
    if (m_pGroupDS != nullptr)
        m_pGroupDS->SetString(VAR_NAME, m_pGroupProfile != nullptr ? m_pGroupProfile->GetName() : "Debug No Group");
    m_Failed = false;
    if (m_pGroupProfile != nullptr && m_pGroupProfile->GetProgress() != 0 && !IsGroupCoop())
    {
        OpenQuestion("question_group_continue_title", "question_group_continue",
                     m_pGroupContinueQuestionAnsweredCallBackFn);
        return;
    }
    m_Round = 0;
    ShowRoundScreen();
}

// Restores round, score and percent from the profile's checkpoint for the current difficulty. What
// was not stored is lost, and without a profile the game starts again at round 0.
void tScreenGroup::Resume()
{
    const long difficulty = Main().GetDifficulty();
    m_Round = m_pGroupProfile != nullptr ? m_pGroupProfile->GetProgress() : 0;
    // Progress out of range would index past the rounds, so it falls back to the first one.
    if (m_Round < 0 || m_Round >= NUM_ROUNDS)
        m_Round = 0;
    m_Score = m_pGroupProfile != nullptr ? m_pGroupProfile->GetScore(ProgressID(), false, difficulty) : 0;
    m_Percent = m_pGroupProfile != nullptr ? m_pGroupProfile->GetPercent(ProgressID(), false, difficulty) : 0;
}

void tScreenGroup::ShowRoundScreen()
{
    SetUpRound();
    tScreenControllerAssign::Open(false);
}

// Prepares everything the round's screens show from m_Round, which the caller must have set.
// Start, both question callbacks and NextRoundFn come through here.
void tScreenGroup::SetUpRound()
{
    SetInt(VAR_WHICHPAPER, PAPER_FIRST);
    m_Failed = false;
    SetInt(VAR_ROUNDNUMBER, m_Round + 1);
    const tZQText* pTable = Main().GetMainText();
    const char* pRound = pTable != nullptr ? pTable->MessageToString("Round%0", m_Round + 1) : "Round%0";
    std::snprintf(m_RoundText, sizeof m_RoundText, "%s", pRound != nullptr ? pRound : "");
    // A career starting at round 0 must not inherit an earlier total, neither in memory nor in the
    // checkpoint. This is also what clears the score after a restart, where the callback resets
    // only the progress.
    if (m_Round == 0)
    {
        if (m_pGroupProfile != nullptr && ProgressID() >= 0)
            m_pGroupProfile->SetScoreAndPercent(ProgressID(), false, Main().GetDifficulty(), 0, 0);
        m_Score = 0;
        m_Percent = 0;
    }
    // Must precede the newspaper part below, which shows the cover of the current song. In co-op
    // the song already chosen stays.
    if (!IsGroupCoop())
        SetSong();
    const char* pName = m_pGroupProfile != nullptr ? m_pGroupProfile->GetName() : "Debug No Group";
    if (m_pGroupDS != nullptr)
        m_pGroupDS->SetString(VAR_NAME, pName);
    // After the talent show the round opens with a newspaper about the round before. The key takes
    // m_Round without the + 1 because that is the previous round's number counted from 1, and the
    // paper number equals the one NextRoundFn computes for that round's second paper.
    if (m_Round >= NUM_TALENT_SHOW_ROUNDS)
    {
        char headline[MESSAGE_SIZE];
        SetFormatted(VAR_HEADLINE, headline, sizeof headline,
                     m_Round == NUM_TALENT_SHOW_ROUNDS ? "rnd6_newspaper_headline"
                                                       : Key("rnd%ld_second_newspaper_5star", m_Round).c_str(),
                     pName);
        SetupPaper((m_Round - NUM_TALENT_SHOW_ROUNDS) * 2);
        if (m_pGroupDS != nullptr && Main().GetSong() != nullptr)
            m_pGroupDS->SetString(VAR_PICTURE, Main().GetSong()->GetCover());
    }
    if (!IsGroupCoop())
        Main().SetSubGameMode(tMain::SUBGAMEMODE_JUDGED);
}

// Takes the first playable single song whose group number is m_Round + 1, so round index 2 takes
// number 3. If no song has that number, the last playable one found is used; if none is playable,
// the current song stays.
void tScreenGroup::SetSong()
{
    tSongs* pSongs = Main().GetSongs();
    if (pSongs == nullptr)
        return;
    tSong* pChosen = nullptr;
    for (long i = 0; i < pSongs->GetNumSongs(); ++i)
    {
        tSong* pSong = pSongs->GetSong(i);
        // A song without verses cannot be sung, so it is not accepted even as a fallback.
        if (pSong == nullptr || pSong->GetType() != tSong::SONGTYPE_SINGLE || pSong->GetVerses() == nullptr ||
            pSong->GetVerses()->GetNumVerses() <= 0)
            continue;
        pChosen = pSong;
        if (pSong->GetGroupNumber() - 1 == m_Round)
            break;
    }
    if (pChosen == nullptr)
        return;
    Main().SetSong(pChosen);
    Main().SetUseShortVersion(false);
    if (m_pGroupDS != nullptr)
        m_pGroupDS->SetString(VAR_TRACK, pChosen->GetTitle());
}

// The text of a key formatted with the group's name ("$0"), cut to the buffer, into the variable.
void tScreenGroup::SetFormatted(int32_t ID, char* pBuffer, long Size, const char* pKey, const char* pName)
{
    const tZQText* pTable = Main().GetMainText();
    // Without a text table the key itself is shown.
    const char* pText = pTable != nullptr ? pTable->MessageToString(pKey, pName != nullptr ? pName : "") : pKey;
    std::snprintf(pBuffer, static_cast<size_t>(Size), "%s", pText != nullptr ? pText : "");
    if (m_pGroupDS != nullptr)
        m_pGroupDS->SetString(ID, pBuffer);
}

void tScreenGroup::SetupPaper(long Paper)
{
    const char* pName = m_pGroupProfile != nullptr ? m_pGroupProfile->GetName() : "Debug No Group";
    SetFormatted(VAR_STRAPLINE, m_StrapLine, sizeof m_StrapLine, "Featuring:_$0", pName);
    if (m_pGroupDS == nullptr)
        return;
    // Callers subtract round numbers, which can come out negative; a negative remainder would
    // index before the table.
    const long n = Paper < 0 ? -Paper : Paper;
    m_pGroupDS->SetString(VAR_REPORTBY, ScreenUtil_MainText(n % 2 == 1 ? "ReportBy_1" : "ReportBy_2"));
    for (long j = 0; j < 3; ++j)
        m_pGroupDS->SetString(VAR_TOPLINE1 + static_cast<int32_t>(j),
                              KeyText("intro_newspaper_topline%ld", kTopLines[n % 10][j] + 1));
    m_pGroupDS->SetString(VAR_PAPERNAME, KeyText("newspaper_title_%ld", n % 9 + 1));
}

// Entry point after the singing. Only the talent show rounds can fail through crosses; later
// rounds go to ShowSuccess whatever their crosses and are measured against the stars required.
void tScreenGroup::ShowEndRoundScreen(long NumCrosses, float BarPosition)
{
    if (NumCrosses == 0 && m_Round >= NUM_TALENT_SHOW_ROUNDS)
        tTrophies::Get().Unlock(tTrophies::ACH_PURE_TALENT);
    Main().SetDefaultBlurBackIn();
    // The trophy of a round passed without a cross stays gold; one cross makes it silver, more bronze.
    if (m_pGroupDS != nullptr)
        m_pGroupDS->SetString(VAR_FINISH, NumCrosses <= 0 ? "" : (NumCrosses == 1 ? "silver" : "bronze"));
    const long stars = StarsFor(NumCrosses, BarPosition);
    if (m_Round < NUM_TALENT_SHOW_ROUNDS && NumCrosses >= 3)
    {
        // PAPER_FAILED together with m_Failed makes NextRoundFn go straight to the replay, without
        // a second newspaper.
        SetInt(VAR_WHICHPAPER, PAPER_FAILED);
        tMenuLib::Get().GoTo(UNLUCKY_SCREEN, 0, false);
        m_Failed = true;
    }
    else
        ShowSuccess(stars);
    m_OpenTime = ZQSys_GetTime();
}

// Despite the name it also handles too few stars: then m_Failed is set and score, progress and
// save data are left alone, but a result page still opens.
void tScreenGroup::ShowSuccess(long NumStars)
{
    m_Stars = NumStars;
    // Clamped only to index STARS_REQUIRED; the rest of the method uses m_Round itself.
    const long round = m_Round < 0 ? 0 : (m_Round >= NUM_ROUNDS ? NUM_ROUNDS - 1 : m_Round);
    const bool passed = NumStars >= STARS_REQUIRED[round];
    const long difficulty = Main().GetDifficulty();
    if (passed)
    {
        if (m_Round >= NUM_TALENT_SHOW_ROUNDS - 1)
            tTrophies::Get().Unlock(tTrophies::ACH_ROAD_TO_FAME);
        const tSingServices& services = tSingServices::Get();
        // Only slots with an active singer count, so a score left in an unused slot is not added.
        for (long slot = 0; slot < tScreenHUD::NUM_SLOTS; ++slot)
            if (services.IsActive(slot))
                m_Score += static_cast<long>(tScreenHUD::m_fScore[slot]);
        m_Percent = 0;
        SetInt(VAR_CHECKPOINT, 0);
        SetInt(VAR_DISPLAYNEXT, 1);
        if (IsLastRound())
        {
            tTrophies::Get().Unlock(tTrophies::ACH_SUPERSTARS);
            long groupBest = 0;
            if (m_pGroupProfile != nullptr)
            {
                // The career is complete, so the checkpoint is emptied and the next Start begins
                // at round 0 without a question.
                m_pGroupProfile->SetProgress(0);
                if (ProgressID() >= 0)
                    m_pGroupProfile->SetScoreAndPercent(ProgressID(), false, difficulty, 0, 0);
                groupBest = m_pGroupProfile->GetScore(HiScoreID(), false, difficulty);
            }
            long overallBest = 0;
            // The best of all active groups at this difficulty. Both bests must be read before
            // SaveGroupBestScore stores the new total, or it would be compared with itself and
            // never be a record. With a best of 5000, a total of 5000 is no record, 5001 is.
            for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
            {
                const tProfile* pGroup = GetSaveData()->GetProfile(tSaveSystem::PROFILE_GROUP, i);
                if (pGroup != nullptr && pGroup->IsActive())
                {
                    const long best = pGroup->GetScore(HiScoreID(), false, difficulty);
                    overallBest = best > overallBest ? best : overallBest;
                }
            }
            SetInt(VAR_ISGROUPBESTSCORE, m_Score > groupBest ? 1 : 0);
            SetInt(VAR_ISOVERALLBESTSCORE, m_Score > overallBest ? 1 : 0);
            SetInt(VAR_SCORE, m_Score);
            SaveGroupBestScore();
        }
        else
        {
            // The best total is stored after each passed round, so it survives a career that is
            // never finished.
            SaveGroupBestScore();
            if (!IsGroupCoop() && m_pGroupProfile != nullptr)
            {
                // The checkpoint is the next round with the total so far: passing round index 2
                // stores 3, and Resume starts there.
                m_pGroupProfile->SetProgress(m_Round + 1);
                if (ProgressID() >= 0)
                    m_pGroupProfile->SetScoreAndPercent(ProgressID(), false, difficulty, m_Score, m_Percent);
            }
        }
        GetSaveData()->SaveProgress(true);
        m_Failed = false;
    }
    else
        m_Failed = true;

    // Early talent show rounds end on a plain message page; from the last talent show round on,
    // the result is a newspaper.
    if (m_Round < NUM_TALENT_SHOW_ROUNDS - 1)
    {
        const char* pText = KeyText("Well_Done_Tallent_%ld", m_Round + 1);
        std::snprintf(m_Message, sizeof m_Message, "%s", pText != nullptr ? pText : "");
        if (m_pGroupDS != nullptr)
            m_pGroupDS->SetString(VAR_MESSAGE, m_Message);
        tMenuLib::Get().GoTo(WELL_DONE_SCREEN, 0, false);
    }
    else
    {
        // A round's first paper has an odd number and its second, from NextRoundFn, the even
        // number just below. Two rounds after the last talent show round these are 5 and 4, so the
        // two pages differ in reporter, title and top lines.
        SetupPaper((m_Round - (NUM_TALENT_SHOW_ROUNDS - 1)) * 2 + 1);
        char headline[MESSAGE_SIZE];
        // The string built by Key lives until the end of this call, so its c_str() may be passed
        // on but not kept.
        SetFormatted(VAR_HEADLINE, headline, sizeof headline,
                     m_Round == NUM_TALENT_SHOW_ROUNDS - 1
                         ? "rnd5sign"
                         : Key("rnd%ld_first_newspaper_%ldstar", m_Round + 1, m_Stars).c_str(),
                     m_pGroupProfile != nullptr ? m_pGroupProfile->GetName() : "Debug No Group");
        SetInt(VAR_NUMSTARS, m_Stars);
        // Marks the page as the round's first paper, from which NextRoundFn takes its next step.
        SetInt(VAR_WHICHPAPER, PAPER_FIRST);
        ScreenUtil_PlaySound("newspaper");
        tMenuLib::Get().GoTo(NEWSPAPER_SCREEN, 0, false);
    }
    m_OpenTime = ZQSys_GetTime();
}

// Stores the total only if it beats the stored one; a tie changes nothing. Co-op keeps a best for
// each song, the career a single one under HiScoreID.
void tScreenGroup::SaveGroupBestScore()
{
    if (m_pGroupProfile == nullptr)
        return;
    const long difficulty = Main().GetDifficulty();
    if (IsGroupCoop())
    {
        const tSong* pSong = Main().GetSong();
        const long id = pSong != nullptr ? pSong->GetID() : -1;
        if (id < 0 || m_Score <= m_pGroupProfile->GetCoopScore(id, difficulty))
            return;
        long running = 0, players = 0;
        const tSingServices& services = tSingServices::Get();
        // Adds each slot's rating as a percentage of its maximum, then divides by the active
        // singers. Ratings of 300 and 200 out of 400 give 75 + 50 = 125, and 125 / 2 is cut to 62.
        // Slots with a maximum of 0 are skipped to avoid dividing by zero.
        for (long slot = 0; slot < tScreenHUD::NUM_SLOTS; ++slot)
        {
            players += services.IsActive(slot) ? 1 : 0;
            const long max = tScreenHUD::m_MaxRating[slot];
            if (max > 0)
                running = static_cast<long>(static_cast<float>(running) +
                                            static_cast<float>(tScreenHUD::GetRating(slot)) * 100.0f /
                                                static_cast<float>(max));
        }
        // The percentage belongs to the score being stored; with no active singer it is 0.
        m_pGroupProfile->SetCoopScoreAndPercent(id, difficulty, m_Score, players > 0 ? running / players : 0);
        return;
    }
    const long id = HiScoreID();
    if (id >= 0 && m_Score > m_pGroupProfile->GetScore(id, false, difficulty))
        m_pGroupProfile->SetScoreAndPercent(id, false, difficulty, m_Score, m_Percent / 10);
}

void tScreenGroup::PlayRoundFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    // Starts the round's chain of pages afresh, so that NextRoundFn finds the first paper after
    // the singing.
    SetInt(VAR_WHICHPAPER, PAPER_FIRST);
    tScreenControllerAssign::Open(true);
}

void tScreenGroup::BackToMainMenu()
{
    BackTo("//MenuLib/Main/mainmenu");
}

// Steps through the result pages. A first paper after a passed round that is not the last leads to
// the next round; after a failure or the last round it leads to a second newspaper. From any other
// paper a failure leads to the replay, and a completed career to the main menu with the group's
// profile on top.
void tScreenGroup::NextRoundFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || m_pGroupDS == nullptr)
        return;
    // A party game has no career to continue, so this comes before the tests on round and paper.
    if (Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PARTY)
    {
        SetInt(VAR_SHOWQUIT, 1);
        tMenuLib::SetAllowNextPrevButtons(true);
        BackToMainMenu();
        return;
    }
    if (IsGroupCoop())
    {
        BackTo("//MenuLib/Main/selectsong");
        return;
    }
    // The quit button is hidden only once the last round has been passed.
    SetInt(VAR_SHOWQUIT, IsLastRound() && !m_Failed ? 0 : 1);
    const long paper = m_pGroupDS->GetInteger(VAR_WHICHPAPER);
    if (paper == PAPER_FIRST && !IsLastRound() && !m_Failed)
    {
        // SetUpRound reads m_Round, so the step to the next round has to come first, and the
        // loading screen follows when the song is set.
        ++m_Round;
        SetUpRound();
        tScreenLoadingInGame::Open();
    }
    else if (paper == PAPER_FIRST)
    {
        ScreenUtil_PlaySound("group_mode_complete");
        SetupPaper((m_Round - (NUM_TALENT_SHOW_ROUNDS - 1)) * 2);
        char headline[MESSAGE_SIZE];
        SetFormatted(VAR_HEADLINE, headline, sizeof headline,
                     Key("rnd%ld_second_newspaper_%ldstar", m_Round + 1, m_Stars).c_str(),
                     m_pGroupProfile != nullptr ? m_pGroupProfile->GetName() : "Debug No Group");
        // No longer PAPER_FIRST, so the next press takes one of the two branches below instead of
        // opening this page again.
        SetInt(VAR_WHICHPAPER, m_Failed ? PAPER_FAILED : PAPER_FINAL);
        ScreenUtil_PlaySound("newspaper");
        tMenuLib::Get().GoTo(NEWSPAPER_SCREEN, 0, false);
    }
    else if (m_Failed)
    {
        // Sung again from the last checkpoint.
        Resume();
        m_Failed = false;
        // Must follow Resume, which may have changed m_Round, so that song and texts belong to the
        // checkpoint's round.
        SetUpRound();
        tScreenLoadingInGame::Open();
    }
    else
    {
        // The history goes back first, so that the profile page opened below lies over the main
        // menu and not over the result pages.
        BackToMainMenu();
        tSongs* pSongs = Main().GetSongs();
        // Index 0 is a valid song; only a negative index means there is no entry for the group's
        // best score.
        if (pSongs != nullptr && pSongs->GetGroupHiScoreSongIndex() >= 0)
            Main().SetSong(pSongs->GetSong(pSongs->GetGroupHiScoreSongIndex()));
        Main().SetUseShortVersion(false);
        if (tScreenSelectSong::tScreenSelectSongDS* pSelect = tScreenSelectSong::GetDataStore())
            pSelect->SetString(tScreenSelectSong::tScreenSelectSongDS::VAR_NAME, ScreenUtil_MainText("GameMode_Group"));
        const long avoid[tScreenProfile::NUM_AVOID] = {-1, -1, -1, -1, -1, -1, -1, -1};
        tScreenProfile::Open(tSaveSystem::PROFILE_GROUP, m_GroupIndex, avoid, nullptr, false, true);
    }
}

void tScreenGroup::QuitFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (ZQ_DEVTOOLS)
        OSReport("action = %d\n", static_cast<int>(Action));
    if (Action != ACTION_MAINACTION)
        return;
    if (IsGroupCoop())
        BackTo("//MenuLib/Main/selectsong");
    else
        BackToMainMenu();
}

// Asks first if the round differs from the stored progress; without a profile there is nothing to
// lose and it leaves at once.
void tScreenGroup::AskThenQuitFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    if (m_pGroupProfile != nullptr && m_Round != m_pGroupProfile->GetProgress())
        OpenQuestion("question_quit_title", "question_quit_unsavedprogress", m_pGroupQuitQuestionAnsweredCallBackFn);
    else
        BackToMainMenu();
}

// Declining to continue would discard the checkpoint, so a second question has to confirm it
// before anything is changed.
void tScreenGroup::ContinueQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    if (Yes(pControl))
    {
        Resume();
        ShowRoundScreen();
    }
    else
        OpenQuestion("question_group_restart_title", "question_group_loseprogress",
                     m_pGroupRestartQuestionAnsweredCallBackFn);
}

void tScreenGroup::RestartQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    if (Yes(pControl))
    {
        if (m_pGroupProfile != nullptr)
            m_pGroupProfile->SetProgress(0);
        // Round 0 makes SetUpRound clear the score in memory and in the checkpoint.
        m_Round = 0;
        ShowRoundScreen();
    }
    else
        tMLHistory::Prev(true, 1, false);
}

// A no steps back once in the history, to the page the question was asked from.
void tScreenGroup::QuitQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    if (Yes(pControl))
        BackToMainMenu();
    else
        tMLHistory::Prev(true, 1, false);
}

// Runs on the four result pages after input is read. It resets scrolling and switches the timed
// parts of the page.
void* tScreenGroup::EndRoundPostReadInput(tMLScreen* pScreen, long, void*, void*)
{
    if (pScreen != nullptr && pScreen->GetRoot() != nullptr)
        pScreen->GetRoot()->ResetScrollPositions();
#if ZQ_DEVTOOLS
    tMenuLib& lib = tMenuLib::Get();
    // The developers' star editor on the newspaper page; the release build has none.
    const tCheat* pCheat = tCheat::Get();
    const bool cheat = (pCheat != nullptr && pCheat->ChangeStarsActive()) ||
                       (m_pGroupProfile != nullptr && m_pGroupProfile->GetName() != nullptr &&
                        strcasecmp(m_pGroupProfile->GetName(), tMain::GetCheatName()) == 0);
    if (cheat && pScreen != nullptr && pScreen == ScreenUtil_FindScreen(NEWSPAPER_SCREEN))
    {
        unsigned long released = 0;
        // Released buttons are used, not held ones, so one press moves one star.
        for (long user = 0; user < 4; ++user)
            released |= lib.GetReleasedButtons(user);
        const bool down = (released & (tZQInput::ACTION_LEFT | tZQInput::ACTION_BUTTON3)) != 0;
        const bool up = (released & (tZQInput::ACTION_RIGHT | tZQInput::ACTION_BUTTON4)) != 0;
        if (down || up)
        {
            if (down && m_Stars > kMinStars)
                --m_Stars;
            if (up && m_Stars < kMaxStars)
                ++m_Stars;
            // Stars and headline are set only when the page is opened, so it is left and opened
            // again with the new number.
            tMLHistory::Prev(true, 1, false);
            ShowSuccess(m_Stars);
        }
    }
#endif
    ScreenUtil_SwallowHeldBack();
    const unsigned long open = ZQSys_GetTime() - m_OpenTime;
    // Clearing the variable along with the test makes the relayout happen once rather than at each
    // reading of input.
    if (open > CHECKPOINT_MS && m_pGroupDS != nullptr && m_pGroupDS->GetInteger(VAR_CHECKPOINT) != 0)
    {
        SetInt(VAR_CHECKPOINT, 0);
        ScreenUtil_Relayout();
    }
    // Once the delay has passed a hidden next button appears; a passed round has set the variable
    // already and does not wait.
    if (open > NEXT_MS && m_pGroupDS != nullptr && m_pGroupDS->GetInteger(VAR_DISPLAYNEXT) == 0)
    {
        SetInt(VAR_DISPLAYNEXT, 1);
        ScreenUtil_Relayout();
    }
    return nullptr;
}

void* tScreenGroup::CloseScreenRemoveFromHistory(tMLScreen*, long, void*, void*)
{
    return reinterpret_cast<void*>(-1);
}
