#include "ZQDebug/Screen/ZQDebugScreen.h"

#include "Platform/OS/OS.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQFont/ZQFont.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
struct tLevelColours
{
    uint32_t BGCol;
    uint32_t FGCol;
};
const tLevelColours kColours[10] = {
    {0xB0FFB0FF, 0x000000FF}, {0xB0FFFFFF, 0x000000FF}, {0xB000FFFF, 0x000000FF}, {0xDD80FFFF, 0x000000FF},
    {0x602557FF, 0xFFFFFFFF}, {0xFFFF8FFF, 0x000000FF}, {0xFFFF00FF, 0x000000FF}, {0xFFB000FF, 0x000000FF},
    {0xD23232FF, 0x000000FF}, {0x00000000, 0x00000000},
};

// The action groups the screen reads: everything but the wing buttons and the second control pad; the skips; the
// stack view's toggle; the buttons that continue; those whose hold keeps the screen from counting a release.
constexpr uint32_t kConsidered = 0xFFC30FFF;
constexpr uint32_t kSkip = 0x00800021;
constexpr uint32_t kToggleStack = 0x40;
constexpr uint32_t kContinue = 0x00430F92;
constexpr uint32_t kHolding = 0x00C30FF3;

const tLevelColours& ColoursOf(tAssertLevel level)
{
    const int index = std::clamp(static_cast<int>(level), 0, 9);
    return kColours[index];
}

// The help line's fixed words, and the room for each button's name or picture between them.
constexpr char kHelpContinue[] = "Press any button to continue. Press ";
constexpr char kHelpSkip[] = "to skip this assertion for the remainder of the program. Press ";
constexpr char kHelpStack[] = "to toggle a stack trace. ";
constexpr size_t kButtonNameSize = 80;

// The layout of one showing of the screen, worked out once.
struct tLayout
{
    tZQ2DBox Rect;
    float W;
    float TopY;
    float TextY;
    float HelpY;
    // The fixed words, two button names as long as their buffers, and the space after each name.
    char Help[sizeof kHelpContinue + sizeof kHelpSkip + sizeof kHelpStack + 2 * kButtonNameSize];
};

zqfontstyle TextStyle(tAssertLevel level, uint32_t format)
{
    zqfontstyle style;
    style.FGColour = ColoursOf(level).FGCol;
    style.BGColour = 0;
    style.Format = format;
    return style;
}

void MakeLayout(const char* text, tAssertLevel level, tLayout& layout, bool bPictures)
{
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(0);
    char skip[kButtonNameSize], stack[kButtonNameSize];
    const char* pSkip = pUser->ActionToSpriteName(tZQInput::ACTION_BUTTON2);
    const char* pStack = pUser->ActionToSpriteName(tZQInput::ACTION_BUTTON3);
    if (bPictures)
    {
        pSkip = ZQDebugScreen_ButtonPicture(pSkip, skip, sizeof skip);
        pStack = ZQDebugScreen_ButtonPicture(pStack, stack, sizeof stack);
    }
    std::snprintf(layout.Help, sizeof layout.Help, "%s%s %s%s %s", kHelpContinue, pSkip, kHelpSkip, pStack, kHelpStack);
    layout.W = static_cast<float>(g_ZQScreen->Width);
    const zqfontstyle style = TextStyle(level, ZQFONT_CENTRE);
    const float measuredBottom = ZQFont_Plot(&style, layout.W - 40.0f, 320.0f, 0.0f, text, false, nullptr)->BotRight.Y;
    ZQ2D_GetScreenRect(&layout.Rect);
    layout.TopY = layout.Rect.TopLeft.Y + 32.0f;
    layout.TextY = (layout.Rect.BotRight.Y + layout.Rect.TopLeft.Y - measuredBottom - 100.0f) * 0.5f;
    layout.HelpY = layout.Rect.BotRight.Y - 85.0f;
}

void DrawBackground(tAssertLevel level)
{
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    const tZQ2DCoord origin = *ZQ2D_GetOrigin();
    const uint32_t colour = ColoursOf(level).BGCol;
    tZQ2DCoordCol strip[4];
    strip[0].Set(clip.TopLeft.X - origin.X, clip.TopLeft.Y - origin.Y, colour);
    strip[1].Set(clip.TopLeft.X - origin.X, clip.BotRight.Y - origin.Y, colour);
    strip[2].Set(clip.BotRight.X - origin.X, clip.TopLeft.Y - origin.Y, colour);
    strip[3].Set(clip.BotRight.X - origin.X, clip.BotRight.Y - origin.Y, colour);
    ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATEALPHA);
}

