#include "Code/Screens/ScreenShapeUp.h"

#include "Code/Audio/SoundEntity.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Main/Units.h"
#include "Code/SaveGame/SaveBytes.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MenuLib.h"
#include "ZQText/ZQText.h"
#include "ZQThread/ZQThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

const tScreenShapeUp::tProgramWeekPlan tScreenShapeUp::ProgramLevels[NUM_LEVELS][NUM_WEEKS] = {
    {{3, 1200, 1, 1}, {3, 1300, 1, 1}, {3, 1450, 1, 1}, {3, 1600, 1, 1}},
    {{3, 2400, 1, 2}, {3, 2640, 1, 2}, {3, 2900, 1, 2}, {3, 3200, 1, 2}},
    {{3, 3000, 1, 2}, {3, 3300, 1, 2}, {3, 3630, 1, 2}, {3, 4000, 1, 2}},
    {{4, 5200, 2, 2}, {4, 5720, 2, 2}, {4, 6300, 2, 2}, {4, 7000, 2, 2}},
    {{5, 8500, 2, 3}, {5, 9350, 2, 4}, {5, 10300, 2, 3}, {5, 11400, 2, 3}},
};

long tScreenShapeUp::m_DefaultProfile = -1;
long tScreenShapeUp::m_ChangeToProgram = 0;
tMLDS* tScreenShapeUp::m_pShapeUpDS = nullptr;
tScreenShapeUp::tGraphDS* tScreenShapeUp::m_pGraphDS = nullptr;
tMLScreen* tScreenShapeUp::m_pScreenMain = nullptr;
tSoundEntity* tScreenShapeUp::m_pPlotSound = nullptr;
tMLSelectFn* tScreenShapeUp::m_pQuestionAnsweredLoseProgressFn = nullptr;
tMLSelectFn* tScreenShapeUp::m_pQuestionAnsweredEndProgramChangeFn = nullptr;

