// Reading the menu users' controllers once a frame: take-over of idle slots, missing controllers, and the
// debounce that blocks held buttons and makes directions repeat.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>

namespace
{
// Bounds the slots. A slot is an index into the menu's per-user arrays, and m_sCurrentUser maps it
// to an input user, or to -1 for none. The two numberings differ, so a mask of one must not be
// tested with the other.
constexpr int32_t MAXUSERS = tMenuLib::MAXUSERS;

// Input users whose controller is missing, and whether all were present once.
uint32_t sNoPadConnected = 0;
bool PadHasBeenConnected = false;

// Per slot: the debounce state.
struct tDebounceState
{
    // Cleared by ResetInputState; the next Debounce then refills every array below before using
    // it.
    bool bStarted = false;
    int32_t CurrentRate[MAXUSERS];
    uint32_t FrameTimer[MAXUSERS];
    int32_t Debounce[MAXUSERS];
    int32_t DebounceTimer[MAXUSERS];
    // This and the next array are only compared with the highlight by address, never followed.
    tMLBaseControl* pPreviousAutoRepeatButton[MAXUSERS];
    tMLBaseControl* pButtonPressedOn[MAXUSERS];
};
tDebounceState s_State;

// The range is tested while the number is still signed, so the -1 of an empty slot gives null
// instead of turning into a huge index.
tZQInput::tReadData* Sample(long user)
{
    if (user < 0 || user >= static_cast<long>(tZQInput::NUM_USERS))
        return nullptr;
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(user));
    return pUser != nullptr ? pUser->ReadInput() : nullptr;
}

bool Connected(long user)
{
    if (user < 0 || user >= static_cast<long>(tZQInput::NUM_USERS))
        return false;
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(user));
    return pUser != nullptr && pUser->IsInputConnected();
}

// The kind of the controller port that the user's mapping names for an action.
tZQInput::tDeviceType PortType(long user, tZQInput::tIndex index)
{
    // The user is not range-checked here as it is in Sample, so the caller must pass one that has
    // just given a sample.
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(user));
    if (pUser == nullptr)
        return tZQInput::NONE;
    const int32_t port = pUser->GetMapping().m_Map[index].m_Port;
    if (port < 0 || port >= static_cast<int32_t>(tZQInput::NUM_PORTS))
        return tZQInput::NONE;
    tZQInput::tPort* pPort = tZQInput::Get()->GetPort(static_cast<uint32_t>(port));
    return pPort != nullptr ? pPort->GetType() : tZQInput::NONE;
}

// The -1 of an empty slot gives an empty mask, so callers can combine the result without a test
// and no shift is out of range.
uint32_t UserBit(long user)
{
    return user >= 0 && user < 32 ? 1u << user : 0u;
}

tMLBaseControl* Highlighted(long slot)
{
    tMLScreen* pScreen = tMLHistory::Get().GetCurrentScreen();
    return pScreen != nullptr ? pScreen->GetHighlighted(slot) : nullptr;
}
} // namespace

void tMenuLib::ResetInputState()
{
    sNoPadConnected = 0;
    PadHasBeenConnected = false;
    s_State.bStarted = false;
}

// The mask has one bit per input user, not per slot, as the last PollInput left it after dropping
// unwatched slots.
uint32_t tMenuLib::GetNoPadConnected()
{
    return sNoPadConnected;
}

// An ignore set with true lasts until another call. With false and a mask, input stays ignored
// until PollInput has seen each of those buttons up; with false and 0 it resumes at once.
void tMenuLib::SetIgnoreInput(bool IgnoreInput, unsigned long WaitForButtonRelease)
{
    if (IgnoreInput)
    {
        m_IgnoreInput = true;
        // An older wait is dropped, or the next poll could end the ignore that was just asked for.
        m_IgnoreInputWaitForButtonRelease = 0;
    }
    else if (WaitForButtonRelease != 0)
    {
        m_IgnoreInput = true;
        m_IgnoreInputWaitForButtonRelease = static_cast<uint32_t>(WaitForButtonRelease);
    }
    else
    {
        m_IgnoreInput = false;
        m_IgnoreInputWaitForButtonRelease = 0;
    }
}

// All ones is only a mark: the next Debounce narrows it to the buttons then held, and each is
// blocked until let go. Slots that are not active keep the mark until they are.
void tMenuLib::DebounceButtons()
{
    for (uint32_t& rBlocked : m_Debounce)
        rBlocked = 0xFFFFFFFFu;
}

unsigned long tMenuLib::GetButtons(long User) const
{
    return User >= 0 && User < MAXUSERS ? m_Buttons[User] : 0;
}

// The value lasts until the next poll, which also takes it as what was held before: a bit set here
// but not really held then comes out as released.
void tMenuLib::SetButtons(long User, unsigned long Buttons)
{
    if (User >= 0 && User < MAXUSERS)
        m_Buttons[User] = static_cast<uint32_t>(Buttons);
}

