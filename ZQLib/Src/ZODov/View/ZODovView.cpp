/*
 * Shows one heap as a map of coloured bars and lets the user pan, zoom and toggle heap flags until
 * the start button is pressed. ZODovView_Run calls Begin for the address range and the layout,
 * draws the whole-heap bar, then loops over zoomed frame, input and panel. m_Centre and
 * m_HalfWidth, in physical addresses, carry the zoom from Input to the next DrawFrame, and ToX
 * turns addresses into screen positions for both bars. The heap mutex is held while blocks are
 * walked and dropped between steps, so blocks may change from one frame to the next.
 */
#include "ZODov/View/ZODovView.h"

#include "Platform/OS/OSArena.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Entry i names bit i of the heap's m_Flags.m_Value: DrawPanel tests that bit and Input flips it,
// so the order here must follow the flag bits.
const char* const s_pOptions[ZODOVVIEW_NUM_OPTIONS] = {
    "Fragmentation", "Constant",   "Claim number",   "Cookies",    "Descriptor",  "Clear claim",
    "Clear release", "Auto check", "Thorough check", "Frag check", "Lazy checks",
};
// Same order as the values array in DrawPanel, which pairs names and counters by index.
const char* const s_pValues[ZODOVVIEW_NUM_VALUES] = {
    "Amount free",     "Amount claimed", "Current claim", "Current realloc",
    "Current release", "Claimed blocks", "Free blocks",   "Check frequency",
};
// A physical address to centre the zoom on. Input takes it once and sets it back to 0, which means
// no request.
uint32_t g_MemJump = 0;
// Non-zero shows the panel and keeps the block labels in one row; zero lets them alternate between
// two rows. Being static, it outlives a single view, as does the selection.
int32_t tZODovHeapView::s_ZODovDebug_Menu = 1;
int32_t tZODovHeapView::s_Selected = 0;

namespace
{
// The lowest byte of a colour is its alpha. PlotBar takes a colour of 0 as "do not draw", so the
// opaque black of the background is 0x000000FF.
constexpr uint32_t kClaimed = 0xFF0000FF;
constexpr uint32_t kClaimedHeader = 0xC00000FF;
constexpr uint32_t kMarked = 0x0000FFFF;
constexpr uint32_t kMarkedHeader = 0x0000C0FF;
constexpr uint32_t kSeparator = 0xC0C0FFFF;
constexpr uint32_t kBackground = 0x000000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kSelected = 0xFFFF00FF;
constexpr double kOneMiB = 1048576.0;

// Holds the heap mutex for one frame's walk and drawing; the drawing itself may claim (the lock is recursive).
class tWalkLock
{
  public:
    tWalkLock() { ZODov_LockHeapMutex(); }
    ~tWalkLock() { ZODov_UnlockHeapMutex(); }
    // A copy would unlock the heap mutex a second time.
    tWalkLock(const tWalkLock&) = delete;
    tWalkLock& operator=(const tWalkLock&) = delete;
};

uint32_t Physical(const void* p)
{
    return OSCachedToPhysical(p);
}

// The end is exclusive: the address just past the block's last byte.
uint32_t EndOf(const tZODov_Block* block)
{
    return Physical(block) + static_cast<uint32_t>(block->GetSize());
}

// The border is a single line at the left edge, so a row of bars shows one separator per boundary.
// Either part is left out when its colour is 0.
void PlotBar(float X0, float X1, float Y0, float Y1, uint32_t Fill, uint32_t Border)
{
    if (Fill != 0)
    {
        tZQ2DCoordCol strip[4];
        strip[0].Set(X0, Y0, Fill);
        strip[1].Set(X1 + 1.0f, Y0, Fill);
        strip[2].Set(X0, Y1, Fill);
        strip[3].Set(X1 + 1.0f, Y1, Fill);
        ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATE);
    }
    if (Border != 0)
        ZQ2D_PlotLine(tZQ2DCoord{X0, Y0}, tZQ2DCoord{X0, Y1}, Border, 1.0f);
}