namespace
{
using tSU = tScreenShapeUp;
using tGDS = tScreenShapeUp::tGraphDS;
using tVar = tZQVars::tVar;

const tZQVars::tVarCreationItem kShapeUpVars[] = {
    {tVar::TYPE_INTEGER, "Welcome", tSU::VAR_WELCOME, 0},
    {tVar::TYPE_INTEGER, "DebugShapeUp", tSU::VAR_DEBUGSHAPEUP, 0},
    {tVar::TYPE_STRING, "WelcomeProfile", tSU::VAR_WELCOMEPROFILE, 0},
    {tVar::TYPE_STRING, "Message", tSU::VAR_MESSAGE, 0},
    {tVar::TYPE_STRING, "BigMessage", tSU::VAR_BIGMESSAGE, 0},
    {tVar::TYPE_STRING, "ProfileName", tSU::VAR_PROFILENAME, 0},
    {tVar::TYPE_INTEGER, "NoProgramSelected", tSU::VAR_NOPROGRAMSELECTED, 0},
    {tVar::TYPE_CONSTPSTRING, "ChangeGoal", tSU::VAR_CHANGEGOAL, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

const tZQVars::tVarCreationItem kGraphVars[] = {
    {tVar::TYPE_INTEGER, "Day", tGDS::VAR_DAY, 0},
    {tVar::TYPE_INTEGER, "IsToday", tGDS::VAR_ISTODAY, 0},
    {tVar::TYPE_INTEGER, "Week", tGDS::VAR_WEEK, 0},
    {tVar::TYPE_INTEGER, "Energy", tGDS::VAR_ENERGY, 0},
    {tVar::TYPE_INTEGER, "Target", tGDS::VAR_TARGET, 0},
    {tVar::TYPE_INTEGER, "TargetPlus", tGDS::VAR_TARGETPLUS, 0},
    {tVar::TYPE_INTEGER, "ProgramEnergy", tGDS::VAR_PROGRAMENERGY, 0},
    {tVar::TYPE_INTEGER, "EvenWeek", tGDS::VAR_EVENWEEK, 0},
    {tVar::TYPE_INTEGER, "MaxScale", tGDS::VAR_MAXSCALE, 0},
    {tVar::TYPE_INTEGER, "HalfScale", tGDS::VAR_HALFSCALE, 0},
    {tVar::TYPE_INTEGER, "ShowScale", tGDS::VAR_SHOWSCALE, 0},
    {tVar::TYPE_INTEGER, "Date", tGDS::VAR_DATE, 0},
    {tVar::TYPE_INTEGER, "Month", tGDS::VAR_MONTH, 0},
    {tVar::TYPE_CONSTPSTRING, "MonthName", tGDS::VAR_MONTHNAME, 0},
    {tVar::TYPE_CONSTPSTRING, "DayName", tGDS::VAR_DAYNAME, 0},
    {tVar::TYPE_CONSTPSTRING, "Message", tGDS::VAR_MESSAGE, 0},
    {tVar::TYPE_INTEGER, "Delta", tGDS::VAR_DELTA, 0},
    {tVar::TYPE_INTEGER, "Total", tGDS::VAR_TOTAL, 0},
    {tVar::TYPE_INTEGER, "DaysBefore", tGDS::VAR_DAYSBEFORE, 0},
    {tVar::TYPE_INTEGER, "DaysAfter", tGDS::VAR_DAYSAFTER, 0},
    {tVar::TYPE_INTEGER, "ShowDebug", tGDS::VAR_SHOWDEBUG, 0},
    {tVar::TYPE_STRING, "Heading", tGDS::VAR_HEADING, 0},
    {tVar::TYPE_STRING, "SessionTarget", tGDS::VAR_SESSIONTARGET, 0},
    {tVar::TYPE_STRING, "SessionFrequency", tGDS::VAR_SESSIONFREQUENCY, 0},
    {tVar::TYPE_CONSTPSTRING, "ProgramTitle", tGDS::VAR_PROGRAMTITLE, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text of a key with its arguments ("$n" strings, "%n" numbers); the key itself without a table. The text is
// copied at once: the table formats into one buffer of its own.
template <typename... tArgs> std::string Format(const char* pKey, tArgs... args)
{
    const tZQText* pTable = tMain::Get().GetMainText();
    const char* pText = pTable != nullptr ? pTable->MessageToString(pKey, args...) : pKey;
    return pText != nullptr ? pText : "";
}

bool MainAction(tAction Action)
{
    return Action == ACTION_MAINACTION;
}

bool Yes(const tMLBaseControl* pControl)
{
    return pControl != nullptr && pControl->GetSelectFnParam() == 1;
}

// The day record fields that tell one programme week from another; days without a record are all -1.
struct tColumnKey
{
    long Week, Level, Colour, Frequency, TargetPerSession;
    bool operator==(const tColumnKey&) const = default;
};
} // namespace

// ---- The graph's store ---------------------------------------------------------------------------------------------

tGDS::tGraphDS(const char* pName)
    : tMLDS(pName, true), m_pProfile(nullptr), m_StartDay(0), m_MonthStart(0), m_Month(0), m_DaysInMonth(31), m_Date(0),
      m_pColumControl(nullptr), m_Mode(GRAPH), m_ProgramColumns{}, m_NumProgramColumns(0), m_NumDays(GRAPH_DAYS),
      m_pGraphClampVelocity(0.0f), m_pGraphClamp(1.0f), m_GraphScale(2000.0f), m_GraphVelocity(0.0f),
      m_Accelerate(0.0f), m_MaxScale(2000), m_EndSoundScale(0)
{
    CreateVarsFromList(kGraphVars);
}

tGDS::~tGraphDS()
{
    ReleaseColumnControl();
}

void tGDS::ReleaseColumnControl()
{
    if (m_pColumControl != nullptr)
        m_pColumControl->DecRef();
    m_pColumControl = nullptr;
}

void tGDS::FindColumnControl()
{
    ReleaseColumnControl();
    m_pColumControl = tMLBaseControl::Find(COLUMN_NAME, false);
}

long tGDS::ScaleFor(long Peak)
{
    const long peak = std::max(1000L, Peak);
    return static_cast<long>(1500.0f + 1.1f * static_cast<float>(peak)) / 2000 * 2000;
}

long tGDS::Bar(long Value) const
{
    if (m_GraphScale <= 0.0f)
        return 0;
    return static_cast<long>(std::min(1000.0f * m_pGraphClamp, static_cast<float>(Value) * 1000.0f / m_GraphScale));
}

void tGDS::SetProfile(tProfile* pProfile)
{
    m_pProfile = pProfile;
    if (pProfile != nullptr)
    {
        const long today = pProfile->GetTodayInDaysSinceZero();
        m_StartDay = std::max<long>(pProfile->GetSaveRaw().m_TargetStartDayInDaysSinceZero, today - (GRAPH_DAYS - 1));
    }
    UpdateScale();
    FindColumnControl();
}

void tGDS::Scroll(long Direction)
{
    if (m_pProfile == nullptr)
        return;
    m_StartDay += Direction;
    m_StartDay = std::min(m_StartDay, m_pProfile->GetMaxDay() - GRAPH_DAYS + 1);
    m_StartDay = std::max(m_StartDay, m_pProfile->GetMinDay());
    UpdateScale();
    ScreenUtil_Relayout();
}

void tGDS::UpdateScale()
{
    m_NumProgramColumns = 0;
    m_EndSoundScale = 0;
    m_MonthStart = 0;
    if (m_pProfile == nullptr)
    {
        SetInteger(VAR_DAYSBEFORE, 0);
        SetInteger(VAR_DAYSAFTER, 0);
        m_MaxScale = ScaleFor(0);
        return;
    }
    tProfile& profile = *m_pProfile;
    SetInteger(VAR_DAYSBEFORE, m_StartDay > profile.GetMinDay());
    SetInteger(VAR_DAYSAFTER, profile.GetMaxDay() - (GRAPH_DAYS - 1) > m_StartDay);
    long year = 0, month = 0, date = 0;
    profile.GetDate(m_StartDay, year, month, date);
    m_Date = date;
    m_Month = month;
    m_DaysInMonth = tProfile::GetNumDaysInMonth(month, year);
    tColumnKey previous{};
    for (long row = 0; row < GRAPH_DAYS; ++row)
    {
        const long day = m_StartDay + row;
        const tShapeUpDay* pDay = profile.GetDay(day);
        tColumnKey key{-1, -1, -1, -1, -1};
        if (pDay != nullptr)
        {
            m_EndSoundScale = std::max<long>({m_EndSoundScale, pDay->m_Energy, pDay->m_ProgramEnergy, pDay->m_Target});
            key = {pDay->m_ProgramWeek, pDay->m_ProgramLevel, pDay->m_DayColour, pDay->m_Frequency,
                   pDay->m_TargetPerSession};
        }
        if (row == 0 || !(key == previous))
        {
            tProgramWeek& column = m_ProgramColumns[m_NumProgramColumns++];
            column.m_SessionTarget = key.TargetPerSession;
            column.m_Week = static_cast<signed char>(key.Week);
            column.m_Level = static_cast<signed char>(key.Level);
            column.m_NumDays = 0;
            column.m_DayColour = static_cast<signed char>(key.Colour);
            column.m_Frequency = static_cast<signed char>(key.Frequency);
        }
        ++m_ProgramColumns[m_NumProgramColumns - 1].m_NumDays;
        previous = key;
        long y = 0, m = 0, d = 0;
        profile.GetDate(day, y, m, d);
        if (day == 0 || d == 0)
            m_MonthStart = row;
    }
    m_MaxScale = ScaleFor(m_EndSoundScale);
}

long tGDS::GetNumIndices(long SelectParam)
{
    SetMode(SelectParam);
    return m_Mode == HEADING || m_Mode == DESCRIPTION ? m_NumProgramColumns : m_NumDays;
}

void tGDS::SetMode(long SelectParam)
{
    m_Mode = SelectParam == HEADING ? HEADING : SelectParam == DESCRIPTION ? DESCRIPTION : GRAPH;
}

void tGDS::SetIndex(long Index, tMLTableR* pRow)
{
    if (m_Mode != GRAPH)
    {
        if (Index < 0 || Index >= m_NumProgramColumns)
            return;
        const tProgramWeek& column = m_ProgramColumns[Index];
        SetInteger(VAR_EVENWEEK, column.m_DayColour);
        if (column.m_SessionTarget <= 0)
        {
            SetString(VAR_HEADING, ScreenUtil_MainText("FreePlay"));
            SetString(VAR_SESSIONTARGET, ScreenUtil_MainText("No_Program"));
            SetString(VAR_SESSIONFREQUENCY, "");
        }
        else
        {
            SetString(VAR_HEADING, Format("Week_%0", column.m_Week + 1).c_str());
            SetString(VAR_SESSIONTARGET, Format("%0_Session", column.m_SessionTarget).c_str());
            SetString(VAR_SESSIONFREQUENCY, Format("%0_PerWeek", static_cast<long>(column.m_Frequency)).c_str());
        }
        if (pRow != nullptr)
        {
            const tMLBaseControl* pColumn = m_pColumControl;
            const short dayWidth =
                pColumn != nullptr ? pColumn->GetExternalWidth(pColumn->GetInitialWidth()) : DEFAULT_COLUMN_WIDTH;
            pRow->SetWidth(static_cast<short>(dayWidth * column.m_NumDays));
            pRow->SetMinWidthIsWidth(true);
        }
        return;
    }
    if (m_pProfile == nullptr || Index < 0 || Index >= m_NumDays)
        return;
    tProfile& profile = *m_pProfile;
    const long day = m_StartDay + Index;
    const long weekday = ((profile.GetSaveRaw().m_WDayZero + day) % 7 + 7) % 7;
    SetString(VAR_DAYNAME, ScreenUtil_MainText(kDayNames[weekday]));
    long date = m_Date + Index;
    if (date >= m_DaysInMonth)
        date -= m_DaysInMonth;
    SetInteger(VAR_DATE, static_cast<int32_t>(date + 1));
    SetInteger(VAR_ISTODAY, day == profile.GetTodayInDaysSinceZero());
    if (Index == m_MonthStart)
        SetString(VAR_MONTHNAME, ScreenUtil_MainText(kMonthNames[Index != 0 ? (m_Month + 1) % 12 : m_Month % 12]));
    else
        SetString(VAR_MONTHNAME, "");
    const tShapeUpDay* pDay = profile.GetDay(day);
    const long target = pDay != nullptr ? Bar(pDay->m_Target) : 0;
    SetInteger(VAR_ENERGY, static_cast<int32_t>(pDay != nullptr ? Bar(pDay->m_Energy) : 0));
    SetInteger(VAR_PROGRAMENERGY, static_cast<int32_t>(pDay != nullptr ? Bar(pDay->m_ProgramEnergy) : 0));
    SetInteger(VAR_TARGET, static_cast<int32_t>(target));
    SetInteger(VAR_TARGETPLUS, static_cast<int32_t>(target + 16));
    SetInteger(VAR_DELTA, static_cast<int32_t>(Index * 100));
    SetInteger(VAR_TOTAL, static_cast<int32_t>(Index * 200));
    SetInteger(VAR_EVENWEEK, pDay != nullptr ? pDay->m_DayColour : 0);
}

void tGDS::StartAnimation()
{
    m_GraphScale = static_cast<float>(m_MaxScale);
    m_GraphVelocity = 0.0f;
    m_pGraphClamp = 0.0f;
    m_pGraphClampVelocity = 0.0f;
}

void tGDS::Animate(float Time)
{
    tMLAnim2DVec::EaseTo(Time, 1e-6f, 1.0f, m_pGraphClamp, m_pGraphClampVelocity);
    tMLAnim2DVec::EaseTo(Time, 0.1f, static_cast<float>(m_MaxScale), m_GraphScale, m_GraphVelocity);
    SetInteger(VAR_MAXSCALE, static_cast<int32_t>(m_GraphScale));
    SetInteger(VAR_HALFSCALE, static_cast<int32_t>(m_GraphScale / 2.0f));
    SetInteger(VAR_SHOWSCALE,
               std::fabs(static_cast<float>(m_MaxScale) - m_GraphScale) < static_cast<float>(m_MaxScale / 4));
}

// ---- Set-up --------------------------------------------------------------------------------------------------------

long tScreenShapeUp::InitialisePreLoad()
{
    if (m_pShapeUpDS == nullptr)
    {
        m_pShapeUpDS = new tMLDS(DS_NAME, true);
        m_pShapeUpDS->CreateVarsFromList(kShapeUpVars);
    }
    if (m_pGraphDS == nullptr)
        m_pGraphDS = new tGraphDS(GRAPH_DS_NAME);
    m_pShapeUpDS->SetInteger(VAR_WELCOME, 1);
    m_pShapeUpDS->SetInteger(VAR_DEBUGSHAPEUP, 1);
    const struct
    {
        const char* pName;
        void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
        tMLSelectFn** ppKeep;
    } fns[] = {
        {"//menulib/main/ShapeUp/SelectProfile", SelectProfile, nullptr},
        {"//menulib/main/ShapeUp/SelectProgram", SelectProgram, nullptr},
        {"//menulib/main/ShapeUp/FitnessPlanner", FitnessPlanner, nullptr},
        {"//menulib/main/ShapeUp/Play", Play, nullptr},
        {"//menulib/main/ShapeUp/NextDay", NextDay, nullptr},
        {"//menulib/main/ShapeUp/ScrollGraph", ScrollGraph, nullptr},
        {"//menulib/main/ShapeUp/FitnessMix", FitnessMix, nullptr},
        {"//menulib/main/ShapeUp/AnsweredLoseProgressFn", AnsweredLoseProgressFn, &m_pQuestionAnsweredLoseProgressFn},
        {"//menulib/main/ShapeUp/AnsweredEndProgramChangeFn", AnsweredEndProgramChangeFn,
         &m_pQuestionAnsweredEndProgramChangeFn},
    };
    for (const auto& f : fns)
        if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(f.pName, f.fn))
        {
            if (f.ppKeep != nullptr)
                *f.ppKeep = pFn;
            pFn->DecRef();
        }
    return 1;
}

long tScreenShapeUp::InitialisePostLoad()
{
    m_pScreenMain = ScreenUtil_FindScreen(MAIN_SCREEN);
    if (m_pScreenMain != nullptr)
        m_pScreenMain->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OpenMainScreen);
    if (tMLScreen* pPrograms = ScreenUtil_FindScreen(PROGRAMS_SCREEN))
        pPrograms->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, CloseScreenNoHistory);
    if (tMLScreen* pGraph = ScreenUtil_FindScreen(GRAPH_SCREEN))
    {
        pGraph->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OpenGraphScreen);
        pGraph->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, CloseGraphScreen);
        pGraph->CreateAndRegisterEvent(tMenuLib::EVENT_PRERENDER, PreRenderGraphScreen);
    }
    return 1;
}

