// The manager's screen stack, the change queue, events and the frame update, with screens built in code.
#include "MenuLib/MLDS.h"
#include "MenuLib/MLLayoutReader.h"
#include "MenuLibTestSupport.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Drives the menu manager with screens built in code and judges it largely by a log of strings.
// Recording controls and event handlers append to the shared g_Log, so one list shows how control
// calls and events interleave across screens, and tests clear it just before the step they check.
// InsertScreen and RemoveScreen change the stack at once, while GoTo only queues a change that
// DoGoTo or the next Update carries out. For layout loading, a fake reader takes the place of a
// real one and counts how often its cache is released.
std::vector<std::string> g_Log;

// Accepts null because FireEvent hands the global handler no screen, which the log then shows as
// "global null:PreFrame".
std::string Name(const tMLScreen* p)
{
    return p != nullptr ? p->GetName() : "null";
}

// A control that notes the calls the screens and the manager make on it.
class tRecordingControl : public tMLBaseControl
{
  public:
    explicit tRecordingControl(const char* pName) : tMLBaseControl(pName, CTRLTYPE_BASE, true) {}
    void ClaimResources() override { g_Log.push_back(Tag() + ".claim"); }
    void ReleaseResources() override { g_Log.push_back(Tag() + ".release"); }
    void ResetNonVisibleTransitions(bool) override { g_Log.push_back(Tag() + ".reset"); }
    // The flag picks the tag, so a call with false would show up as ".data" and fail the
    // comparisons, which expect ".text".
    void SetTextFromData(bool bText) override { g_Log.push_back(Tag() + (bText ? ".text" : ".data")); }
    void CalcPositions() override { g_Log.push_back(Tag() + ".layout"); }

  private:
    std::string Tag() const { return GetName(); }
};

// A handler is not told which event it serves, so the event is a template argument and each one
// gets its own function. The first pointer is logged as an integer, because some events carry a
// number in it: "ua:CloseScreen(0,5)" has 5 there, and a null pointer reads 0.
template <int E> void* Record(tMLScreen* pScreen, long Param, void* p1, void*)
{
    g_Log.push_back(Name(pScreen) + ":" + tMenuLib::s_pEventNames[E] + "(" + std::to_string(Param) + "," +
                    std::to_string(reinterpret_cast<intptr_t>(p1)) + ")");
    return nullptr;
}
template <int E> void* RecordGlobal(tMLScreen* pScreen, long, void*, void*)
{
    g_Log.push_back("global " + Name(pScreen) + ":" + tMenuLib::s_pEventNames[E]);
    return nullptr;
}

class MenuLibScreensTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
        // The log is a global and outlives a test, so entries from the previous one have to go.
        g_Log.clear();
    }

    // The root control takes the screen's name, so both kinds of entry share a prefix: "a.claim"
    // is a call on the control, "a:OpenScreen" an event of the screen. The handlers are registered
    // before the screen is stacked, otherwise its open event would be missed.
    tMLScreen* RecordedScreen(const char* pName)
    {
        tMLScreen* pScreen = MakeScreen(pName, false);
        tRecordingControl* pRoot = new tRecordingControl(pName);
        m_Owned.push_back(pRoot);
        pScreen->SetRoot(pRoot);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, Record<tMenuLib::EVENT_OPENSCREEN>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREENPOSTUPDATE,
                                        Record<tMenuLib::EVENT_OPENSCREENPOSTUPDATE>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, Record<tMenuLib::EVENT_CLOSESCREEN>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, Record<tMenuLib::EVENT_GAINFOCUS>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, Record<tMenuLib::EVENT_LOSEFOCUS>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, Record<tMenuLib::EVENT_PREFRAME>);
        return pScreen;
    }

    // Lists the names from index 0, the bottom of the stack, upwards.
    std::vector<std::string> Stack() const
    {
        std::vector<std::string> names;
        for (long i = 0; i < Lib().GetNumScreens(); ++i)
            names.push_back(Lib().GetScreen(i)->GetName());
        return names;
    }
    static tMenuLib& Lib() { return tMenuLib::Get(); }
};

using tStrings = std::vector<std::string>;

