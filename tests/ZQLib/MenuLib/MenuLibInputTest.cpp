// Reading the menu users' controllers: debounce and repeat, ignoring input, take-over of idle slots, and
// controllers that go missing.
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"

namespace
{
constexpr uint32_t LEFT = 0x1;
constexpr uint32_t BUTTON1 = tMenuLib::ACTION_BUTTON1;
constexpr uint32_t START = tMenuLib::ACTION_START;

class MenuLibInputTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        g_ZQCB_UsersPadRemoved.AddFn(OnRemoved, this);
        g_ZQCB_UsersPadInserted.AddFn(OnInserted, this);
    }
    void TearDown() override
    {
        g_ZQCB_UsersPadRemoved.RemoveFn(OnRemoved, this);
        g_ZQCB_UsersPadInserted.RemoveFn(OnInserted, this);
        tMenuLibTest::TearDown();
    }

    // Slot n driven by input user n, the only user it allows.
    void Slots(long n)
    {
        for (long slot = 0; slot < n; ++slot)
        {
            Lib().SetAllowedUserMask(slot, 1u << slot);
            Lib().SetCurrentUser(slot, slot);
        }
    }
    // One poll, a debounce tick (just over 25 ms) after the last.
    uint32_t Poll(long slot = 0, uint32_t ms = 26)
    {
        g_MenuTestTime += ms;
        Lib().PollInput();
        return static_cast<uint32_t>(Lib().GetButtons(slot));
    }
    // The polls, from the first, on which a held bit acted.
    std::vector<int> ActingPolls(uint32_t bit, int polls)
    {
        std::vector<int> acting;
        for (int i = 0; i < polls; ++i)
            if ((Poll() & bit) != 0)
                acting.push_back(i);
        return acting;
    }
    static tMenuLib& Lib() { return tMenuLib::Get(); }
    tFakeUser& User(uint32_t n) { return m_pInput->User(n); }

    static long OnRemoved(void* pData, void* pSelf)
    {
        static_cast<MenuLibInputTest*>(pSelf)->m_Removed.push_back(*static_cast<uint32_t*>(pData));
        return 0;
    }
    static long OnInserted(void* pData, void* pSelf)
    {
        static_cast<MenuLibInputTest*>(pSelf)->m_Inserted.push_back(*static_cast<uint32_t*>(pData));
        return 0;
    }
    std::vector<uint32_t> m_Removed, m_Inserted;
};

using tPolls = std::vector<int>;

TEST_F(MenuLibInputTest, AHeldDirectionActsAtOnceThenRepeatsAfter18TicksThenEvery2)
{
    Slots(1);
    Poll();
    User(0).Hold(LEFT);
    // The counter runs down one tick a poll: the press acts, waits out 18 ticks, acts on the poll after the
    // counter reached zero, and from then on waits 2 ticks between repeats.
    EXPECT_EQ(ActingPolls(LEFT, 29), (tPolls{0, 19, 22, 25, 28}));
    EXPECT_EQ(Lib().GetNoDebounceButtons(0), LEFT) << "the held bits before repeat suppression";

    // Letting go resets the delay to 18 ticks.
    User(0).Hold(0);
    EXPECT_EQ(Poll(), 0u);
    EXPECT_EQ(Lib().GetReleasedButtons(0), LEFT);
    User(0).Hold(LEFT);
    EXPECT_EQ(ActingPolls(LEFT, 21), (tPolls{0, 19}));

    // Polls closer together than a tick do not run the counter down faster.
    User(0).Hold(0);
    Poll();
    User(0).Hold(LEFT);
    std::vector<int> acting;
    for (int i = 0; i < 40; ++i)
        if ((Poll(0, 13) & LEFT) != 0)
            acting.push_back(i);
    EXPECT_EQ(acting, (tPolls{0, 37}));
}

