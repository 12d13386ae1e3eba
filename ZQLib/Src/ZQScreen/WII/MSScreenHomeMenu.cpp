// The HOME button menu: our own overlay, drawn with the 2D layer over the frozen game. It offers what the console's
// menu offers a game: back to the game, the console's menu and reset. While it is on screen the game's sounds are
// paused, vibration is off and no controller port adds anything to a user's sample (the ports ask
// MSScreenHomeMenu_IsActive); the menu reads the remotes' status itself. When the game refuses the menu (its
// activate callback answers false) a refusal icon fades in and out instead.
//
// Only the release build opens it: the development build reads the users' input and never tests it for HOME.
#include "ZQScreen/WII/MSScreenHomeMenu.h"

#include "Platform/OS/OS.h"
#include "Platform/WPAD/KPAD.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/MSInput.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSnd/WII/NTSnd_Wii.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int32_t kNumRemotes = 4;
constexpr float kIgnoreInputMs = 1500.0f;

bool s_bHomeMenuActive = false;
bool s_bHomeMenuActiveBan = false;
bool (*s_fnHomeMenuStart)(void*) = nullptr;
void* s_pHomeMenuStartData = nullptr;
void (*s_fnHomeMenuEnd)(void*) = nullptr;
void* s_pHomeMenuEndData = nullptr;
long s_HomeMenuHeap = 0x20;
float s_IgnoreInputTimer = kIgnoreInputMs;
float s_OldGamma = 1.0f;
float s_HomeMenuBanAlpha = 0.0f;
bool s_bBanTimerRunning = false;
uint32_t s_BanStart = 0;

bool s_Initialised = false;
bool s_DebouncedUser[tZQInput::NUM_USERS] = {};
bool s_bClockStarted = false;
uint32_t s_SystemTime = 0;
tMSScreenHomeMenuClock s_fnClock = nullptr;

// The overlay's own state: per remote its status (null when it is not there), its pointer in the virtual screen
// and the buttons it held at the previous update, and the button that has the focus.
struct tController
{
    const KPADStatus* pStatus;
    float X, Y;
    bool bPointer;
    uint32_t PrevHold;
};
tController s_Controllers[kNumRemotes] = {};
int32_t s_Focus = 0;

struct tButton
{
    const char* pText;
    float X0, Y0, X1, Y1;
};
// Index = the selection reported: 0 back to the game, 1 the console's menu, 2 reset.
const tButton kButtons[MSSCREENHOMEMENU_NUM_SELECTIONS] = {
    {"Close", 250.0f, 112.0f, 390.0f, 152.0f},
    {"Console Menu", 140.0f, 230.0f, 300.0f, 290.0f},
    {"Reset", 340.0f, 230.0f, 500.0f, 290.0f},
};

uint32_t Now()
{
    return s_fnClock ? s_fnClock() : ZQSys_GetTime();
}

void Fill(float X0, float Y0, float X1, float Y1, uint32_t Colour)
{
    tZQ2DCoordCol strip[4];
    strip[0].Set(X0, Y0, Colour);
    strip[1].Set(X1, Y0, Colour);
    strip[2].Set(X0, Y1, Colour);
    strip[3].Set(X1, Y1, Colour);
    ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATEALPHA);
}

void Frame(float X0, float Y0, float X1, float Y1, uint32_t Colour)
{
    ZQ2D_PlotLine(tZQ2DCoord{X0, Y0}, tZQ2DCoord{X1, Y0}, Colour);
    ZQ2D_PlotLine(tZQ2DCoord{X1, Y0}, tZQ2DCoord{X1, Y1}, Colour);
    ZQ2D_PlotLine(tZQ2DCoord{X1, Y1}, tZQ2DCoord{X0, Y1}, Colour);
    ZQ2D_PlotLine(tZQ2DCoord{X0, Y1}, tZQ2DCoord{X0, Y0}, Colour);
}

int32_t ButtonAt(float X, float Y)
{
    for (int32_t i = 0; i < MSSCREENHOMEMENU_NUM_SELECTIONS; ++i)
        if (X >= kButtons[i].X0 && X < kButtons[i].X1 && Y >= kButtons[i].Y0 && Y < kButtons[i].Y1)
            return i;
    return -1;
}

void ResetControllers()
{
    for (tController& c : s_Controllers)
        c = tController{nullptr, -10.0f, -10.0f, false, 0};
}