unsigned long tMenuLib::GetReleasedButtons(long User) const
{
    return User >= 0 && User < MAXUSERS ? m_ReleasedButtons[User] : 0;
}

void tMenuLib::SetReleasedButtons(long User, unsigned long Buttons)
{
    if (User >= 0 && User < MAXUSERS)
        m_ReleasedButtons[User] = static_cast<uint32_t>(Buttons);
}

// Unlike GetButtons, this includes a direction that is waiting to repeat; only bits blocked by
// m_Debounce are left out.
unsigned long tMenuLib::GetNoDebounceButtons(long User) const
{
    return User >= 0 && User < MAXUSERS ? m_NoDebounceButtons[User] : 0;
}

// The order matters: slots get their users first, then missing controllers are worked out and
// told, then the old buttons are saved, Debounce replaces them, and releases come from the
// difference. The screen is told last, when all of these are settled.
void tMenuLib::PollInput()
{
    const uint32_t previousNoPad = sNoPadConnected;
    sNoPadConnected = 0;
    tMLScreen* pScreen = tMLHistory::Get().GetCurrentScreen();

    for (long slot = 0; slot < MAXUSERS; ++slot)
    {
        const long user = m_sCurrentUser[slot];
        tZQInput::tReadData* pSample = nullptr;
        if (user >= 0)
        {
            pSample = Sample(user);
            if (!Connected(user))
            {
                pSample = nullptr;
                sNoPadConnected |= UserBit(user);
            }
        }
        if (pSample != nullptr && pSample->m_Pressed != 0)
        {
            // Pointing around with the directions alone does not count as the user acting.
            if (!(pSample->m_ValidCursorRead && (pSample->m_Pressed & ~ACTION_DPAD_ALL) == 0))
            {
                if (pScreen != nullptr)
                    pScreen->CloseToolTip();
                SetLastInputTimeToNow(slot);
            }
            continue;
        }
        // A connected but idle user keeps the slot until TakeOverMS has passed since its last
        // input. An empty slot, or one whose controller is missing, goes straight to the search.
        if (pSample != nullptr && ZQSys_TimeDiff(m_sLastInputTime[slot], ZQSys_GetTime()) <= TakeOverMS)
            continue;
        for (uint32_t u = 0; u < tZQInput::NUM_USERS; ++u)
        {
            if ((m_AllowedUsers[slot] & (1u << u)) == 0 || !Connected(u))
                continue;
            tZQInput::tReadData* pOther = Sample(u);
            const bool pressed = pOther != nullptr && pOther->m_Pressed != 0;
            // An empty slot takes the first connected user it allows without a press; an occupied
            // one changes hands only on a press. The lowest-numbered match wins.
            if (!pressed && m_sCurrentUser[slot] != -1)
                continue;
            tZQInput::Get()->GetUser(u)->Vibrate(0.0f, 0);
            SetCurrentUser(slot, static_cast<long>(u));
            sNoPadConnected &= ~(1u << u);
            SetLastInputTimeToNow(slot);
            if (pScreen != nullptr)
                pScreen->CloseToolTip();
            // The slot is now tied to this user and the others lose it, so one controller cannot
            // drive two slots. With two slots both allowing 0xF, user 2 taken by the first leaves
            // them 0x4 and 0xB.
            m_AllowedUsers[slot] = 1u << u;
            for (long other = 0; other < MAXUSERS; ++other)
                if (other != slot)
                    m_AllowedUsers[other] &= ~(1u << u);
            break;
        }
    }

    if (m_sLoading)
        sNoPadConnected = 0;

    // Only the controllers of watched slots count as missing.
    uint32_t unwatched = 0;
    for (long slot = 0; slot < MAXUSERS; ++slot)
        if ((m_InsertionUsers & (1u << slot)) == 0)
            unwatched |= UserBit(m_sCurrentUser[slot]);
    sNoPadConnected &= ~unwatched;
    // Missing controllers count only once every one was present; deciding that before the changes are told
    // keeps a program started without controllers from reporting the same removal every frame.
    if (sNoPadConnected == 0)
        PadHasBeenConnected = true;
    else if (!PadHasBeenConnected)
        sNoPadConnected = 0;
    // The callbacks' data is the address of the mask of input users.
    uint32_t removed = (sNoPadConnected & ~previousNoPad) & ~unwatched;
    // Both masks are worked out before either callback runs. With 0b01 missing before and 0b10
    // now, removed is 0b10 and inserted is 0b01.
    uint32_t inserted = (previousNoPad & ~sNoPadConnected) & ~unwatched;
    if (removed != 0)
        g_ZQCB_UsersPadRemoved.CallFns(&removed);
    if (inserted != 0)
        g_ZQCB_UsersPadInserted.CallFns(&inserted);

    for (long slot = 0; slot < MAXUSERS; ++slot)
        if (m_pCursors[slot] != nullptr)
        {
            m_pCursors[slot]->Poll();
            if (m_pCursors[slot]->HasMoved())
                m_MouseMoved[slot] = true;
        }

    uint32_t previousHeld[MAXUSERS] = {};
    for (long slot = 0; slot < m_NumActiveUsers; ++slot)
    {
        // Saved before Debounce overwrites m_Buttons. A short-cut button added here comes out as
        // released in this same poll unless it is really held.
        previousHeld[slot] = m_Buttons[slot] | tMLScreen::GetAndZeroShortCutButtons(slot);
        if ((sNoPadConnected & UserBit(m_sCurrentUser[slot])) != 0 || m_IgnoreInput)
        {
            // Otherwise a lost controller or ignored input would look like the release of
            // everything that was held.
            previousHeld[slot] = 0;
            m_ReleasedButtons[slot] = 0;
        }
    }

    Debounce();

    if (m_IgnoreInputWaitForButtonRelease != 0)
    {
        uint32_t held = 0;
        for (long slot = 0; slot < m_NumActiveUsers; ++slot)
            if (const tZQInput::tReadData* pSample =
                    Connected(m_sCurrentUser[slot]) ? Sample(m_sCurrentUser[slot]) : nullptr)
                held |= pSample->m_Pressed;
        // Bits can only leave the mask, so the buttons need not be up together: 0x30 with 0x10
        // held becomes 0x10, and a later poll holding only 0x20 ends the wait. Input then counts
        // from that same poll.
        m_IgnoreInputWaitForButtonRelease &= held;
        if (m_IgnoreInputWaitForButtonRelease == 0)
            SetIgnoreInput(false, 0);
    }

    for (long slot = 0; slot < m_NumActiveUsers; ++slot)
    {
        if (m_IgnoreInput)
        {
            m_Buttons[slot] = 0;
            m_NoDebounceButtons[slot] = 0;
        }
        // Released: held last frame and no longer held at all (a direction waiting to repeat is still held).
        m_ReleasedButtons[slot] = previousHeld[slot] & ~(m_Buttons[slot] | m_NoDebounceButtons[slot]);
    }

    if (pScreen != nullptr)
    {
        pScreen->CallEvent(EVENT_POSTREADINPUT, 0, nullptr, nullptr);
        for (long slot = 0; slot < m_NumActiveUsers; ++slot)
        {
            tMLBaseControl* pHighlight = pScreen->GetHighlighted(slot);
            if (pHighlight != nullptr && pHighlight->GetSelectFn() != nullptr)
                pHighlight->GetSelectFn()->Call(pHighlight, nullptr, ACTION_POSTREADINPUT, slot);
        }
        // m_Buttons is read again after the event and the select functions, so a direction they
        // took away with SetButtons does not reach the screen.
        for (long slot = 0; slot < m_NumActiveUsers; ++slot)
            if ((m_Buttons[slot] & ACTION_DPAD_ALL) != 0)
                if (pScreen != nullptr)
                    pScreen->ReceivedDigitalInput(slot);
    }
}

