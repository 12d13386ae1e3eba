// The fitness planner: one player profile follows a four-week programme of sung or danced sessions and watches the
// energy it burns on a day-by-day graph. Three screens: the fitness main screen "//MenuLib/Main/shape_up_main"
// (greeting, today's advice, the buttons), the programme choice "//MenuLib/Main/shape_up_programs" and the graph
// "//MenuLib/Main/shape_up_graph". The profile doing the programme is kept in a save chunk of its own (50: one
// big-endian word, -1 none); the calendar itself belongs to the profile, into which a new programme's days are
// written here.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tMLTableR;
class tProfile;
class tSoundEntity;
enum tAction : int32_t;

class tScreenShapeUp
{
  public:
    static constexpr long NUM_LEVELS = 5;
    static constexpr long NUM_WEEKS = 4;
    static constexpr long DAYS_PER_WEEK = 7;
    static constexpr long GRAPH_DAYS = 28;
    // A fitness mix needs at least this many songs ticked.
    static constexpr long MIN_MIX_SONGS = 10;

    // One week of a programme level.
    struct tProgramWeekPlan
    {
        long m_Frequency;        // sessions a week
        long m_TargetPerSession; // energy
        long m_FitnessSongs;     // gym songs a session
        long m_OtherSongs;       // other songs a session
    };
    static const tProgramWeekPlan ProgramLevels[NUM_LEVELS][NUM_WEEKS];

    // The graph's store: the 28 days of the window (mode GRAPH) or the runs of days of one programme week (modes
    // HEADING and DESCRIPTION), chosen by the select parameter of the table that asks.
    class tGraphDS : public tMLDS
    {
      public:
        enum tMode : int32_t
        {
            GRAPH = 0,
            HEADING = 1,
            DESCRIPTION = 2,
        };
        struct tProgramWeek
        {
            long m_SessionTarget;
            signed char m_Week, m_Level, m_NumDays, m_DayColour, m_Frequency;
        };

        static constexpr int32_t VAR_DAY = MLDS_ID("Day ");
        static constexpr int32_t VAR_ISTODAY = MLDS_ID("TDay");
        static constexpr int32_t VAR_WEEK = MLDS_ID("Week");
        static constexpr int32_t VAR_ENERGY = MLDS_ID("Ener");
        static constexpr int32_t VAR_TARGET = MLDS_ID("Targ");
        static constexpr int32_t VAR_TARGETPLUS = MLDS_ID("TarP");
        static constexpr int32_t VAR_PROGRAMENERGY = MLDS_ID("PEne");
        static constexpr int32_t VAR_EVENWEEK = MLDS_ID("EWee");
        static constexpr int32_t VAR_MAXSCALE = MLDS_ID("MSca");
        static constexpr int32_t VAR_HALFSCALE = MLDS_ID("HSca");
        static constexpr int32_t VAR_SHOWSCALE = MLDS_ID("SSca");
        static constexpr int32_t VAR_DATE = MLDS_ID("Date");
        static constexpr int32_t VAR_MONTH = MLDS_ID("Mont");
        static constexpr int32_t VAR_MONTHNAME = MLDS_ID("MonN");
        static constexpr int32_t VAR_DAYNAME = MLDS_ID("DNam");
        static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
        static constexpr int32_t VAR_DELTA = MLDS_ID("Delt");
        static constexpr int32_t VAR_TOTAL = MLDS_ID("Tota");
        static constexpr int32_t VAR_DAYSBEFORE = MLDS_ID("DBef");
        static constexpr int32_t VAR_DAYSAFTER = MLDS_ID("DAft");
        static constexpr int32_t VAR_SHOWDEBUG = MLDS_ID("Debu");
        static constexpr int32_t VAR_HEADING = MLDS_ID("Head");
        static constexpr int32_t VAR_SESSIONTARGET = MLDS_ID("STar");
        static constexpr int32_t VAR_SESSIONFREQUENCY = MLDS_ID("SFre");
        static constexpr int32_t VAR_PROGRAMTITLE = MLDS_ID("Prog");

        // The width of a day's column when the layout has no column control.
        static constexpr short DEFAULT_COLUMN_WIDTH = 30;
        static constexpr const char* COLUMN_NAME = "//MenuLib/Main/Shape_Up_Graph/column";

        explicit tGraphDS(const char* pName);
        ~tGraphDS() override;
        void SetIndex(long Index, tMLTableR* pRow) override;
        long GetNumIndices(long SelectParam) override;
        void SetMode(long SelectParam) override;

        // Shows the last 28 days of the profile (today last), or its programme from its start.
        void SetProfile(tProfile* pProfile);
        // Moves the window by Direction days, kept within the calendar.
        void Scroll(long Direction);
        // Works out the window's columns, month and scale.
        void UpdateScale();
        void FindColumnControl();
        void ReleaseColumnControl();
        // The screen opens: the bars grow from nothing, the scale stands at its top.
        void StartAnimation();
        // One frame of the bars' growth and the scale; Time in ms.
        void Animate(float Time);