void DrawBox(float X0, float Y0, float X1, float Y1, uint32_t Colour)
{
    ZQ2D_PlotLine(tZQ2DCoord{X0, Y0}, tZQ2DCoord{X1, Y0}, Colour, 1.0f);
    ZQ2D_PlotLine(tZQ2DCoord{X1, Y0}, tZQ2DCoord{X1, Y1}, Colour, 1.0f);
    ZQ2D_PlotLine(tZQ2DCoord{X1, Y1}, tZQ2DCoord{X0, Y1}, Colour, 1.0f);
    ZQ2D_PlotLine(tZQ2DCoord{X0, Y1}, tZQ2DCoord{X0, Y0}, Colour, 1.0f);
}

float LineHeight()
{
    return ZQFont_GetHeight(nullptr, true);
}

void Text(uint32_t Format, uint32_t Colour, const char* pText, float X, float Y)
{
    ZQFont_PlotI(nullptr, Format, Colour, pText, X, Y, nullptr, 1.0f, 1.0f);
}

// The attribute has the compiler check the arguments against the format. It sits on a separate
// declaration because GCC rejects it after the declarator of a definition.
void Append(char* pText, size_t Size, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));
void Append(char* pText, size_t Size, const char* pFormat, ...)
{
    const size_t used = std::strlen(pText);
    // A full buffer stays as it is, and vsnprintf cuts a longer text to fit and terminates it:
    // with 500 of 512 bytes used, at most 11 more characters go in.
    if (used + 1 >= Size)
        return;
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(pText + used, Size - used, pFormat, args);
    va_end(args);
}

// Takes either kind of slash, so "Src/A\\B.cpp" gives "B.cpp". The result points into the given
// path, or is an empty string when the path is null.
const char* FileNameOnly(const char* pPath)
{
    if (pPath == nullptr)
        return "";
    const char* pName = pPath;
    for (const char* p = pPath; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            pName = p + 1;
    return pName;
}
} // namespace

// Only binds the heap; Begin must run before any drawing or input, as it works out the range and
// the layout.
tZODovHeapView::tZODovHeapView(tZODov_MemType& memory) : m_Memory(memory) {}

// The counters are summed as unsigned so that overflow wraps. The sum is only compared for
// equality with an earlier one.
uint32_t tZODovHeapView::ChangeCount() const
{
    return static_cast<uint32_t>(m_Memory.m_CurClaimNum) + static_cast<uint32_t>(m_Memory.m_CurReleaseNum) +
           static_cast<uint32_t>(m_Memory.m_CurReallocNum);
}

void tZODovHeapView::Begin()
{
    tWalkLock lock;
    m_Start = Physical(m_Memory.m_pStart);
    // The top is the highest end of a claimed block, so free space above it does not squeeze the
    // map. Start and top are not updated after Begin.
    m_Top = m_Start;
    for (const tZODov_Block* block = m_Memory.m_pStart; block != m_Memory.m_pEnd; block = block->m_pNext)
        if (!block->IsEmpty())
            m_Top = std::max(m_Top, EndOf(block));
    // The first zoom covers 2 MiB from the start of the heap: 1 MiB either side of a centre 1 MiB
    // in.
    m_Centre = static_cast<double>(m_Start) + kOneMiB;
    m_HalfWidth = kOneMiB;
    // A button still down from before the view opened must be let go before one counts.
    m_bHeld = true;
    m_pFirstVisible = m_Memory.m_pStart;
    m_Parity = 0;
    m_SeenChanges = ChangeCount();

    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    m_X0r = screen.TopLeft.X;
    m_Y0r = screen.TopLeft.Y;
    m_X1r = screen.BotRight.X;
    m_Y1r = screen.BotRight.Y;
    // With the screen's top left at 0,0 and a width of 640, the bars run from X 32 to 608, the
    // overview from Y 32 to 68 and the zoom from Y 98 to 134.
    m_X0 = m_X0r + 32.0f;
    m_W = static_cast<float>(g_ZQScreen->Width - 64);
    m_YA = m_Y0r + 32.0f;
    m_YB = m_YA + 36.0f;
    m_YC = m_YB + 30.0f;
    m_YD = m_YC + 36.0f;
}

