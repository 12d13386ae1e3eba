// The fitness planner on its three layouts with the English tables and the demo font: the profile choice and its
// save chunk, a programme's days written into the calendar, the advice, the graph's window, columns and scale, the
// question before a running programme is replaced, and golden frames of the planner and the graph (PNGs of
// tests/fixtures/screens that have been looked at).
#include "Code/Main/GameMenus.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLTable.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "tests/Code/SaveGame/SaveTestSupport.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <array>
#include <set>

namespace
{
using tSU = tScreenShapeUp;
using tGDS = tScreenShapeUp::tGraphDS;

class ShapeUp : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        static bool s_bFonts = false;
        if (!s_bFonts)
        {
            ZQFont_Initialise(2048);
            s_bFonts = true;
        }
        s_bWithFont = true;
        tMLStyle::Initialise();
        tFrontEndTest::SetUp();
        GameMenus_SetUpLayout();
        tMenuLib::SetVirtualWidth(640.0f);
        tZQAsset::FlushFinaliseList();
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        // A Wednesday.
        tSaveClock::SetDate(2025, 1, 29);
        tSU::ResetData(nullptr);
        tSU::InitialisePreLoad();
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tSU::ResetData(nullptr);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tMenuLib::SetVirtualWidth(1920.0f);
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }

    // A player profile with a calendar that starts today, chosen for the programme as a loaded save chooses it.
    tProfile* Trainee(long Index, const char* pName)
    {
        tProfile* p = MakeProfile(tSaveSystem::PROFILE_PLAYER, Index, pName);
        p->ResetCalendar();
        const uint8_t word[4] = {0, 0, 0, static_cast<uint8_t>(Index)};
        EXPECT_TRUE(tSU::LoadData(word, 4, nullptr));
        return p;
    }
    // The clock and the calendar move on a day together.
    static void NextDay(tProfile* p)
    {
        tSaveClock::AddDays(1);
        p->UpdateEnergy(0);
    }
    static void StartProgramme(long Level)
    {
        tSU::SetChangeToProgram(Level);
        tSU::ProgramChangeConfirmed();
    }
    static tMLDS& DS() { return *tSU::GetDataStore(); }
    static tGDS& Graph() { return *tSU::GetGraphDataStore(); }
    static std::string Text(int32_t ID) { return DS().GetString(ID) ? DS().GetString(ID) : ""; }

    // Five seconds of frames, each drawn as the game draws it (the graph grows as it is drawn); the last one is
    // captured.
    std::vector<uint8_t> Draw(int Frames = 300)
    {
        for (int i = 0; i < Frames; ++i)
        {
            Frame();
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            // The screens' pre-render handlers run as the world is processed, before the drawing.
            tMenuLib::Get().ProcessWorld(0);
            tMenuLib::Get().DoRender(false, 0, false);
        }
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    tSaveClock m_Clock;
    std::array<short, 4> m_Saved{};
};