// The menu opens with what each remote already holds, so the press that opened it does not act in it.
void CreateOverlay()
{
    s_Focus = 0;
    tMSInput* pInput = tMSInput::Get();
    for (int32_t ch = 0; ch < kNumRemotes; ++ch)
    {
        const KPADStatus* pStatus = pInput->GetKPadStatus(static_cast<uint32_t>(ch));
        s_Controllers[ch].PrevHold = pStatus ? pStatus->hold : 0;
    }
}

// One update: reads the remotes' new presses; returns the chosen selection or -1. HOME closes the menu as the
// console's own does; A picks the button under the pointer or, with no pointer on a button, the focused one; the
// control pad moves the focus.
int32_t CalcOverlay()
{
    int32_t chosen = -1;
    for (tController& c : s_Controllers)
    {
        const uint32_t hold = c.pStatus ? c.pStatus->hold : 0;
        const uint32_t pressed = hold & ~c.PrevHold;
        c.PrevHold = hold;
        if (c.pStatus == nullptr || chosen >= 0)
            continue;
        const int32_t pointed = c.bPointer ? ButtonAt(c.X, c.Y) : -1;
        if (pointed >= 0)
            s_Focus = pointed;
        if (pressed & KPAD_BUTTON_HOME)
            chosen = MSSCREENHOMEMENU_SELECT_GAME;
        else if (pressed & KPAD_BUTTON_A)
            chosen = s_Focus;
        else if (pressed & (KPAD_BUTTON_LEFT | KPAD_BUTTON_UP))
            s_Focus = (s_Focus + MSSCREENHOMEMENU_NUM_SELECTIONS - 1) % MSSCREENHOMEMENU_NUM_SELECTIONS;
        else if (pressed & (KPAD_BUTTON_RIGHT | KPAD_BUTTON_DOWN))
            s_Focus = (s_Focus + 1) % MSSCREENHOMEMENU_NUM_SELECTIONS;
    }
    return chosen;
}

void DrawOverlay()
{
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    Fill(screen.TopLeft.X, screen.TopLeft.Y, screen.BotRight.X, screen.BotRight.Y, 0x000000B0);
    Fill(screen.TopLeft.X, 60.0f, screen.BotRight.X, 96.0f, 0x303040FF);
    ZQFont_PlotI(nullptr, ZQFONT_CENTRE | ZQFONT_MIDDLE, 0xFFFFFFFF, "HOME Menu", 320.0f, 78.0f, nullptr, 1.0f, 1.0f);
    for (int32_t i = 0; i < MSSCREENHOMEMENU_NUM_SELECTIONS; ++i)
    {
        const tButton& b = kButtons[i];
        const bool focus = i == s_Focus;
        Fill(b.X0, b.Y0, b.X1, b.Y1, focus ? 0x4070C0FF : 0x404048FF);
        Frame(b.X0, b.Y0, b.X1, b.Y1, focus ? 0xFFFF00FF : 0xC0C0C0FF);
        ZQFont_PlotI(nullptr, ZQFONT_CENTRE | ZQFONT_MIDDLE, 0xFFFFFFFF, b.pText, (b.X0 + b.X1) * 0.5f,
                     (b.Y0 + b.Y1) * 0.5f, nullptr, 1.0f, 1.0f);
    }
    // Each remote's pointer: a small arrow head in the player's place.
    for (const tController& c : s_Controllers)
    {
        if (c.pStatus == nullptr || !c.bPointer)
            continue;
        tZQ2DCoordCol tip[3];
        tip[0].Set(c.X, c.Y, 0xFFFFFFFF);
        tip[1].Set(c.X, c.Y + 18.0f, 0xFFFFFFFF);
        tip[2].Set(c.X + 12.0f, c.Y + 12.0f, 0xFFFFFFFF);
        ZQ2D_PlotStrip(tip, 3, ZQ2D_PLOTMODULATEALPHA);
    }
}

// The remotes' status and pointers for this update: a remote that is connected gets its status, and its pointer
// when the status's pointing data is valid (-1 .. 1 across the visible screen).
void ReadControllers()
{
    tMSInput* pInput = tMSInput::Get();
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    for (int32_t ch = 0; ch < kNumRemotes; ++ch)
    {
        tController& c = s_Controllers[ch];
        tPortI* pPort = pInput->GetPort(static_cast<uint32_t>(ch));
        if (pPort == nullptr || !pPort->IsDeviceConnected())
        {
            c.pStatus = nullptr;
            c.bPointer = false;
            continue;
        }
        c.pStatus = pInput->GetKPadStatus(static_cast<uint32_t>(ch));
        c.bPointer = c.pStatus != nullptr && c.pStatus->dpd_valid_fg > 0;
        if (c.bPointer)
        {
            const float halfW = (screen.BotRight.X - screen.TopLeft.X) * 0.5f;
            const float halfH = (screen.BotRight.Y - screen.TopLeft.Y) * 0.5f;
            c.X = 320.0f + std::clamp(c.pStatus->pos.x, -1.0f, 1.0f) * halfW;
            c.Y = 240.0f + std::clamp(c.pStatus->pos.y, -1.0f, 1.0f) * halfH;
        }
    }
}