// ---- The save chunk ------------------------------------------------------------------------------------------------

void tScreenShapeUp::RegisterSaveChunk()
{
    GetSaveData()->RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, ResetData, SaveData, LoadData, "Options",
                                    false, nullptr, tSaveSystem::ValidateProfileIndexChunk);
}

void tScreenShapeUp::ResetData(void*)
{
    m_DefaultProfile = -1;
}

void tScreenShapeUp::SaveData(void* pData, unsigned long Size, void*)
{
    if (pData != nullptr && Size >= 4)
        SaveGame_PutWord(static_cast<uint8_t*>(pData), static_cast<uint32_t>(static_cast<int32_t>(m_DefaultProfile)));
}

bool tScreenShapeUp::LoadData(const void* pData, unsigned long Size, void*)
{
    if (pData == nullptr || Size < 4)
        return false;
    const int32_t index = static_cast<int32_t>(SaveGame_GetWord(static_cast<const uint8_t*>(pData)));
    // The save's check has refused any other value before a file is taken.
    if (index < -1 || index >= tSaveSystem::NUM_PROFILES)
        return false;
    m_DefaultProfile = index;
    return true;
}

// ---- Services to the other screens -----------------------------------------------------------------------------

tProfile* tScreenShapeUp::GetProfile()
{
    if (m_DefaultProfile < 0 || m_DefaultProfile >= tSaveSystem::NUM_PROFILES)
        return nullptr;
    return GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, m_DefaultProfile);
}