// A programme writes its four weeks from today: the session days spread over each week by its number of sessions,
// the target adding up over the session days, the weeks' colours alternating.
TEST_F(ShapeUp, AProgrammeWritesItsSessionDaysAndCumulativeTarget)
{
    const struct
    {
        long level;
        std::set<long> sessionDays; // in every week
        long lastTarget;            // on the programme's last day
    } cases[] = {
        {0, {0, 3, 5}, 3 * (1200 + 1300 + 1450 + 1600)},
        {3, {0, 2, 4, 6}, 4 * (5200 + 5720 + 6300 + 7000)},
        {4, {0, 2, 3, 5, 6}, 5 * (8500 + 9350 + 10300 + 11400)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        tProfile* p = Trainee(2, "Ann");
        StartProgramme(c.level);
        ASSERT_EQ(p->GetSaveRaw().m_FitnessProgramLevel, c.level);
        EXPECT_EQ(p->GetSaveRaw().m_TargetStartDayInDaysSinceZero, 0);
        long before = 0;
        for (long d = 0; d < 28; ++d)
        {
            const tShapeUpDay* pDay = p->GetDay(d);
            ASSERT_NE(pDay, nullptr) << d;
            const long week = d / 7;
            const tSU::tProgramWeekPlan& plan = tSU::ProgramLevels[c.level][week];
            EXPECT_EQ(pDay->m_Target > before, c.sessionDays.count(d % 7) == 1) << "day " << d;
            if (pDay->m_Target > before)
            {
                EXPECT_EQ(pDay->m_Target - before, plan.m_TargetPerSession) << "day " << d;
            }
            before = pDay->m_Target;
            EXPECT_EQ(pDay->m_ProgramWeek, week);
            EXPECT_EQ(pDay->m_ProgramLevel, c.level);
            EXPECT_EQ(pDay->m_TargetPerSession, plan.m_TargetPerSession);
            EXPECT_EQ(pDay->m_Frequency, plan.m_Frequency);
            EXPECT_EQ(pDay->m_FitnessTracks, plan.m_FitnessSongs);
            EXPECT_EQ(pDay->m_OtherTracks, plan.m_OtherSongs);
            EXPECT_EQ(pDay->m_DayColour, week % 2) << "day " << d;
        }
        EXPECT_EQ(before, c.lastTarget);
        EXPECT_EQ(p->GetDay(28), nullptr) << "nothing is prepared past the programme";
    }
}

// The colour of the first week is the opposite of yesterday's, so that a new programme stands out from the last.
TEST_F(ShapeUp, ANewProgrammeStartsInTheColourOppositeToYesterdays)
{
    tProfile* p = Trainee(0, "Bob");
    StartProgramme(1);
    NextDay(p);
    ASSERT_EQ(p->GetDay(0)->m_DayColour, 0);
    StartProgramme(2);
    EXPECT_EQ(p->GetSaveRaw().m_TargetStartDayInDaysSinceZero, 1);
    EXPECT_EQ(p->GetDay(1)->m_DayColour, 1);
    EXPECT_EQ(p->GetDay(8)->m_DayColour, 0);
    EXPECT_EQ(p->GetDay(1)->m_Target, 3000) << "the new programme's target counts from its own first day";
}

// The top of the graph's scale: the window's largest value, at least 1000, times 1.1 plus 1500, down to a multiple of
// 2000.
TEST_F(ShapeUp, TheGraphScaleFollowsTheWindowsPeak)
{
    const struct
    {
        long peak, scale;
    } cases[] = {{0, 2000},    {500, 2000},  {1000, 2000}, {2200, 2000},
                 {2300, 4000}, {5000, 6000}, {6000, 8000}, {96880, 108000}};
    for (const auto& c : cases)
    {
        tProfile* p = Trainee(1, "Cy");
        p->GetDay(5)->m_Energy = static_cast<int32_t>(c.peak);
        Graph().SetProfile(p);
        EXPECT_EQ(Graph().GetEndSoundScale(), c.peak);
        EXPECT_EQ(Graph().GetMaxScale(), c.scale) << c.peak;
        EXPECT_EQ(tGDS::ScaleFor(c.peak), c.scale) << c.peak;
    }
}

// The window holds 28 days of the calendar and scrolls within it; the buttons to scroll show only where it can go.
TEST_F(ShapeUp, TheGraphScrollsWithinTheCalendar)
{
    tProfile* p = Trainee(3, "Dee");
    Graph().SetProfile(p);
    EXPECT_EQ(Graph().GetStartDay(), 0);
    const struct
    {
        long scroll, start;
        int before, after;
    } fresh[] = {{-7, 0, 0, 0}, {7, 0, 0, 0}};
    for (const auto& c : fresh)
    {
        Graph().Scroll(c.scroll);
        EXPECT_EQ(Graph().GetStartDay(), c.start) << c.scroll;
        EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DAYSBEFORE), c.before);
        EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DAYSAFTER), c.after);
    }
    // Forty days on, without a programme: the last 28 days, today last.
    for (int i = 0; i < 40; ++i)
        NextDay(p);
    Graph().SetProfile(p);
    EXPECT_EQ(Graph().GetStartDay(), 13);
    const struct
    {
        long scroll, start;
        int before, after;
    } later[] = {{7, 13, 1, 0}, {-7, 6, 1, 1}, {-100, 0, 0, 1}, {100, 13, 1, 0}};
    for (const auto& c : later)
    {
        Graph().Scroll(c.scroll);
        EXPECT_EQ(Graph().GetStartDay(), c.start) << c.scroll;
        EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DAYSBEFORE), c.before) << c.scroll;
        EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DAYSAFTER), c.after) << c.scroll;
    }
}