void DrawStackView(tAssertLevel level, const tLayout& layout)
{
    const float W = layout.W;
    float y = layout.TopY + 50.0f;
    const zqfontstyle centred = TextStyle(level, ZQFONT_CENTRE);
    if (ZQDebug_GetStackDepth() == 0)
    {
        ZQFont_Plot(&centred, W - 40.0f, 320.0f, 200.0f, "No stack trace available", true, nullptr);
        return;
    }
    ZQFont_Plot(&centred, W - 40.0f, 320.0f, y,
                ZQDebug_GetStackFunction(0)[0] ? "Callstack (symbol data loaded)" : "Callstack (no symbol data loaded)",
                true, nullptr);
    y += 50.0f;
    const float left = 320.0f - W / 2.0f;
    const float lineHeight = ZQFont_GetHeight(nullptr, true);
    const zqfontstyle address = TextStyle(level, ZQFONT_ELLIPSIS_BOTTOM | ZQFONT_RIGHT);
    const zqfontstyle name = TextStyle(level, ZQFONT_ELLIPSIS_BOTTOM);
    char text[32];
    for (long i = 0; i < ZQDebug_GetStackDepth(); ++i)
    {
        tZQ2DBox line;
        line.Set(left, y, 320.0f + W / 2.0f, y + lineHeight);
        ZQ2D_SetClipZone(&line);
        std::snprintf(text, sizeof text, "0x%lx", ZQDebug_GetStackAddress(i));
        const float next = ZQFont_Plot(&address, W, left + 130.0f, y, text, true, nullptr)->BotRight.Y + 2.0f;
        ZQFont_Plot(&name, W - 120.0f, left + 140.0f, y, ZQDebug_GetStackFunction(i), true, nullptr);
        ZQ2D_SetClipZone(nullptr);
        y = next;
    }
}

void DrawFrame(const char* text, tAssertLevel level, bool stackView, const tLayout& layout)
{
    DrawBackground(level);
    const zqfontstyle centred = TextStyle(level, ZQFONT_CENTRE);
    ZQFont_Plot(&centred, layout.W - 40.0f, 320.0f, layout.TopY, ZQSys_GetProgramVersionName(), true, nullptr);
    if (stackView)
        DrawStackView(level, layout);
    else
        ZQFont_Plot(&centred, layout.W - 40.0f, 320.0f, layout.TextY, text, true, nullptr);
    const zqfontstyle help = TextStyle(level, ZQFONT_CENTRE | ZQFONT_FULLSPACE);
    ZQFont_Plot(&help, layout.W - 40.0f, 320.0f, layout.HelpY, layout.Help, true, nullptr);
}

// Whether any remote or controller is there to answer.
bool AnyoneToAnswer()
{
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
        if (tZQInput::Get()->GetUser(user)->IsInputConnected())
            return true;
    return false;
}

void PrintReport(const char* text)
{
    OSReport("%s", text);
    const long depth = ZQDebug_GetStackDepth();
    if (depth == 0)
    {
        OSReport("No stack trace available\n");
        return;
    }
    OSReport("%s\n",
             ZQDebug_GetStackFunction(0)[0] ? "Callstack (symbol data loaded)" : "Callstack (no symbol data loaded)");
    for (long i = 0; i < depth; ++i)
        OSReport("0x%lx %s\n", ZQDebug_GetStackAddress(i), ZQDebug_GetStackFunction(i));
}
} // namespace

const char* ZQDebugScreen_ButtonPicture(const char* pSpriteName, char* pBuffer, size_t size)
{
    if (size == 0)
        return pBuffer;
    const char* pName = pSpriteName != nullptr ? pSpriteName : "";
    char path[64];
    const int length = std::snprintf(path, sizeof path, "%s%s", ZQDEBUGSCREEN_PICTURES, pName);
    // A name that would not fit, or that holds what ends a picture reference, is shown as text.
    bool bPicture = pName[0] != 0 && length > 0 && static_cast<size_t>(length) < sizeof path &&
                    std::strpbrk(pName, "{}[]#") == nullptr && gMSFont.pDefaultFont != nullptr;
    // Never waits for the asset tree: a thread showing its report through the main thread may hold it.
    if (bPicture && tZQAssetPool::TryLock())
    {
        tZQBitmap* pBitmap = tZQBitmap::Find(path);
        bPicture = pBitmap != nullptr;
        if (pBitmap != nullptr)
            pBitmap->DecRef();
        tZQAssetPool::Unlock();
    }
    else
        bPicture = false;
    if (bPicture)
        std::snprintf(pBuffer, size, "{%s}", path);
    else
        std::snprintf(pBuffer, size, "%s", pName);
    return pBuffer;
}