bool tScreenShapeUp::DebugEnabled()
{
    return m_pShapeUpDS != nullptr && m_pShapeUpDS->GetInteger(VAR_DEBUGSHAPEUP) != 0;
}

const char* tScreenShapeUp::CountValidFitnessSongs()
{
    long fitness = 0, other = 0;
    const tProfile* pProfile = GetProfile();
    const tSongs* pSongs = tMain::Get().GetSongs();
    if (pProfile != nullptr && pSongs != nullptr)
        for (long i = 0; i < pSongs->GetNumSongs(); ++i)
        {
            const tSong* pSong = pSongs->GetSong(i);
            if (pSong == nullptr || pSong->GetID() < 0 || pSong->GetID() >= tProfile::MAX_SONGS ||
                pProfile->GetSaveRaw().m_FitnessMix[pSong->GetID()] == 0)
                continue;
            if (pSong->GetType() == tSong::SONGTYPE_GYM)
                ++fitness;
            else if (pSong->GetType() == tSong::SONGTYPE_SINGLE || pSong->GetType() == tSong::SONGTYPE_DUAL)
                ++other;
        }
    return fitness + other < MIN_MIX_SONGS ? "FitnessMix_MustHave10Songs" : nullptr;
}

// ---- Choosing the profile and the programme ----------------------------------------------------------------------