// Linear and not clamped: an address outside the range lands outside the bar, and callers clip
// where it matters. Doubles hold every 32-bit address exactly, which a float cannot.
float tZODovHeapView::ToX(double Address, double From, double To) const
{
    // With nothing claimed the used range is empty: everything maps to the bar's left edge.
    if (To <= From)
        return m_X0;
    return m_X0 + static_cast<float>(static_cast<double>(m_W) * (Address - From) / (To - From));
}

void tZODovHeapView::DrawOverview()
{
    tWalkLock lock;
    const double from = m_Start;
    const double to = m_Top;
    float lastX = 0.0f;
    for (const tZODov_Block* block = m_Memory.m_pStart; block != m_Memory.m_pEnd; block = block->m_pNext)
    {
        const float xs = ToX(Physical(block), from, to);
        const float xe = ToX(EndOf(block), from, to);
        const uint32_t fill = block->IsEmpty() ? 0 : (block->m_Flags.IsMarked() ? kMarked : kClaimed);
        // Blocks too narrow to see are skipped without moving lastX, so their widths add up until
        // one shows: after a bar ending at 100, ends at 100.4 and 100.8 are skipped and 101.2 is
        // drawn.
        if (xe > lastX + 1.0f)
        {
            PlotBar(xs, xe, m_YA, m_YB, fill, kSeparator);
            lastX = xe;
        }
    }
    DrawBox(m_X0, m_YA, m_X0 + m_W, m_YB, kSeparator);
    DrawValues(from, to, m_X0, m_X0 + m_W, m_YA, false);
}

// Leaves m_pFirstVisible at the first block that ends at or after Lo, walking from last frame's
// block so that a small pan costs few steps. m_Parity is the block's position in the list modulo
// 2, so a block keeps its label row while the view scrolls. The caller must hold the heap mutex,
// as links are followed.
void tZODovHeapView::FindFirstVisible(double Lo)
{
    // A block kept from an earlier frame may have been released and merged into its neighbour since, when other
    // threads changed the heap: then the search starts again from the first block.
    if (ChangeCount() != m_SeenChanges)
    {
        m_pFirstVisible = m_Memory.m_pStart;
        m_Parity = 0;
        m_SeenChanges = ChangeCount();
    }
    const tZODov_Block* block = m_pFirstVisible;
    while (block != m_Memory.m_pStart && static_cast<double>(Physical(block)) > Lo)
    {
        block = block->m_pPrev;
        m_Parity ^= 1;
    }
    while (block != m_Memory.m_pEnd && static_cast<double>(EndOf(block)) < Lo)
    {
        block = block->m_pNext;
        m_Parity ^= 1;
    }
    m_pFirstVisible = block;
}