TEST_F(MenuLibScreensTest, InsertingAndRemovingAScreenRunsItsEventsInOrder)
{
    tMLScreen* pA = RecordedScreen("a");
    int data = 0;
    Lib().DoInsertScreen(pA, tMLScreen::INSERT_LAST, 7, &data, false, false);
    // The open event comes before the text and layout calls, so whatever its handler changes is in
    // place when these run. Resources are claimed only after the layout, and the post-update event
    // closes the sequence.
    EXPECT_EQ(g_Log, (tStrings{"a.reset", "a:OpenScreen(7," + std::to_string(reinterpret_cast<intptr_t>(&data)) + ")",
                               "a.text", "a.layout", "a.claim", "a:OpenScreenPostUpdate(0,0)"}));
    EXPECT_EQ(pA->GetReferenceCount(), 2) << "the stack holds a reference";
    EXPECT_EQ(Lib().GetScreenData1(0), 7);
    EXPECT_EQ(Lib().GetScreenData(0), &data);

    g_Log.clear();
    // Closing mirrors opening: resources are released and transitions reset before the close
    // event, so its handler runs when the control has already let go.
    Lib().RemoveScreen(pA, nullptr);
    // Without a history entry the close event gets the user reason and the entry's parameter.
    EXPECT_EQ(g_Log, (tStrings{"a.release", "a.reset", "a:CloseScreen(3,7)"}));
    EXPECT_EQ(Lib().GetNumScreens(), 0);
    EXPECT_EQ(pA->GetReferenceCount(), 1);
    EXPECT_EQ(tMLHistory::GetChangeScreenReason(), tMLHistory::CHANGESCREEN_GOTO) << "the reason is restored";
}

TEST_F(MenuLibScreensTest, InsertPositions)
{
    tMLScreen* p[4] = {MakeScreen("s0"), MakeScreen("s1"), MakeScreen("s2"), MakeScreen("s3")};
    // Traced: s0 gives {s0}, s1 at the front gives {s1, s0}, and index 99 is treated as the end,
    // giving {s1, s0, s2}.
    Lib().InsertScreen(p[0], tMLScreen::INSERT_LAST, false);
    Lib().InsertScreen(p[1], tMLScreen::INSERT_FIRST, false);
    Lib().InsertScreen(p[2], 99, false); // past the end: appended
    EXPECT_EQ(Stack(), (tStrings{"s1", "s0", "s2"}));
    // After the current screen; with none current, at the end.
    Lib().InsertScreen(p[3], tMLScreen::INSERT_CURRENT, false);
    // No GoTo has been carried out, so there is no current screen and s3 lands at the end.
    EXPECT_EQ(Stack(), (tStrings{"s1", "s0", "s2", "s3"}));

    // Already stacked: nothing happens without the reinsert flag, and no open event is sent.
    p[0]->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, Record<tMenuLib::EVENT_OPENSCREEN>);
    g_Log.clear();
    Lib().InsertScreen(p[0], tMLScreen::INSERT_FIRST, false);
    EXPECT_EQ(Stack(), (tStrings{"s1", "s0", "s2", "s3"}));
    EXPECT_TRUE(g_Log.empty());
    // With the flag set, s0 moves from index 1 to index 0 and is opened again, yet the stack must
    // not count a second reference for it.
    Lib().InsertScreen(p[0], tMLScreen::INSERT_FIRST, true);
    EXPECT_EQ(Stack(), (tStrings{"s0", "s1", "s2", "s3"}));
    EXPECT_EQ(g_Log, (tStrings{"s0:OpenScreen(0,0)"}));
    EXPECT_EQ(p[0]->GetReferenceCount(), 2) << "one reference for the stack, not two";

    // A null screen is reported and leaves the four entries alone.
    Lib().InsertScreen(nullptr, 0, false);
    EXPECT_TRUE(m_Asserts.Saw("pScreen must be non zero in InsertScreen"));
    EXPECT_EQ(Lib().GetNumScreens(), 4);
}