void tScreenShapeUp::SelectedProfile(long Index)
{
    if (Index >= 0)
    {
        m_DefaultProfile = Index < tSaveSystem::NUM_PROFILES ? Index : -1;
        if (const tProfile* pProfile = GetProfile(); pProfile == nullptr || !pProfile->IsActive())
            m_DefaultProfile = -1;
    }
    const bool bChosen = GetProfile() != nullptr;
    if (m_pShapeUpDS != nullptr)
        m_pShapeUpDS->SetInteger(VAR_WELCOME, bChosen ? 0 : 1);
    UpdateProfileMessages();
    if (bChosen)
    {
        if (tScreenControllerAssign::tScreenControllerAssignDS* pSlots = tScreenControllerAssign::GetDataStore())
            pSlots->ClearProfileSlotLinks();
        tMLHistory::Prev(true, 1, false);
    }
    else if (m_pScreenMain != nullptr)
        tMLHistory::Prev(false, m_pScreenMain, false);
    ScreenUtil_Relayout();
}

void tScreenShapeUp::ProgramChangeConfirmed()
{
    tProfile* pProfile = GetProfile();
    const long level = m_ChangeToProgram;
    if (pProfile == nullptr || level < 0 || level >= NUM_LEVELS)
    {
        ZQDebug_Printf("[SHAPEUP] No programme %ld to start (profile %ld).\n", level, m_DefaultProfile);
        return;
    }
    const tProgramWeekPlan& first = ProgramLevels[level][0];
    pProfile->SetProgram(level, 0, first.m_TargetPerSession, DAYS_PER_WEEK, first.m_Frequency, first.m_FitnessSongs,
                         first.m_OtherSongs);
    int8_t colour = 0;
    if (const tShapeUpDay* pYesterday = pProfile->GetDay(pProfile->GetTodayInDaysSinceZero() - 1))
        colour = pYesterday->m_DayColour ? 0 : 1;
    long target = 0;
    for (long week = 0; week < NUM_WEEKS; ++week)
    {
        const tProgramWeekPlan& plan = ProgramLevels[level][week];
        long sessions = 0;
        for (long d = 0; d < DAYS_PER_WEEK; ++d)
        {
            // The sessions spread over the week as evenly as whole days allow.
            if (static_cast<float>(d) >= 7.0f * static_cast<float>(sessions) / static_cast<float>(plan.m_Frequency))
            {
                ++sessions;
                target += plan.m_TargetPerSession;
            }
            tShapeUpDay* pDay = pProfile->GetFutureDay(d + DAYS_PER_WEEK * week);
            if (pDay == nullptr)
                continue;
            pDay->m_ProgramLevel = static_cast<int8_t>(level);
            pDay->m_Target = static_cast<int32_t>(target);
            pDay->m_TargetPerSession = static_cast<int32_t>(plan.m_TargetPerSession);
            pDay->m_ProgramWeek = static_cast<int8_t>(week);
            pDay->m_DayColour = colour;
            pDay->m_Frequency = static_cast<int8_t>(plan.m_Frequency);
            pDay->m_FitnessTracks = static_cast<int8_t>(plan.m_FitnessSongs);
            pDay->m_OtherTracks = static_cast<int8_t>(plan.m_OtherSongs);
        }
        colour = colour ? 0 : 1;
    }
    GetSaveData()->SaveProgress(true);
    if (m_pGraphDS != nullptr)
        m_pGraphDS->SetProfile(pProfile);
    UpdateProfileMessages();
    tMLHistory::Prev(true, 1, false);
    if (const tMLScreen* pNow = tMLHistory::GetCurrentScreen();
        pNow != nullptr && strcasecmp(pNow->GetName(), "shape_up_programs") == 0)
        tMLHistory::Prev(true, 1, false);
}