uint32_t ZQDebugScreen_BGCol(tAssertLevel level)
{
    return ColoursOf(level).BGCol;
}

uint32_t ZQDebugScreen_FGCol(tAssertLevel level)
{
    return ColoursOf(level).FGCol;
}

long ZQDebug_AssertInputStep(uint32_t held, long& released, long& result, long& traced, long& stackView)
{
    held &= kConsidered;
    if (held == 0)
    {
        released = 1;
        return 0;
    }
    if (released)
    {
        if (held & kSkip)
        {
            result = 1;
            return 1;
        }
        if (held & kToggleStack)
        {
            stackView = !stackView;
            if (!traced)
            {
                ZQDebug_TraceStack();
                traced = 1;
            }
        }
        else if (held & kContinue)
        {
            return 1;
        }
    }
    if (held & kHolding)
        released = 0;
    return 0;
}

long ZQDebug_ProcessAssertInput(long& released, long& result, long& traced, long& stackView)
{
    ZQInputI_Poll(nullptr, nullptr);
    tZQInput::tUser* pUser = nullptr;
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
    {
        pUser = tZQInput::Get()->GetUser(user);
        if (pUser->ReadInput()->m_Pressed != 0)
            break;
    }
    const long answered = ZQDebug_AssertInputStep(pUser->ReadInput()->m_Pressed, released, result, traced, stackView);
    if (answered)
    {
        // Waits until everything is let go, so that the press does not reach the game.
        while ((pUser->ReadInput()->m_Pressed & kConsidered) != 0)
        {
            ZQScreen_Ready();
            ZQInputI_Poll(nullptr, nullptr);
        }
    }
    return answered;
}

void ZQDebugScreen_DrawFrame(const char* text, tAssertLevel level, bool stackView)
{
    tLayout layout;
    MakeLayout(text, level, layout, true);
    DrawFrame(text, level, stackView, layout);
}

long ZQDebugScreen_Show(const char* text, tAssertLevel level, bool breakAfterwards)
{
    // The report is printed whether or not anybody sees the screen.
    PrintReport(text);
    if (!tZQThread::IsGraphicsThread() || g_ZQScreen->Width == 0)
        return 0;
    ZQ2D_Set3D(nullptr);
    const tZQ2DCoord savedOrigin = *ZQ2D_GetOrigin();
    ZQ2D_SetOrigin(0.0f, 0.0f);

    // The help line's pictures are found in the asset tree each time the line is drawn. Another thread may hold
    // the tree and wait for this screen to answer its report, so the tree is held throughout when it is free,
    // and the buttons are named in text when it is not.
    const bool bAssetsHeld = tZQAssetPool::TryLock();
    tLayout layout;
    MakeLayout(text, level, layout, bAssetsHeld);
    ZQ2D_ClearRegion(&layout.Rect, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    ZQScreen_SetFade(0.0f);

    long result = 0;
    if (AnyoneToAnswer())
    {
        // The trace taken when the assertion was reported is the one to show; a trace taken here would show the
        // screen's own input loop.
        long released = 0, traced = ZQDebug_GetStackDepth() > 0 ? 1 : 0, stackView = 0;
        for (;;)
        {
            DrawFrame(text, level, stackView != 0, layout);
            ZQScreen_Ready();
            if (ZQDebug_ProcessAssertInput(released, result, traced, stackView) != 0)
                break;
        }
    }
    else
    {
        // Nobody to answer: the screen is shown once and the program goes on.
        DrawFrame(text, level, false, layout);
        ZQScreen_Ready();
    }
    if (breakAfterwards)
        ZQDebug_Break();
    DrawBackground(level);
    ZQScreen_Ready();
    ZQScreen_Ready();
    ZQ2D_SetOrigin(savedOrigin.X, savedOrigin.Y);
    if (bAssetsHeld)
        tZQAssetPool::Unlock();
    return result;
}

void ZQDebugScreen_Initialise()
{
    ZQDebug_SetScreenFn(ZQDebugScreen_Show);
}