TEST_F(MenuLibInputTest, AHeldAcceptRepeatsOnlyOnAHighlightWhoseStyleAutoRepeats)
{
    Slots(1);
    tMLScreen* pScreen = MakeScreen("rep");
    int data = 0;
    Lib().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, &data, false, false);
    Lib().GoTo(pScreen, 0, true);
    Lib().DoGoTo();
    ASSERT_EQ(tMLHistory::Get().GetCurrentScreen(), pScreen);
    tMLBaseControl* pButton = MakeControl("repbutton", pScreen->GetRoot());
    pScreen->SetHighlighted(0, pButton);
    tMLStyle::Initialise();
    tMLStyle* pStyle = new tMLStyle("Repeat", "", false, 1, 60);
    pStyle->IncRef();
    pButton->SetStyle(pStyle, false);

    // Without auto repeat a held accept button is reported on every poll. With it the press is paced exactly like a
    // direction: it acts once, waits out 18 ticks, then repeats every 2 (it never acts twice before the delay).
    tPolls everyPoll(29);
    for (int i = 0; i < 29; ++i)
        everyPoll[i] = i;
    const struct
    {
        bool AutoRepeat;
        tPolls Acting;
    } cases[] = {
        {false, everyPoll},
        {true, {0, 19, 22, 25, 28}},
    };
    for (const auto& c : cases)
    {
        pStyle->SetAutoRepeat(c.AutoRepeat);
        User(0).Hold(0);
        Poll();
        Poll();
        User(0).Hold(BUTTON1);
        EXPECT_EQ(ActingPolls(BUTTON1, 29), c.Acting) << "auto repeat " << c.AutoRepeat;
    }
    pButton->SetStyle(nullptr, false);
    pStyle->Release();
}

TEST_F(MenuLibInputTest, AnAnaloguePortRepeatsFasterTheHarderItIsPressed)
{
    // After the first 18 ticks the interval is trunc((1 - pressure) x 18) ticks, at least 1.
    struct
    {
        float Pressure;
        tPolls Acting;
    } table[] = {
        {0.0f, {0, 19, 38}},
        {0.5f, {0, 19, 29, 39}},
        {0.9f, {0, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}}, // 1.8 ticks: 1
        {1.0f, {0, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}}, // 0 ticks: at least 1
    };
    Slots(1);
    m_pInput->Port().m_Type = tZQInput::ANALOGUE;
    for (const auto& c : table)
    {
        User(0).Hold(0);
        Poll();
        User(0).Analogue(tZQInput::INDEX_LEFT, c.Pressure);
        User(0).Hold(LEFT);
        EXPECT_EQ(ActingPolls(LEFT, 40), c.Acting) << c.Pressure;
    }
}

TEST_F(MenuLibInputTest, AMousesButtonsCanBeSwitchedOff)
{
    Slots(1);
    m_pInput->Port().m_Type = tZQInput::MOUSE;
    tMenuLib::SetDisableMouseButtons(true);
    User(0).Hold(BUTTON1);
    EXPECT_EQ(Poll(), 0u);
    tMenuLib::SetDisableMouseButtons(false);
    EXPECT_EQ(Poll(), BUTTON1);
}

TEST_F(MenuLibInputTest, HoldingStartFreezesARunningRepeat)
{
    Slots(1);
    Poll();
    User(0).Hold(LEFT | START);
    EXPECT_EQ(ActingPolls(LEFT, 60), (tPolls{0}));
    User(0).Hold(LEFT);
    EXPECT_EQ(ActingPolls(LEFT, 20), (tPolls{18})) << "the counter goes on from where it stood";
}

TEST_F(MenuLibInputTest, ButtonsHeldWhenDebouncedActOnlyAfterARelease)
{
    Slots(1);
    Poll();
    User(0).Hold(BUTTON1 | LEFT);
    Lib().DebounceButtons();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Poll(), 0u) << i;
    User(0).Hold(BUTTON1);
    EXPECT_EQ(Poll(), 0u) << "still the same press";
    User(0).Hold(0);
    Poll();
    User(0).Hold(BUTTON1);
    EXPECT_EQ(Poll(), BUTTON1);
}

TEST_F(MenuLibInputTest, IgnoringWaitsUntilEveryActiveSlotLetsGo)
{
    Slots(2);
    Poll(0);
    User(0).Hold(BUTTON1 | LEFT);
    User(1).Hold(BUTTON1);
    Lib().SetIgnoreInput(false, BUTTON1);
    EXPECT_EQ(Poll(0), 0u);
    EXPECT_EQ(Lib().GetButtons(1), 0u);
    User(0).Hold(LEFT);
    EXPECT_EQ(Poll(0), 0u) << "slot 1 still holds the button";
    EXPECT_TRUE(Lib().GetIgnoreInput());
    User(1).Hold(0);
    Poll(0);
    EXPECT_FALSE(Lib().GetIgnoreInput());
    EXPECT_EQ(Lib().GetReleasedButtons(1), 0u) << "nothing was held while ignored";

    Lib().SetIgnoreInput(true, 0);
    User(0).Hold(BUTTON1);
    EXPECT_EQ(Poll(0), 0u);
    Lib().SetIgnoreInput(false, 0);
    EXPECT_EQ(Poll(0), BUTTON1);
}