void tScreenShapeUp::UpdateProfileMessages()
{
    tProfile* pProfile = GetProfile();
    if (pProfile == nullptr || !pProfile->IsActive() || m_pShapeUpDS == nullptr)
    {
        m_DefaultProfile = -1;
        return;
    }
    tMLDS& ds = *m_pShapeUpDS;
    const char* pName = pProfile->GetName();
    ds.SetInteger(VAR_DEBUGSHAPEUP, strcasecmp(pName, tMain::GetCheatName()) == 0);
    ds.SetString(VAR_WELCOMEPROFILE,
                 Format(pProfile->GetTodayInDaysSinceZero() == 0 ? "Welcome_$0" : "WelcomeBack_$0", pName).c_str());

    const tSaveRaw& raw = pProfile->GetSaveRaw();
    const char* pMessage = "ShapeUp_New";
    long param = 0;
    std::string big;
    if (raw.m_FitnessProgramLevel == -1)
    {
        ds.SetString(VAR_CHANGEGOAL, ScreenUtil_MainText("button_program"));
        ds.SetInteger(VAR_NOPROGRAMSELECTED, 1);
    }
    else
    {
        ds.SetString(VAR_CHANGEGOAL, ScreenUtil_MainText("button_program"));
        ds.SetInteger(VAR_NOPROGRAMSELECTED, 0);
        const tShapeUpDay* pToday = pProfile->GetToday();
        if (pToday == nullptr || pToday->m_TargetPerSession < 1)
        {
            long change = 0;
            const long level = std::min(pProfile->SuggestProgram(change), NUM_LEVELS - 1);
            param = level + 1;
            if (level != -1)
                pMessage = change == 0  ? "EndProgram_StaySame%1"
                           : change > 0 ? "EndProgram_NextLevel%1"
                                        : "EndProgram_DownLevel%1";
            ds.SetString(VAR_CHANGEGOAL, ScreenUtil_MainText("SelectProgram"));
        }
        else
        {
            const long position = pToday->m_SessionPosition;
            const long songs = pToday->m_FitnessTracks + pToday->m_OtherTracks;
            const long perSession = pToday->m_TargetPerSession;
            const std::string heading =
                Format("FitnessLevel%0Week%1", pToday->m_ProgramLevel + 1, pToday->m_ProgramWeek + 1) + "\n";
            if (position >= songs)
                pMessage = "ShapeUp_SessionDone";
            else if (pToday->m_Energy > perSession)
            {
                pMessage = "ShapeUp_OverNoSession";
                if (position > 0)
                    big = heading + Format("ShapeUp_OverInSession%0of%1target%2", position, songs, perSession);
            }
            else if (position > 0)
            {
                pMessage = "ShapeUp_ContinueSession";
                big = heading + Format("ContinueWithDance%0of%1ToHitTarget%2", position, songs, perSession);
            }
            else
            {
                pMessage = "ShapeUp_StartSession";
                big =
                    heading + Format("Recommend%0SessionsTarget%1", static_cast<long>(pToday->m_Frequency), perSession);
            }
        }
    }
    const std::string message = Format(pMessage, pName, param);
    ds.SetString(VAR_MESSAGE, message.c_str());
    if (big.empty())
    {
        const std::string key = std::string(pMessage) + "_Big";
        big = Format(key.c_str(), pName, param);
        if (big == key)
            big = message;
    }
    ds.SetString(VAR_BIGMESSAGE, big.c_str());
    ds.SetString(VAR_PROFILENAME, pName);

    if (m_pGraphDS != nullptr)
        m_pGraphDS->SetProfile(pProfile);
    pProfile->UpdateEnergy(0);
    ScreenUtil_Relayout();
    if (m_pScreenMain != nullptr)
        m_pScreenMain->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
}