TEST_F(MenuLibScreensTest, AFullStackLosesItsTopOrRefusesAnAppend)
{
    std::vector<tMLScreen*> screens;
    for (int i = 0; i < 32; ++i)
    {
        screens.push_back(MakeScreen(("full" + std::to_string(i)).c_str()));
        Lib().InsertScreen(screens.back(), tMLScreen::INSERT_LAST, false);
    }
    // 32 entries are the stack's capacity; the two inserts that follow show the two ways a full
    // stack reacts.
    ASSERT_EQ(Lib().GetNumScreens(), 32);
    tMLScreen* pExtra = MakeScreen("extra");
    // Appending would write past the stack: refused, nothing changes.
    Lib().InsertScreen(pExtra, tMLScreen::INSERT_LAST, false);
    EXPECT_TRUE(m_Asserts.Saw("Tried to open too many screens simultaneously."));
    EXPECT_EQ(Lib().GetNumScreens(), 32);
    EXPECT_EQ(Lib().GetScreenIndex(pExtra), -1);
    EXPECT_EQ(pExtra->GetReferenceCount(), 1);

    Lib().InsertScreen(pExtra, tMLScreen::INSERT_FIRST, false);
    EXPECT_TRUE(m_Asserts.Saw("Too many screens, oldest one lost!"));
    EXPECT_EQ(Lib().GetNumScreens(), 32);
    EXPECT_EQ(Lib().GetScreen(0), pExtra);
    // The insert at the front moves the others up by one: full30 goes from index 30 to 31, and
    // full31, which was there, falls off.
    EXPECT_EQ(Lib().GetScreen(31), screens[30]);
    EXPECT_EQ(Lib().GetScreenIndex(screens[31]), -1);
    EXPECT_EQ(screens[31]->GetReferenceCount(), 1) << "the lost screen's stack reference is given back";
}

TEST_F(MenuLibScreensTest, RemovingBelowTheCurrentScreenKeepsEntriesTogether)
{
    tMLScreen* p[3] = {MakeScreen("r0"), MakeScreen("r1"), MakeScreen("r2")};
    // Each entry gets its own address and its own number (10, 11, 12), so an entry whose screen,
    // number and pointer drifted apart would be noticed.
    int data[3];
    for (int i = 0; i < 3; ++i)
        Lib().DoInsertScreen(p[i], tMLScreen::INSERT_LAST, 10 + i, &data[i], false, false);
    // r2 is already stacked, so this request only makes it current; the index checks below need a
    // current screen above the one removed.
    Lib().GoTo(p[2], 0, true);
    Lib().DoGoTo();
    ASSERT_EQ(tMLHistory::Get().GetCurrentScreen(), p[2]);
    EXPECT_EQ(Lib().GetCurrentScreenIndex(), 2);
    // The L suffix selects the overload that takes an index. A plain 0 converts equally well to a
    // null screen pointer, and the call would be ambiguous.
    Lib().RemoveScreen(0L, nullptr);
    EXPECT_EQ(Stack(), (tStrings{"r1", "r2"}));
    EXPECT_EQ(Lib().GetScreenData1(0), 11);
    EXPECT_EQ(Lib().GetScreenData(0), &data[1]);
    EXPECT_EQ(Lib().GetScreenData1(1), 12);
    EXPECT_EQ(Lib().GetScreenData(1), &data[2]);
    // The current screen is still r2; its index drops from 2 to 1 because the entry below it has
    // gone.
    EXPECT_EQ(Lib().GetCurrentScreenIndex(), 1);

    m_Asserts.Clear();
    Lib().RemoveScreen(5L, nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Index out of range."));
    EXPECT_EQ(Lib().GetNumScreens(), 2);
}

// Keeps the arguments of ReleaseHistory, the call through which a screen gets back what its close
// handler returned, along with the number stored in its stack entry.
class tHistoryKeeper : public tMLScreen
{
  public:
    using tMLScreen::tMLScreen;
    void ReleaseHistory(long Data1, void* pData) override
    {
        m_Data1 = Data1;
        m_pReleased = pData;
    }
    long m_Data1 = 0;
    void* m_pReleased = nullptr;
};

// Only the address matters: it is a value no other handler returns, so finding it in the screen
// proves where it came from.
int g_Token;
void* CloseWithToken(tMLScreen*, long, void*, void*)
{
    return &g_Token;
}

TEST_F(MenuLibScreensTest, ACloseHandlersResultGoesToTheScreen)
{
    tHistoryKeeper* pScreen = new tHistoryKeeper("keeper", false, true);
    m_Owned.push_back(pScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, CloseWithToken);
    Lib().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 42, nullptr, false, false);
    Lib().RemoveScreen(pScreen, nullptr);
    EXPECT_EQ(pScreen->m_Data1, 42);
    EXPECT_EQ(pScreen->m_pReleased, &g_Token);
}