// Ends the menu with the chosen selection.
void Finish(int32_t selection)
{
    OSReport("Select Button: %d\n", static_cast<int>(selection));
    OSReport("Reassigned: %d\n", 0);
    switch (selection)
    {
    case MSSCREENHOMEMENU_SELECT_GAME:
        if (tZQSnd::Created())
            tZQSnd::Get()->PauseAll(nullptr, false);
        break;
    case MSSCREENHOMEMENU_SELECT_MENU:
        MSSys_ForceReturnToMenu();
        break;
    case MSSCREENHOMEMENU_SELECT_RESET:
        MSSys_ForceReset();
        break;
    default:
        break;
    }
    s_bHomeMenuActive = false;
    ResetControllers();
    ZQScreen_SetGamma(s_OldGamma, false);
    if (selection == MSSCREENHOMEMENU_SELECT_GAME)
    {
        if (s_fnHomeMenuEnd)
            s_fnHomeMenuEnd(s_pHomeMenuEndData);
        tMSInput* pInput = tMSInput::Get();
        for (uint32_t port = 0; port < static_cast<uint32_t>(tMSInput::NUM_PORTS); ++port)
        {
            tPortI* pPort = pInput->GetPort(port);
            if (pPort != nullptr && pPort->IsDeviceConnected())
                tNTSnd_Wii::RemoteSpeakerOnCallback(static_cast<int32_t>(port), 0);
        }
    }
}
} // namespace

void MSScreenHomeMenu_Initialise()
{
    // Our own overlay needs none of the console menu's resource files; only its state starts afresh.
    s_bHomeMenuActive = false;
    s_bHomeMenuActiveBan = false;
    s_IgnoreInputTimer = kIgnoreInputMs;
    s_bClockStarted = false;
    s_Initialised = false;
    s_bBanTimerRunning = false;
    ResetControllers();
}

void MSScreenHomeMenu_SetActivateCallback(bool (*fnCallback)(void*), void* pData)
{
    s_fnHomeMenuStart = fnCallback;
    s_pHomeMenuStartData = pData;
}

void MSScreenHomeMenu_SetFinishedCallback(void (*fnCallback)(void*), void* pData)
{
    s_fnHomeMenuEnd = fnCallback;
    s_pHomeMenuEndData = pData;
}

void MSScreenHomeMenu_SetHeap(long HeapFlag)
{
    s_HomeMenuHeap = HeapFlag;
}

void* MSScreenHomeMenu_Alloc(long Size)
{
    return ZQCLAIM(static_cast<int32_t>(Size), tZODov::NORMAL | static_cast<uint32_t>(s_HomeMenuHeap) | 0x500u);
}

bool MSScreenHomeMenu_IsActive()
{
    return s_bHomeMenuActive;
}

bool MSScreenHomeMenu_IsRefused()
{
    return s_bHomeMenuActive && s_bHomeMenuActiveBan;
}

void MSScreenHomeMenu_Activate()
{
    // A user must be seen without HOME before HOME counts: a button held since the program started (or since the
    // 1500 ms in which HOME is ignored) does not open the menu the moment the wait is over.
    if (!s_Initialised)
    {
        s_Initialised = true;
        std::fill(std::begin(s_DebouncedUser), std::end(s_DebouncedUser), false);
    }
    if (s_bHomeMenuActive || MSSys_IsResetting())
        return;

#if ZQ_LATER
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
    {
        const bool home = (tZQInput::Get()->GetUser(user)->ReadInput()->m_Pressed & tZQInput::ACTION_BUTTON5) != 0;
        if (!home)
        {
            s_DebouncedUser[user] = true;
        }
        else if (s_DebouncedUser[user])
        {
            std::fill(std::begin(s_DebouncedUser), std::end(s_DebouncedUser), false);
            s_bHomeMenuActive = true;
            break;
        }
    }
#endif
    // The development build has no HOME test: the menu never opens there.
    if (!s_bHomeMenuActive)
        return;

    OSReport("Opening HOME Menu\n");
    s_OldGamma = ZQScreen_GetGamma();
    ZQScreen_SetGamma(1.0f, false);
    if (s_fnHomeMenuStart && !s_fnHomeMenuStart(s_pHomeMenuStartData))
    {
        s_bHomeMenuActiveBan = true;
        return;
    }
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
        tZQInput::Get()->GetUser(user)->Vibrate(0.0f, 0);
    tMSInput::Get()->Poll();
    if (tZQSnd::Created())
        tZQSnd::Get()->PauseAll(nullptr, true);
    ResetControllers();
    CreateOverlay();
}