// A programme started today shows from today: its four weeks are four columns of seven days; the days before it
// are one free-play column. The weeks' rows are as wide as their days, 30 units a day without the column control.
TEST_F(ShapeUp, TheGraphsColumnsAreTheProgrammesWeeks)
{
    tProfile* p = Trainee(4, "Eve");
    for (int i = 0; i < 3; ++i)
        NextDay(p);
    StartProgramme(3);
    Graph().SetProfile(p);
    EXPECT_EQ(Graph().GetStartDay(), 3);
    ASSERT_EQ(Graph().GetNumIndices(tGDS::HEADING), 4);
    EXPECT_EQ(Graph().GetNumIndices(tGDS::GRAPH), 28);
    for (long w = 0; w < 4; ++w)
    {
        EXPECT_EQ(Graph().GetProgramColumn(w).m_NumDays, 7);
        Graph().SetMode(tGDS::HEADING);
        Graph().SetIndex(w, nullptr);
        EXPECT_EQ(std::string(Graph().GetString(tGDS::VAR_HEADING)), "Week " + std::to_string(w + 1));
        EXPECT_EQ(std::string(Graph().GetString(tGDS::VAR_SESSIONTARGET)),
                  std::to_string(tSU::ProgramLevels[3][w].m_TargetPerSession) + " a session");
        EXPECT_STREQ(Graph().GetString(tGDS::VAR_SESSIONFREQUENCY), "4 a week");
        // Yesterday, before the programme, had the colour 0.
        EXPECT_EQ(Graph().GetInteger(tGDS::VAR_EVENWEEK), (w + 1) % 2);
    }

    Graph().Scroll(-3);
    ASSERT_EQ(Graph().GetNumIndices(tGDS::DESCRIPTION), 5);
    EXPECT_EQ(Graph().GetProgramColumn(0).m_NumDays, 3);
    EXPECT_EQ(Graph().GetProgramColumn(4).m_NumDays, 4);
    Graph().SetIndex(0, nullptr);
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_HEADING), "Free play");
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_SESSIONTARGET), "No programme");
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_SESSIONFREQUENCY), "");

    // The rows' widths: the layout's column control is 19 wide; without it a day is 30.
    tMLTable* pTable = static_cast<tMLTable*>(Control("//MenuLib/Main/shape_up_graph/Weeks"));
    ASSERT_NE(pTable, nullptr);
    tMLTableR* pRow = static_cast<tMLTableR*>(Control("//MenuLib/Main/shape_up_graph/WeekRow"));
    ASSERT_NE(pRow, nullptr);
    Graph().FindColumnControl();
    Graph().SetIndex(1, pRow);
    EXPECT_EQ(pRow->GetInitialWidth(), 7 * 19);
    Graph().ReleaseColumnControl();
    Graph().SetIndex(0, pRow);
    EXPECT_EQ(pRow->GetInitialWidth(), 3 * 30);
    EXPECT_TRUE(pRow->GetMinWidthIsWidth());
}

// A day's row: its name and date, today marked, the month's name where a month starts, and the bars as thousandths
// of the scale, held under the bars' growth.
TEST_F(ShapeUp, TheGraphsDaysShowDatesAndBars)
{
    tProfile* p = Trainee(5, "Fay");
    StartProgramme(0);
    p->UpdateEnergy(900);
    Graph().SetProfile(p);
    ASSERT_EQ(Graph().GetMaxScale(), 18000) << "the programme's target reaches 16650";
    Graph().SetMode(tGDS::GRAPH);
    Graph().SetIndex(0, nullptr);
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_DAYNAME), "W") << "29 January 2025 is a Wednesday";
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DATE), 29);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_ISTODAY), 1);
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_MONTHNAME), "") << "the window's month starts later";
    Graph().StartAnimation();
    Graph().SetIndex(0, nullptr);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_ENERGY), 0) << "no growth yet";
    for (int i = 0; i < 200; ++i)
        Graph().Animate(17.0f);
    EXPECT_NEAR(Graph().GetGraphClamp(), 1.0f, 1e-4f);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_MAXSCALE), 18000);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_HALFSCALE), 9000);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_SHOWSCALE), 1);
    Graph().SetIndex(0, nullptr);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_ENERGY), 50);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_PROGRAMENERGY), 50);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_TARGET), 66);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_TARGETPLUS), 82);
    Graph().SetIndex(3, nullptr);
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_DAYNAME), "S");
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_DATE), 1) << "February";
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_ISTODAY), 0);
    EXPECT_EQ(Graph().GetMonthStart(), 3);
    EXPECT_STREQ(Graph().GetString(tGDS::VAR_MONTHNAME), "Feb");
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_ENERGY), 0);
    EXPECT_EQ(Graph().GetInteger(tGDS::VAR_TARGET), 133) << "the second session's target, 2400";
}