TEST_F(MenuLibScreensTest, TheGoToQueueDropsRepeatsAndHoldsEight)
{
    tMLScreen* pA = MakeScreen("qa");
    tMLScreen* pB = MakeScreen("qb");
    // A repeat is judged against the last queued request only. The second request for qa is
    // dropped, together with its parameter 2, but after qb the third one is accepted, leaving
    // parameters 1, 3, 4.
    Lib().GoTo(pA, 1, false);
    Lib().GoTo(pA, 2, false);
    EXPECT_EQ(Lib().GetNumGoTosInQueue(), 1) << "the same screen as the last request";
    Lib().GoTo(pB, 3, false);
    Lib().GoTo(pA, 4, true);
    ASSERT_EQ(Lib().GetNumGoTosInQueue(), 3);
    EXPECT_EQ(Lib().GetGoTo(2).m_Data1, 4);
    EXPECT_TRUE(Lib().GetGoTo(2).m_KeepCurScreenOpen);

    // Odd i asks for qb and even i for qa. The queue ends in qa, so starting with i = 3 no two
    // neighbours match and none is dropped; the last, i = 7, is qb with parameter 17.
    for (int i = 3; i < 8; ++i)
        Lib().GoTo(i % 2 ? pB : pA, 10 + i, false);
    ASSERT_EQ(Lib().GetNumGoTosInQueue(), 8);
    EXPECT_TRUE(m_Asserts.Messages().empty());
    // The ninth request in a frame is dropped with a report; the program goes on and the queue is intact.
    tMLScreen* pC = MakeScreen("qc");
    // A third screen is used so that the request fails for lack of room and not as a repeat of qb.
    Lib().GoTo(pC, 99, false);
    EXPECT_TRUE(m_Asserts.Saw("m_NumGoTosInQueue<MAXGOTOS"));
    EXPECT_EQ(m_Asserts.Levels().back(), ASSERT_DEFAULT) << "reported, not a stop";
    EXPECT_EQ(Lib().GetNumGoTosInQueue(), 8);
    EXPECT_EQ(Lib().GetGoTo(7).m_Data1, 17);

    Lib().GoTo("nosuchscreen", 0, false); // nothing happens
    Lib().DoGoTo();
    EXPECT_EQ(Lib().GetNumGoTosInQueue(), 0);
    // All eight requests are carried out in one call, so the last of them, qb with parameter 17,
    // ends up current.
    EXPECT_EQ(tMLHistory::Get().GetCurrentScreen(), pB) << "requests take effect in order";
}

TEST_F(MenuLibScreensTest, QueuedChangesTakeEffectAtTheNextUpdateBeforeThePreFrameEvent)
{
    tMLScreen* pA = RecordedScreen("ua");
    tMLScreen* pB = RecordedScreen("ub");
    // Clears any global pre-frame handler, so the log holds nothing but the two screens' own
    // entries.
    tMLScreen::SetGlobalEvent(tMenuLib::EVENT_PREFRAME, nullptr);
    Lib().GoTo("ua", 5, false);
    EXPECT_TRUE(g_Log.empty()) << "nothing happens in the frame of the request";
    Lib().Update(16.0f);
    // The first six entries are the same opening sequence as for a direct insert. Gaining the
    // focus and the pre-frame event are each followed by one more text refresh, so text set by
    // those handlers reaches the control in the same update.
    EXPECT_EQ(g_Log, (tStrings{"ua.reset", "ua:OpenScreen(5,0)", "ua.text", "ua.layout", "ua.claim",
                               "ua:OpenScreenPostUpdate(0,0)", "ua:GainFocus(0,0)", "ua.text", "ua:PreFrame(0,0)",
                               "ua.text"}));
    EXPECT_EQ(tMLHistory::Get().GetCurrentScreen(), pA);

    g_Log.clear();
    // In the close event logged below, the first number is the reason for the change, 0 here
    // against 3 for a direct removal, and the second is the 5 that came with ua's request.
    Lib().GoTo(pB, 6, false);
    Lib().Update(16.0f);
    EXPECT_EQ(Stack(), (tStrings{"ub"}));
    // The screen left goes before the new one comes, which then refreshes its texts on gaining the focus.
    EXPECT_EQ(g_Log, (tStrings{"ua:LoseFocus(0,5)", "ua.release", "ua.reset", "ua:CloseScreen(0,5)", "ub.reset",
                               "ub:OpenScreen(6,0)", "ub.text", "ub.layout", "ub.claim", "ub:OpenScreenPostUpdate(0,0)",
                               "ub:GainFocus(0,0)", "ub.text", "ub:PreFrame(0,0)", "ub.text"}));

    // A sub-screen keeps the current one open; both get the pre-frame event, bottom to top.
    g_Log.clear();
    Lib().GoTo(pA, 7, true);
    Lib().Update(16.0f);
    EXPECT_EQ(Stack(), (tStrings{"ub", "ua"}));
    // Indexing from the end skips the entries for opening ua. The two events are neighbours, so
    // both screens are told of the frame before the last two entries are made.
    EXPECT_EQ(g_Log.end()[-4], "ub:PreFrame(0,0)");
    EXPECT_EQ(g_Log.end()[-3], "ua:PreFrame(0,0)");
}