// Splits the held buttons in two. Repeatable ones act once, then wait between repeats; the rest
// pass on every poll while held, so a caller wanting a single action from them blocks them with
// DebounceButtons.
void tMenuLib::Debounce()
{
    tDebounceState& s = s_State;
    if (!s.bStarted)
    {
        for (long slot = 0; slot < MAXUSERS; ++slot)
        {
            s.CurrentRate[slot] = DebounceRate;
            s.Debounce[slot] = DebounceDelay;
            s.DebounceTimer[slot] = DebounceDelay;
            s.FrameTimer[slot] = 0;
            s.pPreviousAutoRepeatButton[slot] = nullptr;
            s.pButtonPressedOn[slot] = nullptr;
        }
        s.bStarted = true;
    }
    const uint32_t now = ZQSys_GetTime();
    const long users = std::min<long>(m_NumActiveUsers, MAXUSERS);
    for (long slot = 0; slot < users; ++slot)
    {
        const long user = m_sCurrentUser[slot];
        const tZQInput::tReadData* pSample = user >= 0 && Connected(user) ? Sample(user) : nullptr;
        uint32_t raw = pSample != nullptr ? pSample->m_Pressed : 0;
        // The port of the left direction decides for the whole sample: if it is a mouse, every bit
        // is dropped, not just the mouse buttons.
        if (pSample != nullptr && m_DisableMouseButtons && PortType(user, tZQInput::INDEX_LEFT) == tZQInput::MOUSE)
            raw = 0;

        if (m_Debounce[slot] == 0xFFFFFFFFu)
            m_Debounce[slot] = raw;
        else
            m_Debounce[slot] &= raw;
        // A blocked button that is let go leaves the mask for good, so its next press acts.
        raw &= ~m_Debounce[slot];
        m_NoDebounceButtons[slot] = raw;

        tMLBaseControl* pHighlight = Highlighted(slot);
        // The press is recorded on the highlight before the repeatable bits are chosen: an accept press that
        // begins on an auto-repeating control acts once and starts the repeat delay in the same poll, as a
        // direction does, rather than acting as a plain press and again as the first repeat on the next poll.
        if ((raw & ACTION_ACCEPT_ALL) == 0)
            s.pButtonPressedOn[slot] = nullptr;
        else if (s.pButtonPressedOn[slot] == nullptr)
            s.pButtonPressedOn[slot] = pHighlight;
        // Accept repeats only on the control where the press began; moving the highlight with it
        // held starts no repeat on the new one.
        const bool autoRepeat = pHighlight != nullptr && pHighlight->GetStyle() != nullptr &&
                                pHighlight->GetStyle()->GetAutoRepeat() && s.pButtonPressedOn[slot] == pHighlight;
        uint32_t repeatable = ACTION_DPAD_ALL | (autoRepeat ? ACTION_ACCEPT_ALL : 0u);
        repeatable &= ~m_DissableRepeat;
        uint32_t rep = raw & repeatable;
        uint32_t once = raw & ~repeatable;

        if (rep == 0)
        {
            s.DebounceTimer[slot] = DebounceDelay;
            s.CurrentRate[slot] = DebounceRate;
        }

        tMLBaseControl*& rPrevious = s.pPreviousAutoRepeatButton[slot];
        if (rPrevious != nullptr &&
            ((rep & ACTION_DPAD_ALL) != 0 || pHighlight != rPrevious || s.pButtonPressedOn[slot] != rPrevious))
        {
            // While accept is still held the old control stays remembered, so the block below
            // applies on each poll until accept is let go.
            if (((rep | once) & ACTION_ACCEPT_ALL) == 0)
                rPrevious = nullptr;
            else
            {
                // The accept press that repeated on the old control does not act on the new one.
                rep &= ~ACTION_ACCEPT_ALL;
                once &= ~ACTION_ACCEPT_ALL;
            }
        }

        if (s.Debounce[slot] == 0)
        {
            if (rep == 0)
                s.CurrentRate[slot] = s.DebounceTimer[slot] = DebounceRate;
            else
            {
                // Any poll with nothing repeatable held leaves DebounceTimer at DebounceRate, so
                // that is the wait after the first press. The timer set below serves from the
                // first repeat on.
                s.Debounce[slot] = s.DebounceTimer[slot];
                s.CurrentRate[slot] = DebounceRate;
                s.FrameTimer[slot] = now;
                if (PortType(user, tZQInput::INDEX_LEFT) == tZQInput::ANALOGUE && pSample != nullptr)
                {
                    static const tZQInput::tIndex order[] = {tZQInput::INDEX_UP,      tZQInput::INDEX_DOWN,
                                                             tZQInput::INDEX_LEFT,    tZQInput::INDEX_RIGHT,
                                                             tZQInput::INDEX_BUTTON1, tZQInput::INDEX_SELECT};
                    for (tZQInput::tIndex index : order)
                        if ((rep & (1u << index)) != 0)
                        {
                            // The further the direction is pushed, the shorter the wait: 0.5 gives
                            // half of DebounceRate, while 1.0 gives 0 and is raised to 1, since a
                            // wait of 0 would let it act on every poll. With several held, the
                            // last in the order decides.
                            int32_t rate =
                                static_cast<int32_t>((1.0f - pSample->m_AnalogueValues[index]) * DebounceRate);
                            if (rate < 1)
                                rate = 1;
                            s.CurrentRate[slot] = s.DebounceTimer[slot] = rate;
                        }
                }
                else
                    s.CurrentRate[slot] = s.DebounceTimer[slot] = 2;
            }
        }
        else
        {
            if (rPrevious == nullptr && autoRepeat)
                rPrevious = pHighlight;
            // Letting go ends the wait, so a new press acts at once.
            if (rep == 0)
                s.Debounce[slot] = 0;
            else if ((raw & ACTION_START) == 0 && ZQSys_TimeDiff(s.FrameTimer[slot], now) > TickMS)
            {
                // At most one step is taken per poll, so a late poll does not catch up.
                --s.Debounce[slot];
                s.FrameTimer[slot] = now;
            }
            s.DebounceTimer[slot] = s.CurrentRate[slot];
            // Held back from m_Buttons only; m_NoDebounceButtons still has the bits, which keeps
            // them from counting as released.
            rep = 0;
        }
        m_Buttons[slot] = rep | once;
    }
}