// Choosing the profile: the greeting and the advice follow the profile's programme and today's session.
TEST_F(ShapeUp, TheAdviceFollowsTheProgrammeAndTodaysSession)
{
    GoTo(tSU::MAIN_SCREEN);
    ASSERT_EQ(Current(), "shape_up_main");
    EXPECT_EQ(DS().GetInteger(tSU::VAR_WELCOME), 1);
    EXPECT_EQ(tSU::GetProfile(), nullptr);
    tProfile* p = MakeProfile(tSaveSystem::PROFILE_PLAYER, 6, "Gus");
    p->ResetCalendar();
    tSU::SelectedProfile(6);
    EXPECT_EQ(tSU::GetDefaultProfile(), 6);
    EXPECT_EQ(DS().GetInteger(tSU::VAR_WELCOME), 0);
    EXPECT_EQ(Text(tSU::VAR_WELCOMEPROFILE), "Welcome, Gus!");
    EXPECT_EQ(Text(tSU::VAR_MESSAGE), "Gus, choose a programme to start training.");
    EXPECT_EQ(Text(tSU::VAR_BIGMESSAGE), Text(tSU::VAR_MESSAGE)) << "no _Big text for it";
    EXPECT_EQ(DS().GetInteger(tSU::VAR_NOPROGRAMSELECTED), 1);
    EXPECT_EQ(DS().GetInteger(tSU::VAR_DEBUGSHAPEUP), 0) << "not the developers' name";

    StartProgramme(3);
    EXPECT_EQ(DS().GetInteger(tSU::VAR_NOPROGRAMSELECTED), 0);
    EXPECT_EQ(Text(tSU::VAR_MESSAGE), "Time for today's session, Gus!");
    EXPECT_EQ(Text(tSU::VAR_BIGMESSAGE), "Level 4, week 1\n4 sessions a week, each burning 5200.");
    const struct
    {
        int position, energy;
        const char* message;
        const char* big;
    } cases[] = {
        {1, 1000, "Carry on with today's session, Gus.",
         "Level 4, week 1\nSong 1 of 4 done. Keep dancing to reach 5200."},
        {1, 6000, "You have beaten today's target, Gus!",
         "Level 4, week 1\nSong 1 of 4: you are past the target of 5200."},
        {0, 6000, "You have beaten today's target, Gus!", "You have beaten today's target, Gus!"},
        {4, 6000, "Today's session is done. Well done, Gus!", "Today's session is done. Well done, Gus!"},
    };
    for (const auto& c : cases)
    {
        p->GetToday()->m_SessionPosition = static_cast<int8_t>(c.position);
        p->GetToday()->m_Energy = c.energy;
        tSU::UpdateProfileMessages();
        EXPECT_EQ(Text(tSU::VAR_MESSAGE), c.message) << c.position << " " << c.energy;
        EXPECT_EQ(Text(tSU::VAR_BIGMESSAGE), c.big) << c.position << " " << c.energy;
    }

    // The next day the greeting welcomes back; a profile that is gone is forgotten.
    NextDay(p);
    tSU::UpdateProfileMessages();
    EXPECT_EQ(Text(tSU::VAR_WELCOMEPROFILE), "Welcome back, Gus!");
    p->SetActive(false);
    tSU::UpdateProfileMessages();
    EXPECT_EQ(tSU::GetProfile(), nullptr);
}