TEST_F(MenuLibScreensTest, FireEventCallsEveryStackedScreenThenTheGlobalHandler)
{
    tMLScreen* pA = RecordedScreen("fa");
    tMLScreen* pB = RecordedScreen("fb");
    Lib().InsertScreen(pA, tMLScreen::INSERT_LAST, false);
    // fb is added second but below fa, so the expected log proves that calls follow stack order,
    // not the order of insertion.
    Lib().InsertScreen(pB, tMLScreen::INSERT_FIRST, false);
    tMLScreenEventFn* pGlobal = tMLScreenEventFn::Find("GlobalPreFrame", true);
    pGlobal->SetFn(RecordGlobal<tMenuLib::EVENT_PREFRAME>);
    tMLScreen::SetGlobalEvent(tMenuLib::EVENT_PREFRAME, pGlobal);
    g_Log.clear();
    // The result is null because the handlers involved all return null.
    EXPECT_EQ(Lib().FireEvent(tMenuLib::EVENT_PREFRAME), nullptr);
    EXPECT_EQ(g_Log, (tStrings{"fb:PreFrame(0,0)", "fa:PreFrame(0,0)", "global null:PreFrame"}));
    pGlobal->DecRef();
}

void* ReturnsNull(tMLScreen*, long, void*, void*)
{
    g_Log.push_back("screen");
    return nullptr;
}
// Two separate objects, so the returned address tells which handler's result won.
int g_ScreenResult, g_GlobalResult;
void* ReturnsScreen(tMLScreen*, long, void*, void*)
{
    g_Log.push_back("screen");
    return &g_ScreenResult;
}
void* ReturnsGlobal(tMLScreen* pScreen, long, void*, void*)
{
    g_Log.push_back("global " + Name(pScreen));
    return &g_GlobalResult;
}
void* GlobalReturnsNull(tMLScreen* pScreen, long, void*, void*)
{
    g_Log.push_back("global " + Name(pScreen));
    return nullptr;
}

TEST_F(MenuLibScreensTest, CallEventRunsBothHandlersAndTheScreensResultWins)
{
    using tFn = tMLScreen::tEventFn;
    // The rows pair a screen handler with a global one. The row with a null global result matters
    // because the later handler must not wipe out the screen's answer; where the screen's is null,
    // the global one is used.
    struct
    {
        tFn Screen;
        tFn Global;
        void* Expected;
    } table[] = {
        {nullptr, nullptr, nullptr},
        {ReturnsNull, nullptr, nullptr},
        {ReturnsNull, ReturnsGlobal, &g_GlobalResult},
        {ReturnsScreen, ReturnsGlobal, &g_ScreenResult},
        {ReturnsScreen, GlobalReturnsNull, &g_ScreenResult},
        {nullptr, ReturnsGlobal, &g_GlobalResult},
    };
    tMLScreen* pScreen = MakeScreen("ce");
    tMLScreenEventFn* pGlobal = tMLScreenEventFn::Find("GlobalHighlight", true);
    int row = 0;
    for (const auto& c : table)
    {
        tMLScreenEventFn* pLocal = nullptr;
        if (c.Screen != nullptr)
        {
            // The row number makes the name unique, so a function set in an earlier row cannot
            // turn up in this one.
            pLocal = tMLScreenEventFn::Find(("Local" + std::to_string(row)).c_str(), true);
            pLocal->SetFn(c.Screen);
        }
        pScreen->SetScreenEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, pLocal);
        if (c.Global != nullptr)
            pGlobal->SetFn(c.Global);
        // Passing null matters as much as setting a handler: it takes away what an earlier row or
        // test left behind.
        tMLScreen::SetGlobalEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, c.Global != nullptr ? pGlobal : nullptr);
        g_Log.clear();
        EXPECT_EQ(pScreen->CallEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, 1, nullptr, nullptr), c.Expected) << row;
        // The expected log depends only on which handlers are set, not on what they return: a
        // result from the screen does not keep the global handler from running.
        tStrings expected;
        if (c.Screen != nullptr)
            expected.push_back("screen");
        if (c.Global != nullptr)
            expected.push_back("global ce");
        EXPECT_EQ(g_Log, expected) << row;
        if (pLocal != nullptr)
            pLocal->DecRef();
        ++row;
    }
    pScreen->SetScreenEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, nullptr);
    pGlobal->DecRef();
}