// The text lives in a static buffer and is good until the next call. Lines for the descriptor and
// the claim number appear only when the block has them.
const char* tZODovHeapView::LabelText(const tZODov_Block* block)
{
    static char s_Text[512];
    s_Text[0] = '\0';
    if (const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor())
    {
        const char* pFile = FileNameOnly(descriptor->m_pName.Get());
        // A budget ID of -1 marks a claim without a budget, which has just a file and a line to
        // show.
        if (descriptor->m_BudgetID == -1)
            Append(s_Text, sizeof s_Text, "File  : %s\nLine  : %d\n", pFile, static_cast<int>(descriptor->m_ID));
        else
        {
            const char* pDesc = descriptor->m_pBudgetString.Get();
            Append(s_Text, sizeof s_Text, "Budget: %s\nSubID : %d\nDesc  : %s\nFile  : %s\nLine  : %d\n",
                   tZODov_Budget::GetName(descriptor->m_BudgetID), static_cast<int>(descriptor->m_BudgetSubID),
                   pDesc ? pDesc : "", pFile, static_cast<int>(descriptor->m_ID));
        }
    }
    if (const tZODov_ClaimNum* claimNum = block->m_Flags.GetClaimNum(); claimNum && claimNum->m_ClaimNum != 0)
        Append(s_Text, sizeof s_Text, "Claim : %d\n", static_cast<int>(claimNum->m_ClaimNum));
    Append(s_Text, sizeof s_Text, "Addr  : 0x%x\n", static_cast<unsigned>(Physical(block)));
    if (block->IsEmpty())
        Append(s_Text, sizeof s_Text, "Empty\nSize  : %d\n", static_cast<int>(block->GetSize()));
    else
        Append(s_Text, sizeof s_Text, "Data  : 0x%x\nSize  : %d\nData size: %d\n",
               static_cast<unsigned>(block->m_pData.m_Physical), static_cast<int>(block->GetSize()),
               static_cast<int>(block->GetDataSize()));
    Append(s_Text, sizeof s_Text, block->m_Flags.IsMarked() ? "Marked: Yes\n" : "Marked: No\n");
    return s_Text;
}

// Returns left, top, right and bottom of the text, without the frame drawn 4 pixels outside it, in
// a static array that the next call overwrites.
const float* tZODovHeapView::DrawText(const tZODov_Block* block, float X, float Y)
{
    static float s_Rect[4];
    zqfontstyle style;
    style.FGColour = kWhite;
    style.Format = 0;
    const tZQ2DBox* pBox = ZQFont_Plot(&style, 640.0f, X, Y, LabelText(block), true, nullptr);
    s_Rect[0] = pBox->TopLeft.X;
    s_Rect[1] = pBox->TopLeft.Y;
    s_Rect[2] = pBox->BotRight.X;
    s_Rect[3] = pBox->BotRight.Y;
    DrawBox(s_Rect[0] - 4.0f, s_Rect[1] - 4.0f, s_Rect[2] + 4.0f, s_Rect[3] + 4.0f, kWhite);
    return s_Rect;
}

void tZODovHeapView::DrawValues(double Lo, double Hi, float XL, float XR, float Y, bool ShowBytes)
{
    const float h = LineHeight();
    const double span = Hi - Lo;
    // An overview with nothing claimed has no span, and the scale below would divide by zero.
    if (span <= 0.0)
        return;
    const double scale = static_cast<double>(XR - XL) / span;
    // The step is the smallest power of two that is at least a sixth of the span, which keeps
    // labels few and on round addresses. For 0x100000 to 0x300000 a sixth is about 349525, the
    // step 0x80000, and the labels 180000, 200000 and 280000.
    double step = 1.0;
    while (step < span / 6.0)
        step *= 2.0;
    char text[32];
    for (double tick = step * (1.0 + std::floor(Lo / step)); tick < Hi; tick += step)
    {
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(tick));
        Text(ZQFONT_CENTRE, kWhite, text, XL + static_cast<float>(scale * (tick - Lo)), Y - h - 2.0f);
    }
    if (!ShowBytes || span >= 128.0)
        return;
    // Bytes fade in as the span shrinks from 128 to 64: at 96, a is 127 and the alpha 128. Bits
    // start below a span of 16: at 8, b is 191 and the alpha 64.
    const int32_t a = std::max(0, static_cast<int32_t>(255.0 * (span - 64.0) / 64.0));
    const int32_t b = std::max(0, static_cast<int32_t>(255.0 * (span + 16.0) / 32.0));
    const uint32_t byteColour = 0xFFFFFF00u | static_cast<uint32_t>(std::max(0, 255 - a));
    const uint32_t bitColour = 0xFFFFFF00u | static_cast<uint32_t>(std::max(0, 255 - b));
    // Only bytes of the heap's own used range are read: the zoom may reach past either end of it.
    const uint32_t first = static_cast<uint32_t>(std::max(Lo, static_cast<double>(m_Start)));
    // m_Top is exclusive, hence the 1 taken off.
    const uint32_t last = static_cast<uint32_t>(std::min(Hi, static_cast<double>(m_Top) - 1.0));
    for (uint32_t p = first; p <= last && static_cast<double>(p) <= Hi; ++p)
    {
        const uint8_t c = *static_cast<const uint8_t*>(OSPhysicalToCached(p));
        if (c >= 32 && c <= 126)
            std::snprintf(text, sizeof text, "%x\n%c", c, c);
        else
            std::snprintf(text, sizeof text, "%x", c);
        Text(ZQFONT_CENTRE, byteColour, text, XL + static_cast<float>(scale * (p + 0.5 - Lo)), Y + 2.0f);
        if (b < 255)
            for (int32_t i = 0; i < 8; ++i)
            {
                // The highest bit comes first, each centred in its eighth of the byte's width.
                const char bit[2] = {(c & (0x80 >> i)) ? '1' : '0', '\0'};
                Text(ZQFONT_CENTRE, bitColour, bit, XL + static_cast<float>(scale * (p + i * 0.125 + 0.0625 - Lo)),
                     Y + 2.0f + h);
            }
    }
}