// Changing the programme on its first day asks nothing; later the player is asked, and only yes replaces it.
TEST_F(ShapeUp, ReplacingARunningProgrammeIsAskedFirst)
{
    tProfile* p = Trainee(7, "Hal");
    GetSaveData()->SetSavingEnabled(true, 0);
    GetSaveData()->CheckForPendingSave(true);
    GoTo(tSU::MAIN_SCREEN);
    GoTo(tSU::PROGRAMS_SCREEN);
    ASSERT_EQ(Current(), "shape_up_programs");
    Choose("//MenuLib/Main/shape_up_programs/BtnProgram2");
    Frame();
    EXPECT_EQ(p->GetSaveRaw().m_FitnessProgramLevel, 1);
    EXPECT_EQ(Current(), "shape_up_main") << "back from the programmes at once";
    EXPECT_TRUE(GetSaveData()->IsForcedSavePending());
    GetSaveData()->CheckForPendingSave(true);

    GoTo(tSU::PROGRAMS_SCREEN);
    Choose("//MenuLib/Main/shape_up_programs/BtnProgram4");
    Frame();
    EXPECT_EQ(p->GetSaveRaw().m_FitnessProgramLevel, 3) << "the first day asks nothing";
    EXPECT_EQ(Current(), "shape_up_main");

    for (int i = 0; i < 3; ++i)
        NextDay(p);
    GoTo(tSU::PROGRAMS_SCREEN);
    Choose("//MenuLib/Main/shape_up_programs/BtnProgram1");
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    EXPECT_STREQ(tScreenYesNoDialog::GetGeneralText(),
                 "Your programme has run for 3 days. Start the new one from today?");
    Choose("//MenuLib/Main/profile_confirmation/BtnNo");
    Frame();
    EXPECT_EQ(p->GetSaveRaw().m_FitnessProgramLevel, 3) << "no keeps the programme";
    EXPECT_EQ(Current(), "shape_up_programs");
    Choose("//MenuLib/Main/shape_up_programs/BtnProgram1");
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    Choose("//MenuLib/Main/profile_confirmation/BtnYes");
    Frame();
    Frame();
    EXPECT_EQ(p->GetSaveRaw().m_FitnessProgramLevel, 0);
    EXPECT_EQ(p->GetSaveRaw().m_TargetStartDayInDaysSinceZero, 3);
    EXPECT_EQ(Current(), "shape_up_main");
    GetSaveData()->CheckForPendingSave(true);
    GetSaveData()->SetSavingEnabled(false, -1);
}