TEST_F(MenuLibScreensTest, HandlersFromCodeAreNamedAfterTheirEventAndWarnWhenReplacing)
{
    tMLScreen* pScreen = MakeScreen("named");
    tMLScreenEventFn* pHandler = pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, ReturnsNull);
    ASSERT_NE(pHandler, nullptr);
    EXPECT_STREQ(pHandler->GetName(), "eventgainfocus");
    ASSERT_NE(pHandler->GetGroup(), nullptr);
    EXPECT_STREQ(pHandler->GetGroup()->GetName(), "named") << "in the group named after the screen";
    EXPECT_EQ(pScreen->GetScreenEvent(tMenuLib::EVENT_GAINFOCUS), pHandler);
    EXPECT_TRUE(m_Asserts.Messages().empty());

    // Registering again returns the same handler object with its function replaced. Two reports
    // are made, one about the named function and one about the screen's event.
    EXPECT_EQ(pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, ReturnsScreen), pHandler);
    EXPECT_TRUE(m_Asserts.Saw("Warning creating Event Fn when one already exists with a function pointer assigned!"));
    EXPECT_TRUE(m_Asserts.Saw("Warning using CreateAndRegisterEvent to override an event that is already set up!"));
    EXPECT_EQ(pScreen->CallEvent(tMenuLib::EVENT_GAINFOCUS, 0, nullptr, nullptr), &g_ScreenResult)
        << "the new function wins";

    // The event without a layout name still gets a name of its own.
    tMLScreenEventFn* pLast = pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTRENDERSCREEN, ReturnsNull);
    ASSERT_NE(pLast, nullptr);
    EXPECT_NE(pLast, pHandler);
    // Registers a handler for each event that precedes this one in the enumeration and compares
    // names. Two events sharing a name in the screen's group would share one handler, and setting
    // one would overwrite the other.
    for (int e = 0; e < tMenuLib::EVENT_POSTRENDERSCREEN; ++e)
        EXPECT_STRNE(pLast->GetName(),
                     pScreen->CreateAndRegisterEvent(static_cast<tMenuLib::tEvents>(e), ReturnsNull)->GetName());
}

TEST_F(MenuLibScreensTest, GlobalHandlersSetBeforeStartUpStay)
{
    tMLScreenEventFn* pGlobal = tMLScreenEventFn::Find("EarlyGlobal", true);
    tMLScreen::SetGlobalEvent(tMenuLib::EVENT_GAINFOCUS, pGlobal);
    // Initialise must not clear the table of global events, or handlers registered ahead of it
    // would be lost.
    tMLScreen::Initialise();
    EXPECT_EQ(tMLScreen::GetGlobalEvent(tMenuLib::EVENT_GAINFOCUS), pGlobal);
    pGlobal->DecRef();
}

TEST_F(MenuLibScreensTest, TheTimeStepIsTheArgumentOrTheMeasuredTimeAtMost100)
{
    // FLT_MAX asks for the measured time. This first update only sets the starting point, so its
    // own step is not checked.
    Lib().Update(FLT_MAX);
    g_MenuTestTime += 2000;
    Lib().Update(FLT_MAX);
    // 2000 ms have passed on the test clock, and the step is cut to 100.
    EXPECT_EQ(Lib().GetTimeStepMS(), 100.0f);
    Lib().Update(16.0f);
    EXPECT_EQ(Lib().GetTimeStepMS(), 16.0f);
    // The clock stood still during the 16 ms update, so the time measured next is exactly these 40
    // ms.
    g_MenuTestTime += 40;
    Lib().Update(FLT_MAX);
    EXPECT_EQ(Lib().GetTimeStepMS(), 40.0f);
}