void tZODovHeapView::DrawFrame()
{
    tWalkLock lock;
    // Wipes everything below the overview bar, which is not redrawn per frame and must survive.
    PlotBar(m_X0r, m_X1r, m_YB + 1.0f, m_Y1r, kBackground, 0);
    const double lo = m_Centre - m_HalfWidth;
    const double hi = m_Centre + m_HalfWidth;
    float lastX = 0.0f;
    // The X up to which each label row is taken; labels are placed from left to right.
    float rowLimit[2] = {m_X0, m_X0};
    const float rowY[2] = {m_YD + 30.0f, 300.0f};

    FindFirstVisible(lo);
    // With the panel up, labels stay in the upper row, as the panel fills the screen from the
    // bottom.
    int32_t row = s_ZODovDebug_Menu ? 0 : m_Parity;
    for (const tZODov_Block* block = m_pFirstVisible;
         block != m_Memory.m_pEnd && static_cast<double>(Physical(block)) <= hi; block = block->m_pNext)
    {
        const float xs = ToX(Physical(block), lo, hi);
        const float xe = ToX(EndOf(block), lo, hi);
        const float mid = (xs + xe) * 0.5f;
        if (xe > lastX + 2.0f)
        {
            const float start = std::max(xs, m_X0);
            const float end = std::min(xe, m_X0 + m_W);
            if (!block->IsEmpty() && xe > m_X0)
            {
                const bool marked = block->m_Flags.IsMarked();
                const uint32_t header = marked ? kMarkedHeader : kClaimedHeader;
                const uint32_t data = marked ? kMarked : kClaimed;
                const uint32_t dataStart = block->m_pData.m_Physical;
                const float dx0 = std::clamp(ToX(dataStart, lo, hi), m_X0, m_X0 + m_W);
                const float dx1 =
                    std::min(ToX(static_cast<double>(dataStart) + block->GetDataSize(), lo, hi), m_X0 + m_W);
                // The header colour shows only where the block extends more than a pixel beyond
                // its data; zoomed out, one bar in the data colour is enough.
                if (dx0 > start + 1.0f || dx1 < end - 1.0f)
                {
                    PlotBar(start, end, m_YC, m_YD, header, 0);
                    // Fails when the data lies wholly outside the window and just the block's edge
                    // is visible.
                    if (dx0 < dx1)
                        PlotBar(dx0, dx1, m_YC, m_YD, data, 0);
                }
                else
                {
                    PlotBar(start, end, m_YC, m_YD, data, 0);
                }
            }
            // A block cut off by the left edge gets no separator, which would pass for a block
            // boundary.
            if (xs > m_X0)
                PlotBar(start, end, m_YC, m_YD, 0, kSeparator);
            lastX = end;
        }
        const float labelX = mid - 60.0f;
        const int32_t other = row ^ 1;
        // A label must clear the previous one in its row, and its leader line at mid must clear
        // the last label of the other row, which it may have to cross.
        if (labelX > rowLimit[row] && mid > rowLimit[other] && labelX < m_X0 + m_W)
        {
            const float* pRect = DrawText(block, labelX, rowY[row]);
            ZQ2D_PlotLine(tZQ2DCoord{mid, m_YD}, tZQ2DCoord{mid, rowY[row] - 4.0f}, kWhite, 1.0f);
            // The 12 pixels leave room for the 4-pixel frames of this label and the next.
            rowLimit[row] = pRect[2] + 12.0f;
            rowLimit[other] = mid + 12.0f;
        }
        // Switches on every block, labelled or not, to stay in step with m_Parity.
        if (!s_ZODovDebug_Menu)
            row = other;
    }

    const float xL = lo < m_Start ? ToX(m_Start, lo, hi) : m_X0;
    const float xR = hi > m_Top ? ToX(m_Top, lo, hi) : m_X0 + m_W;
    DrawBox(xL, m_YC, xR, m_YD, kSeparator);

    tZQ2DBox clip;
    // Keeps tick and byte labels near the ends from spilling into the margins.
    clip.Set(m_X0, 0.0f, m_X0 + m_W, 480.0f);
    ZQ2D_SetClipZone(&clip);
    DrawValues(lo, hi, m_X0, m_X0 + m_W, m_YC, true);
    ZQ2D_SetClipZone(nullptr);

    // Marks the zoomed range under the overview bar. It lies inside the area wiped at the start of
    // the frame, so it moves without leaving a trail.
    const float xa = ToX(lo, m_Start, m_Top);
    const float xb = ToX(hi, m_Start, m_Top);
    DrawBox(xa - 1.0f, m_YB + 4.0f, xb + 1.0f, m_YB + 8.0f, kWhite);
}