// The fitness profile is the whole of save chunk 50: one big-endian word, -1 for none, registered by the start-up
// after the options' chunk; a stored index the save cannot hold is not taken.
TEST_F(ShapeUp, TheChosenProfileIsKeptInItsSaveChunk)
{
    EXPECT_EQ(tSU::GetDefaultProfile(), -1);
    uint8_t word[4] = {};
    tSU::SaveData(word, 4, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    const struct
    {
        std::array<uint8_t, 4> stored;
        bool taken;
        long index;
    } cases[] = {{{0, 0, 0, 9}, true, 9},
                 {{0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
                 {{0, 0, 0, 10}, false, -1},
                 {{0x80, 0, 0, 3}, false, -1}};
    for (const auto& c : cases)
    {
        tSU::ResetData(nullptr);
        EXPECT_EQ(tSU::LoadData(c.stored.data(), 4, nullptr), c.taken);
        EXPECT_EQ(tSU::GetDefaultProfile(), c.index);
    }
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        s_bRegistered = true;
        tMain::Get().RegisterSaveChunks();
    }
    const tSaveSystem::tSaveChunk* pChunk = GetSaveData()->FindChunk(tSaveSystem::SID_ShapeUp);
    ASSERT_NE(pChunk, nullptr);
    EXPECT_EQ(pChunk->m_Header.m_Size, 4u);
    EXPECT_EQ(pChunk->m_Header.m_Version, 1u);
    EXPECT_FALSE(pChunk->m_bSavePerProfile);
    EXPECT_EQ(pChunk->GetNext(), nullptr) << "the last chunk of the file";
    // The save's data section ends with the chunk: its header (ID, size, version) and the word.
    const auto last16 = []
    {
        std::vector<uint8_t> section(GetSaveData()->GetSaveSize());
        EXPECT_TRUE(GetSaveData()->GetSaveData(section.data(), static_cast<unsigned long>(section.size())));
        return std::vector<uint8_t>(section.end() - 16, section.end());
    };
    Trainee(4, "Ivy");
    EXPECT_EQ(tSU::GetProfile(), Profile(tSaveSystem::PROFILE_PLAYER, 4));
    EXPECT_EQ(last16(), (std::vector<uint8_t>{0, 0, 0, 50, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4}));
    tSU::ResetData(nullptr);
    EXPECT_EQ(last16(), (std::vector<uint8_t>{0, 0, 0, 50, 0, 0, 0, 4, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The main menu's fitness button records the fitness mode, forgetting what an earlier mode left in the sub mode and
// the song selection, and leads to the planner; without a profile only the profile can be chosen, and choosing one
// greets it and goes back to the planner.
TEST_F(ShapeUp, TheMainMenuLeadsToThePlannerWhereAProfileIsChosen)
{
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_GROUP);
    tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_GROUPCOOP);
    tScreenSelectSong::Open([](tSong*) {}, tScreenSelectSong::MODE_JUKEBOX, -1);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    Choose("//MenuLib/main/MainMenu/BtnFitness");
    Frame();
    ASSERT_EQ(Current(), "shape_up_main");
    EXPECT_EQ(tMain::Get().GetRootGameMode(), tMain::ROOTGAMEMODE_SHAPE);
    EXPECT_EQ(tMain::Get().GetSubGameMode(), tMain::SUBGAMEMODE_CLASSIC);
    EXPECT_EQ(tScreenSelectSong::GetSelectedFn(), nullptr);
    for (const char* pButton : {"BtnShapeUpPlanner", "BtnShapeUpMix", "BtnShapeUpSing", "BtnShapeUpProgram"})
        EXPECT_TRUE(Control(std::string("//MenuLib/Main/shape_up_main/") + pButton)->GetDisabled()) << pButton;
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 1, "Jo")->ResetCalendar();
    Choose("//MenuLib/Main/shape_up_main/BtnShapeUpProfile");
    Frame();
    ASSERT_EQ(Current(), "profile");
    tSU::SelectedProfile(1);
    Frame();
    Frame();
    EXPECT_EQ(Current(), "shape_up_main");
    EXPECT_EQ(tSU::GetDefaultProfile(), 1);
    EXPECT_FALSE(Control("//MenuLib/Main/shape_up_main/BtnShapeUpPlanner")->GetDisabled());
    Choose("//MenuLib/Main/shape_up_main/BtnShapeUpPlanner");
    Frame();
    EXPECT_EQ(Current(), "shape_up_graph");
}

// The fitness mix from a career's group co-op left behind: the planner's mix button opens the song selection on the
// fitness profile's mix. It offers no "Sing this song" (nothing is confirmed there), shows the player profiles' best
// scores of both parts and the song options, and marks each cover's song in the mix or out of it. A click on a
// cover that is out ticks it in; one that would leave fewer than ten songs asks, and the song stays in. Leaving
// saves the mix.
TEST_F(ShapeUp, TheFitnessMixTicksTheProfilesSongsInAndOut)
{
    tProfile* pAnn = Trainee(0, "Ann");
    MakeProfile(tSaveSystem::PROFILE_GROUP, 0, "Larks");
    constexpr long kBetaID = 49;
    pAnn->GetSaveRaw().m_FitnessMix[kBetaID] = 0;
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_GROUP);
    tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_GROUPCOOP);
    Choose("//MenuLib/main/MainMenu/BtnFitness");
    Frame();
    ASSERT_EQ(Current(), "shape_up_main");
    Choose("//MenuLib/Main/shape_up_main/BtnShapeUpMix");
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(Current(), "selectsong");
    ASSERT_EQ(tScreenSelectSong::GetMode(), tScreenSelectSong::MODE_FITNESSMIX);
    for (int i = 0; i < 60 && tScreenSelectSong::GetCurrentSong() < 0; ++i)
        Frame();
    const std::string ss = "//MenuLib/main/selectsong/";
    EXPECT_FALSE(Control(ss + "BtnSing")->GetVisible());
    for (const char* pShown : {"BtnDifficulty", "BtnLeadBacking", "BtnLongShort", "LeadName", "BackName"})
        EXPECT_TRUE(Control(ss + pShown)->GetVisible()) << pShown;
    EXPECT_STREQ(tScreenSelectSong::GetDataStore()->GetString(tScreenSelectSong::tScreenSelectSongDS::VAR_LEADHINAME),
                 "Ann")
        << "a player profile, not a group";

    // Each cover with a song shows one mark, the song's state in the mix; the shuffle entry (song ID 0) is in it too.
    auto cover = [](long id)
    {
        for (long i = 0; i + 1 < tScreenSelectSong::GetNumVideoControls(); ++i)
        {
            const long song = tScreenSelectSong::GetEntry(tScreenSelectSong::GetSongNumberForIcon(i));
            if (song >= 0 && tMain::Get().GetSongs()->GetSong(song)->GetID() == id)
                return i;
        }
        return -1L;
    };
    auto marks = [&](long id)
    {
        const long i = cover(id);
        EXPECT_GE(i, 0) << id;
        const std::string n = std::to_string(i);
        return std::make_pair(Control(ss + "InMix_" + n)->GetVisible(), Control(ss + "OutOfMix_" + n)->GetVisible());
    };
    for (long id : {0L, 7L, 12L})
        EXPECT_EQ(marks(id), std::make_pair(true, false)) << id;
    EXPECT_EQ(marks(kBetaID), std::make_pair(false, true));

    Choose(ss + "video_" + std::to_string(cover(kBetaID)));
    Frame();
    EXPECT_EQ(pAnn->GetSaveRaw().m_FitnessMix[kBetaID], 1);
    EXPECT_EQ(marks(kBetaID), std::make_pair(true, false));
    EXPECT_EQ(Current(), "selectsong");

    // The catalogue has three songs to sing: none can leave the mix.
    Choose(ss + "video_" + std::to_string(cover(7)));
    Frame();
    EXPECT_EQ(pAnn->GetSaveRaw().m_FitnessMix[7], 1);
    ASSERT_EQ(Current(), "profile_confirmation");
    Choose("//MenuLib/Main/profile_confirmation/BtnYes");
    Frame();
    Frame();
    ASSERT_EQ(Current(), "selectsong");
    EXPECT_EQ(marks(7), std::make_pair(true, false));

    tSaveSystem* pSave = GetSaveData();
    const bool saving = pSave->IsSavingEnabled();
    pSave->SetSavingEnabled(true, 0);
    EXPECT_FALSE(pSave->IsForcedSavePending());
    tMLHistory::Prev(true, 1, false);
    Frame();
    EXPECT_EQ(Current(), "shape_up_main");
    EXPECT_TRUE(pSave->IsForcedSavePending()) << "the changed mix is saved";
    pSave->SetSavingEnabled(saving, saving ? 0 : -1);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// The planner of a profile two days into the fourth level, with its advice.
TEST_F(ShapeUp, ThePlannerGolden)
{
    tProfile* p = Trainee(2, "Ann");
    StartProgramme(3);
    p->UpdateEnergy(5600);
    NextDay(p);
    p->UpdateEnergy(1500);
    p->GetToday()->m_SessionPosition = 1;
    GoTo(tSU::MAIN_SCREEN);
    ASSERT_EQ(Current(), "shape_up_main");
    gxgolden::Compare("screens/shape_up_main", Draw(), 640, 480);
}

// The graph of a programme that has run for ten days, the bars grown and the scale settled.
TEST_F(ShapeUp, TheGraphGolden)
{
    tProfile* p = Trainee(2, "Ann");
    StartProgramme(2);
    const long burnt[10] = {3100, 0, 2800, 400, 3500, 0, 0, 3400, 200, 3000};
    for (long d = 0; d < 10; ++d)
    {
        if (d > 0)
            NextDay(p);
        p->UpdateEnergy(burnt[d]);
    }
    GoTo(tSU::MAIN_SCREEN);
    GoTo(tSU::GRAPH_SCREEN);
    ASSERT_EQ(Current(), "shape_up_graph");
    gxgolden::Compare("screens/shape_up_graph", Draw(), 640, 480);
}
} // namespace