TEST_F(MenuLibInputTest, AnIdleSlotIsTakenOverByAnotherAllowedController)
{
    Lib().SetAllowedUserMask(0, 0x7);
    Lib().SetCurrentUser(0, 0);
    User(0).Hold(BUTTON1);
    Poll();
    User(0).Hold(0);
    User(1).Hold(BUTTON1);
    Poll(0, 50);
    EXPECT_EQ(Lib().GetCurrentUser(0), 0) << "the slot's own user acted within 100 ms";
    User(1).Hold(0);
    User(2).Connect(false);
    User(2).Hold(BUTTON1);
    Poll(0, 101);
    EXPECT_EQ(Lib().GetCurrentUser(0), 0) << "a disconnected controller does not take over";
    User(2).Connect(true);
    Lib().SetAllowedUserMask(1, 0x4);
    Poll();
    EXPECT_EQ(Lib().GetCurrentUser(0), 2);
    EXPECT_EQ(Lib().GetAllowedUserMask(0), 0x4u) << "the new user is the slot's only one";
    EXPECT_EQ(Lib().GetAllowedUserMask(1), 0x0u) << "and no other slot's";
    EXPECT_EQ(Lib().GetCurrentUser(1), -1);
    EXPECT_EQ(User(2).VibrateStops(), 1) << "its rumble is stopped";
    EXPECT_EQ(Lib().GetLastInputTime(0), g_MenuTestTime);

    // A slot without a user takes the first connected allowed one, pressed or not.
    Lib().SetAllowedUserMask(1, 0x3);
    User(0).Connect(false);
    Poll();
    EXPECT_EQ(Lib().GetCurrentUser(1), 1);
    EXPECT_EQ(Lib().GetAllowedUserMask(1), 0x2u);
}

TEST_F(MenuLibInputTest, OnlyWatchedSlotsReportMissingControllers)
{
    Slots(2);
    User(1).Hold(BUTTON1);
    Poll();
    Poll();
    ASSERT_EQ(Lib().GetButtons(1), BUTTON1);
    // Slot 1 is not watched (the insertion mask is 1): its controller going is not told, and it still reports
    // the release of what it held.
    User(1).Connect(false);
    Poll();
    EXPECT_TRUE(m_Removed.empty());
    EXPECT_EQ(Lib().GetReleasedButtons(1), BUTTON1);
    EXPECT_EQ(tMenuLib::GetNoPadConnected(), 0u);

    // Slot 0's controller going is told once; while it stays away the slot reports no releases.
    User(0).Hold(BUTTON1);
    Poll();
    User(0).Connect(false);
    Poll();
    Poll();
    EXPECT_EQ(m_Removed, (std::vector<uint32_t>{1u}));
    EXPECT_EQ(Lib().GetReleasedButtons(0), 0u);
    EXPECT_EQ(tMenuLib::GetNoPadConnected(), 1u);
    User(0).Connect(true);
    Poll();
    EXPECT_EQ(m_Inserted, (std::vector<uint32_t>{1u}));

    // With the mask at 0 no controller counts as missing; while loading none does either.
    Lib().SetInsertionUserMask(0);
    User(0).Connect(false);
    Poll();
    EXPECT_EQ(m_Removed.size(), 1u);
    Lib().SetInsertionUserMask(1);
    Lib().SetLoading(true);
    Poll();
    EXPECT_EQ(m_Removed.size(), 1u);
}

TEST_F(MenuLibInputTest, MissingControllersCountOnlyOnceAllWerePresent)
{
    Slots(1);
    User(0).Connect(false);
    for (int i = 0; i < 5; ++i)
        Poll();
    EXPECT_TRUE(m_Removed.empty()) << "never reported, let alone every frame";
    EXPECT_EQ(tMenuLib::GetNoPadConnected(), 0u);
    User(0).Connect(true);
    Poll();
    User(0).Connect(false);
    Poll();
    EXPECT_EQ(m_Removed, (std::vector<uint32_t>{1u}));
}
} // namespace