void MSScreenHomeMenu_RenderBanIcon(uint32_t Elapsed)
{
    if (Elapsed < 250)
        s_HomeMenuBanAlpha = static_cast<float>(Elapsed) / 250.0f;
    else if (Elapsed < 1250)
        s_HomeMenuBanAlpha = 1.0f;
    else if (Elapsed < 1500)
        s_HomeMenuBanAlpha = static_cast<float>(1500 - Elapsed) / 250.0f;
    else
    {
        s_bHomeMenuActive = false;
        s_bHomeMenuActiveBan = false;
        s_bBanTimerRunning = false;
        s_HomeMenuBanAlpha = 0.0f;
        ZQScreen_SetGamma(s_OldGamma, false);
        return;
    }
    // A 56 x 56 sign, in the top-left corner of the safe area (centred near the top on a 16:9 display): a white
    // disc outline crossed by a bar.
    const uint32_t alpha = static_cast<uint32_t>(255.0f * s_HomeMenuBanAlpha);
    const float x0 = MSScreen_IsWideScreen() ? 292.0f : 34.0f;
    const float y0 = MSScreen_IsWideScreen() ? 378.0f : 372.0f;
    const uint32_t white = 0xFFFFFF00u | alpha;
    const uint32_t dark = 0x00000000u | (alpha * 3 / 4);
    Fill(x0, y0, x0 + 56.0f, y0 + 56.0f, dark);
    Frame(x0 + 6.0f, y0 + 6.0f, x0 + 50.0f, y0 + 50.0f, white);
    ZQ2D_PlotLine(tZQ2DCoord{x0 + 12.0f, y0 + 44.0f}, tZQ2DCoord{x0 + 44.0f, y0 + 12.0f}, white, 3.0f);
}

float MSScreenHomeMenu_GetBanAlpha()
{
    return s_HomeMenuBanAlpha;
}

void MSScreenHomeMenu_Poll()
{
    const uint32_t now = Now();
    uint32_t elapsed = 0;
    if (s_bClockStarted)
        elapsed = ZQSys_TimeDiff(s_SystemTime, now);
    s_bClockStarted = true;
    s_SystemTime = now;

    if (s_IgnoreInputTimer > 0.0f)
    {
        s_IgnoreInputTimer -= static_cast<float>(elapsed);
        return;
    }
    MSScreenHomeMenu_Activate();
    if (!s_bHomeMenuActive)
        return;

    if (s_bHomeMenuActiveBan)
    {
        if (!s_bBanTimerRunning)
        {
            s_bBanTimerRunning = true;
            s_BanStart = now;
        }
        MSScreenHomeMenu_RenderBanIcon(ZQSys_TimeDiff(s_BanStart, now));
        return;
    }

    const int32_t updates = MSScreenHomeMenu_UpdatesFor(elapsed, MSScreen_GetRenderModeFPS());
    for (int32_t update = 0; update < updates; ++update)
    {
        if (update > 0)
            tMSInput::Get()->Poll();
        ReadControllers();
        const int32_t selection = CalcOverlay();
        if (selection >= 0)
        {
            Finish(selection);
            return;
        }
    }
    DrawOverlay();
}

int32_t MSScreenHomeMenu_UpdatesFor(uint32_t ElapsedMs, int32_t Fps)
{
    const float frameTime = 1000.0f / static_cast<float>(Fps);
    return std::clamp(static_cast<int32_t>((static_cast<float>(ElapsedMs) + 0.5f * frameTime) / frameTime), 1, 4);
}

void MSScreenHostHomeMenu_SetClock(tMSScreenHomeMenuClock fnClock)
{
    s_fnClock = fnClock;
}

void MSScreenHost_SetHomeMenuActive(bool active)
{
    s_bHomeMenuActive = active;
}