        tProfile* GetProfile() const { return m_pProfile; }
        long GetStartDay() const { return m_StartDay; }
        long GetMonthStart() const { return m_MonthStart; }
        long GetMaxScale() const { return m_MaxScale; }
        long GetEndSoundScale() const { return m_EndSoundScale; }
        long GetNumProgramColumns() const { return m_NumProgramColumns; }
        const tProgramWeek& GetProgramColumn(long Index) const { return m_ProgramColumns[Index]; }
        float GetGraphScale() const { return m_GraphScale; }
        float GetGraphClamp() const { return m_pGraphClamp; }
        // The top of the scale for the largest value in a window.
        static long ScaleFor(long Peak);
        // A value's bar: 0 to 1000 of the animated scale, held under the bars' growth.
        long Bar(long Value) const;

      private:
        tProfile* m_pProfile;
        long m_StartDay;
        long m_MonthStart;
        long m_Month;
        long m_DaysInMonth;
        long m_Date;
        tMLBaseControl* m_pColumControl;
        tMode m_Mode;
        tProgramWeek m_ProgramColumns[GRAPH_DAYS];
        long m_NumProgramColumns;
        long m_NumDays;
        float m_pGraphClampVelocity, m_pGraphClamp;
        float m_GraphScale, m_GraphVelocity;
        float m_Accelerate;
        long m_MaxScale;
        long m_EndSoundScale;
    };

    static constexpr int32_t VAR_WELCOME = MLDS_ID("Welc");
    static constexpr int32_t VAR_DEBUGSHAPEUP = MLDS_ID("Debu");
    static constexpr int32_t VAR_WELCOMEPROFILE = MLDS_ID("WelP");
    static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
    static constexpr int32_t VAR_BIGMESSAGE = MLDS_ID("BMes");
    static constexpr int32_t VAR_PROFILENAME = MLDS_ID("PNam");
    static constexpr int32_t VAR_NOPROGRAMSELECTED = MLDS_ID("NoPr");
    static constexpr int32_t VAR_CHANGEGOAL = MLDS_ID("CGoa");

    static constexpr const char* MAIN_SCREEN = "//MenuLib/Main/shape_up_main";
    static constexpr const char* PROGRAMS_SCREEN = "//MenuLib/Main/Shape_up_Programs";
    static constexpr const char* GRAPH_SCREEN = "//MenuLib/Main/Shape_up_Graph";
    static constexpr const char* DS_NAME = "//Menulib/Main/ShapeUp/ShapeUpDS";
    static constexpr const char* GRAPH_DS_NAME = "//Menulib/Main/ShapeUp/GraphDS";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // The save chunk, registered by the start-up before the save image is laid out.
    static void RegisterSaveChunk();
    static void ResetData(void* pUser);
    static void SaveData(void* pData, unsigned long Size, void* pUser);
    static bool LoadData(const void* pData, unsigned long Size, void* pUser);

    // The player profile doing the programme, or null.
    static tProfile* GetProfile();
    static long GetDefaultProfile() { return m_DefaultProfile; }
    // Whether the fitness calendar may run ahead of the clock (the development switch "DebugShapeUp").
    static bool DebugEnabled();
    // Null when the fitness profile's mix holds at least 10 songs, else the message key that says why not.
    static const char* CountValidFitnessSongs();
    static void NextSession(bool) {}

    // The profile chooser's answer: the profile index, or a negative one for back.
    static void SelectedProfile(long Index);
    // Starts the programme of m_ChangeToProgram from today.
    static void ProgramChangeConfirmed();
    static void SetChangeToProgram(long Level) { m_ChangeToProgram = Level; }
    static void UpdateProfileMessages();

    static void SelectProfile(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectProgram(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void FitnessPlanner(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void Play(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void NextDay(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ScrollGraph(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void FitnessMix(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void AnsweredLoseProgressFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void AnsweredEndProgramChangeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);

    static void* OpenMainScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* CloseScreenNoHistory(tMLScreen* pScreen, long Param, void*, void*);
    static void* OpenGraphScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* CloseGraphScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* PreRenderGraphScreen(tMLScreen* pScreen, long Param, void*, void*);

    static tMLDS* GetDataStore() { return m_pShapeUpDS; }
    static tGraphDS* GetGraphDataStore() { return m_pGraphDS; }
    static tMLScreen* GetMainScreen() { return m_pScreenMain; }
    static tSoundEntity* GetPlotSound() { return m_pPlotSound; }

  private:
    static void StopPlotSound(unsigned long FadeMS);

    static long m_DefaultProfile;
    static long m_ChangeToProgram;
    static tMLDS* m_pShapeUpDS;
    static tGraphDS* m_pGraphDS;
    static tMLScreen* m_pScreenMain;
    static tSoundEntity* m_pPlotSound;
    static tMLSelectFn* m_pQuestionAnsweredLoseProgressFn;
    static tMLSelectFn* m_pQuestionAnsweredEndProgramChangeFn;
};