// Pan and zoom are proportional to the half-width and so look equally fast at any scale: at 1 MiB,
// full right moves the centre by about 41943 bytes a frame. Returns false when the view should
// close.
bool tZODovHeapView::Input(const tZQInput::tReadData& data)
{
    const float* v = data.m_AnalogueValues;
    m_Centre += m_HalfWidth * 0.04 * (v[tZQInput::INDEX_RIGHT] - v[tZQInput::INDEX_LEFT]);
    m_HalfWidth += m_HalfWidth * 0.1 * (v[tZQInput::INDEX_WINGLEFT] - v[tZQInput::INDEX_WINGRIGHT]);

    const uint32_t pressed = data.m_Pressed;
    // One press acts once: until all buttons are up again, further ones are ignored.
    if (pressed == 0)
    {
        m_bHeld = false;
    }
    else if (!m_bHeld)
    {
        m_bHeld = true;
        if (pressed & tZQInput::ACTION_START)
            return false;
        if (pressed & tZQInput::ACTION_STOP)
            s_ZODovDebug_Menu = !s_ZODovDebug_Menu;
        if (s_ZODovDebug_Menu)
        {
            if (pressed & tZQInput::ACTION_UP)
                s_Selected = s_Selected == 0 ? ZODOVVIEW_NUM_OPTIONS - 1 : s_Selected - 1;
            else if (pressed & tZQInput::ACTION_DOWN)
                s_Selected = s_Selected == ZODOVVIEW_NUM_OPTIONS - 1 ? 0 : s_Selected + 1;
            else if (pressed & tZQInput::ACTION_SELECT)
            {
                // The flip reads and writes the whole flag word, so it is done under the heap
                // mutex.
                tWalkLock lock;
                m_Memory.m_Flags.m_Value ^= 1u << s_Selected;
            }
        }
    }
    if (g_MemJump != 0)
    {
        m_Centre = g_MemJump;
        g_MemJump = 0;
    }
    const double range = static_cast<double>(m_Top) - static_cast<double>(m_Start);
    // At least 4 bytes stay visible. The max matters for a heap with nothing claimed, whose range
    // of 0 would leave the zoom without width.
    if (m_HalfWidth < 2.0)
        m_HalfWidth = 2.0;
    else if (m_HalfWidth > range)
        m_HalfWidth = std::max(2.0, range);
    if (m_Centre < m_Start)
        m_Centre = m_Start;
    else if (m_Centre > m_Top)
        m_Centre = m_Top;
    return true;
}