// ---- Select functions ----------------------------------------------------------------------------------------------

void tScreenShapeUp::SelectProfile(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (!MainAction(Action))
        return;
    tMain::Get().SetSong(nullptr);
    const long avoid[tScreenProfile::NUM_AVOID] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ScreenServices_Get().ProfileOpen(tSaveSystem::PROFILE_PLAYER, m_DefaultProfile, avoid, SelectedProfile, false,
                                     false);
}

void tScreenShapeUp::SelectProgram(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    tMain::Get().SetMessage(Action, pControl, false);
    if (!MainAction(Action) || pControl == nullptr)
        return;
    m_ChangeToProgram = pControl->GetSelectFnParam() - 1;
    tProfile* pProfile = GetProfile();
    const tShapeUpDay* pToday = pProfile != nullptr ? pProfile->GetToday() : nullptr;
    const long days = pProfile != nullptr
                          ? pProfile->GetTodayInDaysSinceZero() - pProfile->GetSaveRaw().m_TargetStartDayInDaysSinceZero
                          : 0;
    if (pToday != nullptr && pToday->m_TargetPerSession > 0 && days > 0)
    {
        tScreenYesNoDialog::Reset(ScreenUtil_MainText("question_change_program_title"),
                                  Format("question_change_program_%0days", days).c_str());
        tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
        tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
        tScreenYesNoDialog::Open(m_pQuestionAnsweredLoseProgressFn);
        return;
    }
    ProgramChangeConfirmed();
}

void tScreenShapeUp::FitnessPlanner(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (MainAction(Action))
        tMenuLib::Get().GoTo(GRAPH_SCREEN, 0, false);
}

void tScreenShapeUp::Play(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    // The release build's fitness screen starts no session from its Play button.
    if (!ZQ_LATER && MainAction(Action))
        NextSession(false);
}

void tScreenShapeUp::NextDay(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (!MainAction(Action))
        return;
    tProfile* pProfile = GetProfile();
    if (pProfile == nullptr)
        return;
    pProfile->NextDay();
    if (m_pGraphDS != nullptr)
    {
        m_pGraphDS->UpdateScale();
        m_pGraphDS->Scroll(1);
    }
    UpdateProfileMessages();
    ScreenUtil_Relayout();
}

void tScreenShapeUp::ScrollGraph(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (MainAction(Action) && pControl != nullptr && m_pGraphDS != nullptr)
        m_pGraphDS->Scroll(pControl->GetSelectFnParam());
}

void tScreenShapeUp::FitnessMix(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (!MainAction(Action))
        return;
    tMain::Get().SetUseShortVersion(false);
    tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_FITNESSMIX, -1);
}

