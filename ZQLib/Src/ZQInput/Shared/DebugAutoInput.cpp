/*
 * Plays random buttons and directions into user 0's sample once a frame countdown has run out.
 * SetUpOnce loads the countdown from the registry, and Process, called once per frame, first runs
 * it down and then adds input until real input reloads it. Buttons and directions have separate
 * timers but share one analogue value. The set-up flag and last direction live outside the object,
 * so Reset clears them separately.
 */
#include "ZQInput/DebugAutoInput.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQSys/ZQSys.h"

#include <cstdlib>

tDebugAutoInput DebugAutoInput;

namespace
{
constexpr uint32_t kNever = 0xFFFFFFFF;
const char* const kKey = "soaktest";

const uint32_t s_ButtonChoices[] = {
    tZQInput::ACTION_SELECT,  tZQInput::ACTION_BACK,      tZQInput::ACTION_BUTTON1,    tZQInput::ACTION_BUTTON2,
    tZQInput::ACTION_BUTTON3, tZQInput::ACTION_BUTTON4,   tZQInput::ACTION_WINGLEFT,   tZQInput::ACTION_WINGRIGHT,
    tZQInput::ACTION_START,   tZQInput::ACTION_BUTTON5,   tZQInput::ACTION_BUTTON6,    tZQInput::ACTION_BUTTON7,
    tZQInput::ACTION_BUTTON8, tZQInput::ACTION_WINGLLEFT, tZQInput::ACTION_WINGLRIGHT, tZQInput::ACTION_STOP,
    tZQInput::ACTION_STICK,   tZQInput::ACTION_STICK2,
};
// Must equal the length of the table above, since it bounds the index drawn in Process.
constexpr int32_t kNumButtonChoices = 18;

const uint32_t s_DirectionChoices[] = {
    tZQInput::ACTION_UP,  tZQInput::ACTION_DOWN,  tZQInput::ACTION_LEFT,  tZQInput::ACTION_RIGHT,
    tZQInput::ACTION_UP2, tZQInput::ACTION_DOWN2, tZQInput::ACTION_LEFT2, tZQInput::ACTION_RIGHT2,
};

bool s_SetUp = false;
int32_t s_LastDirection = 0;

// The number of odd results of rand() before the first even one.
int32_t CountOddRuns()
{
    int32_t n = 0;
    while (std::rand() & 1)
        ++n;
    return n;
}
} // namespace

void tDebugAutoInput::SetUpOnce()
{
    if (s_SetUp)
        return;
    s_SetUp = true;
    m_Delay = ZQSys_GetRegInt(kKey, kNever);
    m_On = m_Delay != kNever;
}

void tDebugAutoInput::Reset()
{
    *this = tDebugAutoInput{};
    s_SetUp = false;
    s_LastDirection = 0;
}

void tDebugAutoInput::Process(tZQInput::tReadData& sample)
{
    if (!m_On)
        return;
    if (m_Delay != 0 && m_Delay != kNever)
    {
        --m_Delay;
        return;
    }
    bool realInput = sample.m_Pressed != 0;
    for (int32_t i = 0; i < tZQInput::NUM_DIGITAL; ++i)
        if (sample.m_AnalogueValues[i] > 0.1f)
            realInput = true;
    // The key is read again, so a changed value takes effect here. With a value of 0 the wait is
    // over at once and automatic input is added even to this frame's real input.
    if (realInput)
        m_Delay = ZQSys_GetRegInt(kKey, kNever);
    if (m_Delay != 0)
        return;

    // A private sequence: the seed moves on by one draw per frame.
    std::srand(m_Seed);
    std::rand();
    // Taken before the draws below, whose number varies, so the next seed depends on this one
    // alone.
    m_Seed = static_cast<uint32_t>(std::rand());

    if (--m_ButtonTimer <= 0)
        m_Button = 0;
    // A timer of 3 holds the buttons for three frames, releases them for one at 0, and makes a new
    // choice at -1.
    if (m_ButtonTimer < 0)
    {
        const int32_t n = CountOddRuns() / 2;
        m_ButtonTimer = 1;
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t k = 0;
            int32_t r = std::rand() % 3;
            while (r == 2)
            {
                k += 2;
                r = std::rand() % 3;
            }
            // Draws of 2, 2, 1 give 4 + 1 - 2 = 3, ACTION_BUTTON2. A first draw of 0 gives -2,
            // taken as entry 0, and a first draw of 1 gives -1, the long hold.
            int32_t e = k + r - 2;
            if (e < -1)
                e = 0;
            else if (e >= kNumButtonChoices)
                e = std::rand() % kNumButtonChoices;
            if (e >= 0)
                m_Button |= static_cast<int32_t>(s_ButtonChoices[e]);
            else
                m_ButtonTimer = 50; // a long hold, or a long pause
        }
        m_AnalogueValue = ZQAlgebra_RndF(1.0f);
        while (std::rand() % 3 != 0)
            ++m_ButtonTimer;
    }
    sample.m_Pressed |= static_cast<uint32_t>(m_Button);

    if (--m_MoveTimer <= 0)
        m_MoveButton = 0;
    if (m_MoveTimer < 0)
    {
        int32_t runs = 0;
        while (ZQAlgebra_Rnd(2) != 0)
            ++runs;
        const int32_t n = runs / 2;
        for (int32_t i = 0; i < n; ++i)
        {
            // Three or more odd draws, about one time in eight, are needed to change direction;
            // otherwise the last one is repeated.
            if (CountOddRuns() > 2)
            {
                s_LastDirection = std::rand() % 5;
                if (s_LastDirection == 4)
                    s_LastDirection = std::rand() % 7;
            }
            m_MoveButton |= static_cast<int32_t>(s_DirectionChoices[s_LastDirection]);
        }
        m_AnalogueValue = ZQAlgebra_RndF(1.0f);
        m_MoveTimer = 1;
        while (std::rand() % 3 != 0)
            ++m_MoveTimer;
    }

    // The directions stay off until the next move choice, even if START is released sooner.
    if (m_Button & tZQInput::ACTION_START)
        m_MoveButton = 0;
    const uint32_t held = static_cast<uint32_t>(m_MoveButton | m_Button);
    for (int32_t i = 0; i < tZQInput::NUM_DIGITAL; ++i)
        if (held & (1u << i))
            sample.m_AnalogueValues[i] = m_AnalogueValue;
    sample.m_Pressed |= static_cast<uint32_t>(m_MoveButton);
}