TEST_F(MenuLibScreensTest, SlotsOutsideTheFourAreRefused)
{
    // Valid slots are 0 to 3, so 4 is the first one too high; -1 then tries the other end.
    Lib().SetCurrentUser(4, 1);
    EXPECT_TRUE(m_Asserts.Saw("Invalid UserIndex."));
    Lib().SetCurrentUser(-1, 1);
    EXPECT_EQ(Lib().GetNumActiveUsers(), 0);
    Lib().SetLastHighlightChangeTimeToNow(7);
    EXPECT_TRUE(m_Asserts.Saw("(User>=0) && (User<tMenuLib::MAXUSERS)"));
    for (long slot = 0; slot < tMenuLib::MAXUSERS; ++slot)
        EXPECT_EQ(Lib().GetCurrentUser(slot), -1);

    Lib().SetCurrentUser(2, 5);
    // The count is one more than the highest slot in use, so slot 2 alone makes it 3 although
    // slots 0 and 1 are empty.
    EXPECT_EQ(Lib().GetNumActiveUsers(), 3);
    Lib().SetAllowedUserMask(2, 1u << 5);
    EXPECT_EQ(Lib().GetCurrentUser(2), 5);
    // The mask now holds only user 6's bit, so user 5 is dropped from the slot. The mask is still
    // not zero, which keeps the slot in the count.
    Lib().SetAllowedUserMask(2, 1u << 6);
    EXPECT_EQ(Lib().GetCurrentUser(2), -1) << "its user is no longer allowed";
    EXPECT_EQ(Lib().GetNumActiveUsers(), 3);
    Lib().SetAllowedUserMask(2, 0);
    EXPECT_EQ(Lib().GetNumActiveUsers(), 0) << "lowered to one more than the highest slot with an allowed mask";
}

// ---- layout loading --------------------------------------------------------------------------------------------

class tFakeReader : public tMLLayoutReader
{
  public:
    bool Load(const char* pPath, bool, tMLBaseControl*, tMLScreen* pScreen) override
    {
        m_Paths.push_back(pPath);
        // The pointer is not kept: the control is found afterwards by its name, in the group that
        // is current while the screen loads.
        if (m_bMakeRoot)
            new tMLBaseControl(m_pRootName, tMLBaseControl::CTRLTYPE_BASE, true);
        if (m_pNested != nullptr)
        {
            const char* p = m_pNested;
            // Cleared before the inner screen is made, because that constructor calls Load on this
            // same reader; left set, it would start another load each time without end.
            m_pNested = nullptr;
            m_pInner = new tMLScreen(p, true, true);
        }
        m_Depths.push_back(pScreen != nullptr);
        return true;
    }
    void ReleaseCache() override { ++m_Releases; }

    std::vector<std::string> m_Paths;
    std::vector<bool> m_Depths;
    bool m_bMakeRoot = true;
    const char* m_pRootName = "croot";
    const char* m_pNested = nullptr;
    tMLScreen* m_pInner = nullptr;
    int m_Releases = 0;
};

TEST_F(MenuLibScreensTest, LoadingReadsTheLayoutThroughTheReader)
{
    tFakeReader reader;
    // The reader has to be in place before a screen is constructed, since the constructor itself
    // does the loading.
    tMLScreen::SetLayoutReader(&reader);
    tMLScreen* pScreen = new tMLScreen("Title", true, true);
    m_Owned.push_back(pScreen);
    // The name is put in lower case for the path, and the same goes for the group name checked
    // below.
    EXPECT_EQ(reader.m_Paths, (tStrings{"Screens/title.xml"}));
    ASSERT_NE(pScreen->GetRoot(), nullptr);
    EXPECT_STREQ(pScreen->GetRoot()->GetName(), "croot");
    EXPECT_STREQ(pScreen->GetRoot()->GetGroup()->GetName(), "title") << "controls live in the screen's group";
    EXPECT_TRUE(pScreen->IsLoaded());
    EXPECT_EQ(reader.m_Releases, 1);

    // "cscreen" serves when there is no "croot"; with neither the screen has no root and is not loaded.
    reader.m_pRootName = "cscreen";
    tMLScreen* pOther = new tMLScreen("Other", true, true);
    m_Owned.push_back(pOther);
    ASSERT_NE(pOther->GetRoot(), nullptr);
    EXPECT_STREQ(pOther->GetRoot()->GetName(), "cscreen");
    reader.m_bMakeRoot = false;
    tMLScreen* pEmpty = new tMLScreen("Empty", true, true);
    m_Owned.push_back(pEmpty);
    EXPECT_EQ(pEmpty->GetRoot(), nullptr);
    EXPECT_FALSE(pEmpty->IsLoaded());

    // A screen loaded inside another's load keeps the reader's cache until the outer load ends.
    reader.m_Releases = 0;
    reader.m_bMakeRoot = true;
    reader.m_pRootName = "croot";
    reader.m_pNested = "Inner";
    tMLScreen* pOuter = new tMLScreen("Outer", true, true);
    m_Owned.push_back(pOuter);
    m_Owned.push_back(reader.m_pInner);
    // Two loads ran, but only the outer one released the cache. A release by the inner screen
    // would make this 2.
    EXPECT_EQ(reader.m_Releases, 1);
    EXPECT_TRUE(reader.m_pInner->IsLoaded());
    // The reader is a local object, so the static pointer to it must be cleared before the test
    // ends.
    tMLScreen::SetLayoutReader(nullptr);

    // Without a reader no layout is read: screens are built in code.
    tMLScreen* pCode = new tMLScreen("Code", true, true);
    m_Owned.push_back(pCode);
    EXPECT_FALSE(pCode->IsLoaded());
    EXPECT_TRUE(m_Asserts.Messages().empty());

    tMLScreen* pTwin = new tMLScreen("Code", false, true);
    // A duplicate name is reported, but the object still exists and needs an owner like the
    // others.
    EXPECT_TRUE(m_Asserts.Saw("Screen name already exists"));
    m_Owned.push_back(pTwin);
}