void tScreenShapeUp::AnsweredLoseProgressFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (!MainAction(Action))
        return;
    if (Yes(pControl))
        ProgramChangeConfirmed();
    else
        tMLHistory::Prev(true, 1, false);
}

void tScreenShapeUp::AnsweredEndProgramChangeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (!MainAction(Action) || pControl == nullptr)
        return;
    tProfile* pProfile = GetProfile();
    switch (pControl->GetSelectFnParam())
    {
    case 1:
        if (pProfile != nullptr)
            m_ChangeToProgram = std::min<long>(pProfile->GetSaveRaw().m_SuggestChangeProgram, NUM_LEVELS - 1);
        ProgramChangeConfirmed();
        break;
    case 2:
        tMLHistory::Prev(true, 1, false);
        tMenuLib::Get().GoTo(PROGRAMS_SCREEN, 0, false);
        break;
    default:
        tMLHistory::Prev(true, 1, false);
        break;
    }
    // The suggestion is offered once.
    if (pProfile != nullptr)
        pProfile->GetSaveRaw().m_SuggestChangeProgram = -1;
}

// ---- Screen events -------------------------------------------------------------------------------------------------

void* tScreenShapeUp::OpenMainScreen(tMLScreen*, long, void*, void*)
{
    tProfile* pProfile = GetProfile();
    // A profile taken from the save has had no messages yet; the question below shows the current advice.
    if (m_pShapeUpDS != nullptr)
        m_pShapeUpDS->SetInteger(VAR_WELCOME, pProfile != nullptr && pProfile->IsActive() ? 0 : 1);
    UpdateProfileMessages();
    pProfile = GetProfile();
    if (pProfile == nullptr || m_pShapeUpDS == nullptr)
        return nullptr;
    const tSaveRaw& raw = pProfile->GetSaveRaw();
    const tShapeUpDay* pToday = pProfile->GetToday();
    if (raw.m_FitnessProgramLevel == -1 || pToday == nullptr || pToday->m_TargetPerSession != 0 ||
        raw.m_SuggestChangeProgram == -1)
        return nullptr;
    const long suggested = std::min<long>(raw.m_SuggestChangeProgram, NUM_LEVELS - 1);
    tScreenYesNoDialog::Reset(ScreenUtil_MainText("endprogram_congrats_title"),
                              m_pShapeUpDS->GetString(VAR_BIGMESSAGE));
    tScreenYesNoDialog::SetButtonOneText(Format("question_ok_%0", suggested + 1).c_str());
    tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("question_chooselevel"));
    tScreenYesNoDialog::SetButtonThreeText(ScreenUtil_MainText("question_freeplay"));
    tScreenYesNoDialog::Open(m_pQuestionAnsweredEndProgramChangeFn);
    return nullptr;
}

void* tScreenShapeUp::CloseScreenNoHistory(tMLScreen*, long, void*, void*)
{
    return reinterpret_cast<void*>(-1L);
}

void* tScreenShapeUp::OpenGraphScreen(tMLScreen*, long, void*, void*)
{
    if (m_pGraphDS == nullptr)
        return nullptr;
    m_pGraphDS->FindColumnControl();
    UpdateProfileMessages();
    m_pGraphDS->StartAnimation();
    StopPlotSound(0);
    // The release build plays the screens' sounds quieter.
    m_pPlotSound = tSoundManager::PlaySound("plot", false, true, ZQ_LATER ? 0.6f : 1.0f);
    return nullptr;
}

void* tScreenShapeUp::CloseGraphScreen(tMLScreen*, long, void*, void*)
{
    StopPlotSound(100);
    return nullptr;
}

void* tScreenShapeUp::PreRenderGraphScreen(tMLScreen*, long, void*, void*)
{
    if (m_pGraphDS == nullptr)
        return nullptr;
    tGraphDS& graph = *m_pGraphDS;
    graph.Animate(g_fFrameTime);
    if (m_pPlotSound != nullptr && !m_pPlotSound->GetFinished(false) &&
        graph.GetGraphScale() * graph.GetGraphClamp() >=
            static_cast<float>(std::min(graph.GetMaxScale(), graph.GetEndSoundScale())))
        StopPlotSound(18);
    ScreenUtil_Relayout();
    if (g_FramesPerSecond == 60.0f)
        tZQThread::Sleep(5);
    return nullptr;
}

void tScreenShapeUp::StopPlotSound(unsigned long FadeMS)
{
    if (m_pPlotSound != nullptr)
        tSoundEntity::SafeAutomatedStopAndNull(&m_pPlotSound, FadeMS);
    m_pPlotSound = nullptr;
}