void tZODovHeapView::DrawPanel()
{
    if (!s_ZODovDebug_Menu)
        return;
    const float h = LineHeight();
    // Placed from the bottom up: 11 lines of height 16 on a screen ending at 480 start at 254.
    const float top = m_Y1r - ZODOVVIEW_NUM_OPTIONS * h - 50.0f;
    float widest = 0.0f;
    for (const char* pLabel : s_pOptions)
        widest = std::max(widest, ZQFont_GetWidth(nullptr, pLabel, nullptr));
    const uint32_t features = m_Memory.m_Flags.m_Value;
    for (int32_t i = 0; i < ZODOVVIEW_NUM_OPTIONS; ++i)
    {
        const uint32_t colour = i == s_Selected ? kSelected : kWhite;
        const float y = top + static_cast<float>(i) * h;
        Text(0, colour, s_pOptions[i], m_X0r + 32.0f, y);
        Text(0, colour, (features & (1u << i)) ? "Yes" : "No", m_X0r + 32.0f + widest + 20.0f, y);
    }
    const tZODov_HeapI* pHeap = m_Memory.m_pHeap;
    if (pHeap == nullptr)
        return;
    const tZODov_DebugVarsPerType& vars = pHeap->m_DebugVars.m_Types[0];
    const int32_t* values[ZODOVVIEW_NUM_VALUES] = {
        vars.m_pAmountFree,    vars.m_pAmountClaimed,    vars.m_pCurClaimNum,   vars.m_pCurReallocNum,
        vars.m_pCurReleaseNum, vars.m_pNumClaimedBlocks, vars.m_pNumFreeBlocks, vars.m_pCheckFrequency};
    char text[32];
    // The first pass draws the numbers right-aligned and finds where the widest begins; the second
    // ends the names 20 pixels left of that. If the numbers end at 600 and the widest takes 70,
    // the names end at 510.
    float leftmost = m_X1r - 40.0f;
    for (int32_t i = 0; i < ZODOVVIEW_NUM_VALUES; ++i)
    {
        // A counter without a pointer shows as 0.
        std::snprintf(text, sizeof text, "%d", values[i] ? static_cast<int>(*values[i]) : 0);
        leftmost = std::min(leftmost, m_X1r - 40.0f - ZQFont_GetWidth(nullptr, text, nullptr));
        Text(ZQFONT_RIGHT, kWhite, text, m_X1r - 40.0f, top + static_cast<float>(i) * h);
    }
    for (int32_t i = 0; i < ZODOVVIEW_NUM_VALUES; ++i)
        Text(ZQFONT_RIGHT, kWhite, s_pValues[i], leftmost - 20.0f, top + static_cast<float>(i) * h);
}

void ZODovView_Run(tZODov_MemType& memory)
{
    tZODovHeapView view(memory);
    view.Begin();
    const uint32_t savedColour = ZQScreen_GetColour();
    ZQScreen_SetColour(0);
    view.DrawOverview();
    ZQScreen_Ready();
    view.DrawOverview();
    ZQScreen_Clear(0, 0, 15);
    ZQScreen_Ready();
    for (;;)
    {
        // Input follows the frame, so a pan or zoom shows in the next one, while a panel change
        // shows at once.
        view.DrawFrame();
        if (!view.Input(*tZQInput::Get()->GetUser(0)->ReadInput()))
            break;
        view.DrawPanel();
        ZQScreen_Ready();
    }
    ZQScreen_Clear(0, 15, 15);
    ZQScreen_SetColour(savedColour);
    ZQScreen_Ready();
}

// Only hands over the function pointer; no view is opened here.
void ZODovView_Initialise()
{
    ZODov_SetHeapView(ZODovView_Run);
}