TEST_F(MenuLibScreensTest, LayoutSizesScaleToWholeUnits)
{
    // The odd height cannot be halved evenly: 742.5 becomes 742 above the centre and 743 below, so
    // the two still add up to 1485.
    tMLScreen::SetScreenSize(1920, 1485, 1.0f, 1.0f);
    const tZQ2DBox& r = tMLScreen::GetLayoutRect();
    EXPECT_EQ(r.TopLeft.X, -960.0f);
    EXPECT_EQ(r.TopLeft.Y, -742.0f);
    EXPECT_EQ(r.BotRight.X, 960.0f);
    EXPECT_EQ(r.BotRight.Y, 743.0f);
    MakeScreen("sized");
    EXPECT_EQ(tMLScreen::m_sScreenX, -960);
    EXPECT_EQ(tMLScreen::m_sScreenY, -742);
    EXPECT_EQ(tMLScreen::m_sScreenW, 1920);
    EXPECT_EQ(tMLScreen::m_sScreenH, 1485);

    // Products are cut to whole numbers, 37.9 to 37 and 0.5 x 3 = 1.5 to 1. A size of at least 1
    // does not shrink to nothing: 0.5 x 1.5 = 0.75 gives 1, while an unscaled 0.5 gives 0.
    // 2147483520 is the largest float below 2 to the power of 31.
    struct
    {
        float Scale, Size, Expected;
    } table[] = {
        {1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 37.9f, 37.0f}, {0.5f, 1.5f, 1.0f},
        {0.5f, 2.0f, 1.0f}, {0.5f, 3.0f, 1.0f}, {0.5f, 10.0f, 5.0f},  {2.0f, 1.5f, 3.0f},
        // Layout numbers past any screen, or not numbers, stay whole numbers inside the 32-bit range.
        {1.0f, 1e30f, 2147483520.0f},   {2.0f, INFINITY, 2147483520.0f},
        {1.0f, -INFINITY, -2147483520.0f}, {1.0f, NAN, 0.0f},
    };
    for (const auto& c : table)
    {
        tMLScreen::SetScreenSize(1920, 1080, c.Scale, c.Scale);
        EXPECT_EQ(tMLScreen::ScaleX(c.Size), c.Expected) << c.Scale << " " << c.Size;
        EXPECT_EQ(tMLScreen::ScaleY(c.Size), c.Expected) << c.Scale << " " << c.Size;
    }
    // The size is static and outlasts the test, so the extreme scales must not stay in force.
    tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
}
} // namespace

namespace
{
TEST_F(MenuLibScreensTest, StartUpMakesTheGlobalStoreWhichTheUpdateTiltsWithThePointer)
{
    tMenuLib::Get().Initialise(nullptr, false);
    tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS();
    ASSERT_NE(pGlobal, nullptr);
    EXPECT_STREQ(pGlobal->GetName(), "mlglobalds");
    ASSERT_NE(pGlobal->GetGroup(), nullptr);
    EXPECT_STREQ(pGlobal->GetGroup()->GetName(), "corvane");
    EXPECT_EQ(pGlobal->GetGroup()->GetParent(), tZQAssetPool::GetRoot());
    EXPECT_EQ(tMenuLib::Get().GetAllowedUserMask(0), 0xFFFFFFFFu) << "slot 0 may be driven by any controller";
    // Without a pointer the rotation is the identity: the start-up translation is gone after the first update.
    tMenuLib::Get().Update(16.0f);
    msmatrix m;
    // The whole matrix is compared, so a translation left in any off-diagonal element would fail
    // as surely as a wrong rotation.
    pGlobal->GetMSMatrix(&m, tMLGlobalDS::VAR_MATRIX);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(m.m44[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}
} // namespace
