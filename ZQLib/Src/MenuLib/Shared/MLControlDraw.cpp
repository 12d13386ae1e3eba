// Drawing a control tree once a frame: the frame's animation clock (whole steps of 1/60 s), each control's boxes
// and clip boxes, its background, text, children, vertical scroll bar and horizontal scrolling, and the show/hide
// fades that run across frames until no control is still fading.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

// Draws a control tree by recursion over state that all controls share. StartFrame turns elapsed
// time into animation steps, Draw on the parentless control resets offsets, clipping and depth
// test and then descends, and EndFrame decides whether the running fade is over. The render
// offset, clip box and depth test are changed for a control's children and put back afterwards, so
// a new early exit in Draw must restore them too.
uint8_t tMLBaseControl::m_AnimStep = 0;
// Taken as 1 until a control that is still fading clears it during the frame; EndFrame reads the
// outcome.
uint8_t tMLBaseControl::m_FadeEnded = 1;
uint32_t tMLBaseControl::s_TimeRemainder = 0;
// A box this large stands for "no clipping"; SetClipZone puts the same numbers back when it is
// given null.
tZQ2DBox tMLBaseControl::m_sClipBox = {{-10000.0f, -10000.0f}, {10000.0f, 10000.0f}};
uint8_t tMLBaseControl::m_sbSoftwareClip = 0;
uint8_t tMLBaseControl::m_CurrentZTest = 1;
// Each of these four pointers owns one reference, taken in SwapStyle and dropped in
// ReleaseScrollBars.
tMLStyle* tMLBaseControl::m_pScrollV_Less = nullptr;
tMLStyle* tMLBaseControl::m_pScrollV_Body = nullptr;
tMLStyle* tMLBaseControl::m_pScrollV_More = nullptr;
tMLStyle* tMLBaseControl::m_pScrollV_Thumb = nullptr;
short tMLBaseControl::m_VScrollBarWidth = 20;
short tMLBaseControl::m_VScrollBarHeight = 20;
short tMLBaseControl::m_VScrollBarLessHeight = 20;
short tMLBaseControl::m_VScrollBarMoreHeight = 20;

namespace
{
constexpr float STEPSPERSECOND = 60.0f;
// Fifty steps are about 833 ms, and the number fits the 8-bit m_AnimStep.
constexpr long MAXSTEPSPERFRAME = 50;

// There is one saved box and one saved origin, so StartFade and EndFade must come in pairs and
// cannot be nested.
tZQ2DBox s_FadeOldBox;
tZQ2DCoord s_FadeOrigin;

float* Box(tMLAnimTransition& t, int b)
{
    // A box takes four floats in the order left, top, right, bottom, so box 2 starts at element 8.
    return &t.m_Coords[4 * b];
}
const float* Box(const tMLAnimTransition& t, int b)
{
    return &t.m_Coords[4 * b];
}
void SetBox(tMLAnimTransition& t, int b, float x0, float y0, float x1, float y1)
{
    float* p = Box(t, b);
    p[0] = x0;
    p[1] = y0;
    p[2] = x1;
    p[3] = y1;
}
tZQ2DBox ToZQBox(const float* p)
{
    tZQ2DBox box;
    box.Set(p[0], p[1], p[2], p[3]);
    return box;
}
// The intersection of p and the clip box; false when it is empty.
bool Intersect(float* p, const tZQ2DBox& clip)
{
    // p is trimmed in place even when the result is empty. Boxes that only share an edge count as
    // empty, because the final test is strict.
    if (p[0] < clip.TopLeft.X)
        p[0] = clip.TopLeft.X;
    if (p[1] < clip.TopLeft.Y)
        p[1] = clip.TopLeft.Y;
    if (p[2] > clip.BotRight.X)
        p[2] = clip.BotRight.X;
    if (p[3] > clip.BotRight.Y)
        p[3] = clip.BotRight.Y;
    return p[0] < p[2] && p[1] < p[3];
}

void SwapStyle(tMLStyle*& rpStyle, const char* pName)
{
    if (rpStyle != nullptr)
        rpStyle->DecRef();
    // ReleaseScrollBars drops one reference per pointer, so both ways of getting a style, found or
    // newly made, must end with one held.
    rpStyle = tMLStyle::Find(pName, false);
    if (rpStyle == nullptr)
    {
        // A default style of that name, held by the control class.
        rpStyle = new tMLStyle(pName, "", true, 1, 60);
        rpStyle->IncRef();
    }
}
} // namespace

// ---- the frame clock -------------------------------------------------------------------------------------------

void tMLBaseControl::StartFrame(long Milliseconds)
{
    // A negative time counts as zero. The milliseconds left over from the last frame are added so
    // that short frames are not lost.
    const uint32_t total = static_cast<uint32_t>(Milliseconds < 0 ? 0 : Milliseconds) + s_TimeRemainder;
    // At 16 ms a frame, the first frame gives 0.96, so no step and 16 ms kept. The next has 32 ms,
    // which gives 1.92, so one step and 15 ms kept.
    const long steps = static_cast<long>(static_cast<float>(total) * STEPSPERSECOND / 1000.0f);
    // After a long stall the surplus is thrown away with the remainder: 2000 ms would be 120 steps
    // but counts as 50, and later frames do not try to catch up.
    if (steps > MAXSTEPSPERFRAME)
    {
        m_AnimStep = static_cast<uint8_t>(MAXSTEPSPERFRAME);
        s_TimeRemainder = 0;
    }
    else
    {
        m_AnimStep = static_cast<uint8_t>(steps);
        s_TimeRemainder =
            static_cast<uint32_t>(static_cast<float>(total) - static_cast<float>(steps) * 1000.0f / STEPSPERSECOND);
    }
    // While a fade runs, each frame starts by assuming it has ended; UpdateFade withdraws that for
    // any control still below 255.
    if (m_FadeStartTime != 0)
        m_FadeEnded = 1;
}

void tMLBaseControl::EndFrame()
{
    // The flag survived the whole draw, so no control reported an unfinished transition and the
    // fade clock can stop. This must therefore run after the tree is drawn.
    if (m_FadeEnded != 0)
    {
        m_FadeStartTime = 0;
        m_FadeEnded = 0;
    }
    tMLScreen::PlotMouseCursor();
}

void tMLBaseControl::ResetFrameClock()
{
    s_TimeRemainder = 0;
    m_AnimStep = 0;
    m_FadeStartTime = 0;
    m_FadeEnded = 1;
}

void tMLBaseControl::SetClipZone(const tZQ2DBox* pBox)
{
    // The box goes to ZQ2D and is also kept here, because Draw_ClipTransition intersects with the
    // copy and Draw_Content skips children by it. Setting the zone in ZQ2D alone would leave the
    // two apart.
    ZQ2D_SetSoftwareClipZone(pBox);
    if (pBox != nullptr)
    {
        m_sClipBox = *pBox;
        m_sbSoftwareClip = 1;
    }
    else
    {
        m_sClipBox.Set(-10000.0f, -10000.0f, 10000.0f, 10000.0f);
        m_sbSoftwareClip = 0;
    }
}

const tZQ2DBox& tMLBaseControl::GetClipZone()
{
    return m_sClipBox;
}

// ---- render state ----------------------------------------------------------------------------------------------

tMLState tMLBaseControl::GetRenderState() const
{
    const tMLBaseControl* p = this;
    // Climbs while the control inherits its state and stops at the top of the tree even if that
    // one inherits too. The two low bits come from where the climb ends; the bit of value 4 stays
    // the control's own.
    while (p->GetInheritRenderState() && p->m_pParent != nullptr)
        p = p->m_pParent;
    return static_cast<tMLState>((p->m_State & 3) | (m_State & 4));
}

// ---- fades -----------------------------------------------------------------------------------------------------

long tMLBaseControl::InitFade(long Kind)
{
    // Kind 1 restarts the fade of the whole subtree and its clock, and kind 2 resets only the
    // hidden parts. Other kinds do nothing, and the result is 0 in all cases.
    if (Kind == 2)
        ResetNonVisibleTransitions(true);
    else if (Kind == 1)
    {
        InitFade();
        m_FadeStartTime = ZQSys_GetTime();
    }
    return 0;
}

void tMLBaseControl::InitFade()
{
    m_Transition = 0;
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->InitFade();
}

void tMLBaseControl::ResetNonVisibleTransitions(bool bHiddenOnly)
{
    // In this mode visible controls keep their transition and are only searched. At the first
    // hidden one the whole branch below is reset, by switching to the other mode for its children.
    if (bHiddenOnly)
    {
        if (!GetVisible())
        {
            m_Transition = 0;
            for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
                p->ResetNonVisibleTransitions(false);
        }
        else
            for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
                p->ResetNonVisibleTransitions(true);
        return;
    }
    // A control that would show and whose style has a transition speed above 254 is set to fully
    // shown at once; the others start again from 0.
    if (GetVisibleIgnoringTransition() && Flag(FLAG_VISIBLE))
        m_Transition = m_pStyle != nullptr && m_pStyle->GetTransitionSpeed() > 254 ? 255 : 0;
    else
        m_Transition = 0;
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->ResetNonVisibleTransitions(false);
}

void tMLBaseControl::SetCheckedTransition(long Value, bool bSetChecked)
{
    // The value -1 means "match the checked state": 255 when checked, 0 when not. It is passed
    // down unchanged, so each descendant settles on its own state.
    if (Value == -1)
    {
        UpdateChecked();
        m_CheckedTransition = GetChecked() ? 255 : 0;
    }
    else
    {
        m_CheckedTransition = static_cast<uint8_t>(Value & 0xFF);
        if (bSetChecked)
            SetCheckedWithoutDS(Value != 0);
    }
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->SetCheckedTransition(Value, bSetChecked);
}

// Steps the control's transition and, if asked, those of its descendants. Alpha is the progress of
// whatever comes before it and is handed to the style's Fade. The result tells the caller how far
// this control has got, with 255 meaning that nothing needs waiting for.
uint8_t tMLBaseControl::UpdateFade(unsigned char Alpha, bool bRecurse, bool bSelf)
{
    uint8_t v = m_Transition;
    const bool visible = GetVisible();
    if (!visible)
    {
        m_HighlightTransition = 0;
        // A hidden control counts as finished, so it neither keeps the fade running nor holds back
        // what follows.
        v = 255;
    }
    else if (bSelf)
    {
        long step = m_AnimStep;
        const bool aboveParent = m_pParent != nullptr && m_pParent->GetScrollV() && m_Y + m_Height < 0;
        // A negative step plays the transition backwards, for a control switched off or one whose
        // bottom edge lies above zero in a scrolling parent.
        if (!Flag(FLAG_VISIBLE) || aboveParent)
            step = -step;
        if (m_pStyle != nullptr)
        {
            long complete = 0;
            m_Transition = m_pStyle->Fade(Alpha, step, m_Transition, this, &complete);
            // Fade reports a finished transition through this value, which is passed on to the
            // select function. With -1 and a control hidden by its transition, the screen is also
            // asked for a position update.
            if (complete != 0)
            {
                CallSelectFn(nullptr, ACTION_ANIMCOMPLETE, complete);
                if (complete == -1 && GetTransitionHidden())
                    if (tMLScreen* pScreen = GetScreen())
                        pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
            }
        }
        v = m_Transition;
        // One control below full is enough to keep the fade alive past EndFrame.
        if (v < 255)
            m_FadeEnded = 0;
    }
    if (bRecurse)
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
            v = p->UpdateFade(v, true, true);
    if (m_pStyle != nullptr && m_pStyle->GetFadeWaitForContents())
        return v;
    return visible ? m_Transition : 255;
}

void tMLBaseControl::StartFade(float Fraction, long Kind)
{
    s_FadeOldBox = *ZQ2D_GetClipZone();
    s_FadeOrigin = *ZQ2D_GetOrigin();
    tZQ2DBox box;
    GetRect(&box);
    box.TopLeft.X += s_FadeOrigin.X;
    box.BotRight.X += s_FadeOrigin.X + 1.0f;
    box.TopLeft.Y += s_FadeOrigin.Y;
    box.BotRight.Y += s_FadeOrigin.Y + 1.0f;
    const float w = box.BotRight.X - box.TopLeft.X;
    const float h = box.BotRight.Y - box.TopLeft.Y;
    // r is the part still hidden. With a width of 200 and a Fraction of 0.25 it is 0.75, and kind
    // 0 moves both sides in by 75, leaving the middle 50. A Fraction of 1 leaves the box whole.
    const float r = 1.0f - Fraction;
    float ox = s_FadeOrigin.X;
    float oy = s_FadeOrigin.Y;
    switch (Kind)
    {
    case 0:
        box.TopLeft.X += w * r * 0.5f;
        box.BotRight.X -= w * r * 0.5f;
        box.TopLeft.Y += h * r * 0.5f;
        box.BotRight.Y -= h * r * 0.5f;
        break;
    // Kinds 1 to 4 move one edge and shift the origin by the same amount, so the content slides in
    // with the edge: from the bottom, the top, the right and the left. Kind 0 leaves the origin
    // alone and only uncovers.
    case 1:
        box.TopLeft.Y += h * r;
        oy += h * r;
        break;
    case 2:
        box.BotRight.Y -= h * r;
        oy -= h * r;
        break;
    case 3:
        box.TopLeft.X += w * r;
        ox += w * r;
        break;
    case 4:
        box.BotRight.X -= w * r;
        ox -= w * r;
        break;
    default:
        break;
    }
    float p[4] = {box.TopLeft.X, box.TopLeft.Y, box.BotRight.X, box.BotRight.Y};
    // Trimmed to the zone in force before, so a fading control cannot draw outside what its
    // surroundings allow.
    Intersect(p, s_FadeOldBox);
    for (float& f : p)
        f = static_cast<float>(static_cast<long>(f + 0.5f));
    box.Set(p[0], p[1], p[2], p[3]);
    ZQ2D_SetClipZone(&box);
    ZQ2D_SetOrigin(ox, oy);
}

void tMLBaseControl::EndFade()
{
    ZQ2D_SetOrigin(s_FadeOrigin.X, s_FadeOrigin.Y);
    ZQ2D_SetClipZone(&s_FadeOldBox);
}

void tMLBaseControl::Fade(tMLBaseControl* pHighlighted, float Fraction, long Kind)
{
    StartFade(Fraction, Kind);
    Draw(pHighlighted, 255, 0xFFFFFFFF);
    EndFade();
}

// ---- scroll bars -----------------------------------------------------------------------------------------------

void tMLBaseControl::InitialiseScrollBars()
{
    SwapStyle(m_pScrollV_Less, "//menulib/main/S_ScrollVTop");
    SwapStyle(m_pScrollV_Body, "//menulib/main/S_ScrollVBody");
    SwapStyle(m_pScrollV_More, "//menulib/main/S_ScrollVBottom");
    SwapStyle(m_pScrollV_Thumb, "//menulib/main/S_ScrollVThumb");
    // Must come after the four swaps, as the bar's sizes are read from the new styles. The whole
    // method can be run again, since SwapStyle drops the style held before.
    UpdateScrollBarStyles();
}

void tMLBaseControl::ReleaseScrollBars()
{
    // The loop goes over the addresses of the pointers so that it can clear them, which lets the
    // drawing code find null and skip the bar.
    for (tMLStyle** pp : {&m_pScrollV_Less, &m_pScrollV_Body, &m_pScrollV_More, &m_pScrollV_Thumb})
    {
        if (*pp != nullptr)
            (*pp)->DecRef();
        *pp = nullptr;
    }
    m_VScrollBarWidth = m_VScrollBarHeight = m_VScrollBarLessHeight = m_VScrollBarMoreHeight = 20;
}

void tMLBaseControl::UpdateScrollBarStyles()
{
    // The thumb is not tested because no size is taken from it.
    if (m_pScrollV_Less == nullptr || m_pScrollV_Body == nullptr || m_pScrollV_More == nullptr)
        return;
    m_VScrollBarLessHeight = m_pScrollV_Less->GetDefaultHeight();
    m_VScrollBarWidth = m_pScrollV_Body->GetDefaultWidth();
    m_VScrollBarMoreHeight = m_pScrollV_More->GetDefaultHeight();
    m_VScrollBarHeight = static_cast<short>(m_VScrollBarLessHeight + m_VScrollBarMoreHeight);
}

void tMLBaseControl::UpdateScrollBarAtBotFlag()
{
    // With 500 of content and 200 visible, the flag is set from an offset of 300 on. Content
    // shorter than the control counts as being at the bottom.
    SetFlag(FLAG_SCROLLATBOTTOM, m_VertOffset >= m_TotalHeight - GetInternalHeight(m_Height));
}

long tMLBaseControl::GetScrollThumbCentre()
{
    const long lessH = m_pScrollV_Less != nullptr ? m_pScrollV_Less->GetDefaultHeight() : m_VScrollBarLessHeight;
    const long moreH = m_pScrollV_More != nullptr ? m_pScrollV_More->GetDefaultHeight() : m_VScrollBarMoreHeight;
    const long inner = GetInternalHeight(m_Height);
    // T is the track without its two end pieces. With inner 240, ends of 20 each, 480 of content
    // and an offset of 120, T is 200; the offset adds 50 and half the thumb another 50.
    const long T = inner - lessH - moreH;
    // Without content there is nothing to divide by, so the start of the track is returned.
    if (m_TotalHeight <= 0)
        return GetScreenY() + GetInternalTop() + moreH;
    // GetScreenY already takes off every enclosing scroll (the parents' summed offsets): taking the parent's off
    // again would move the centre by the parent's own place and scroll.
    const long y = GetScreenY() + GetInternalTop() + moreH + m_VertOffset * T / m_TotalHeight;
    return y + T * inner / m_TotalHeight / 2;
}

// ---- drawing ---------------------------------------------------------------------------------------------------

void tMLBaseControl::Draw_SetUpTransition(tMLAnimTransition& rT, unsigned long Colour)
{
    rT.m_Modulate = rT.m_ChildModulate = static_cast<uint32_t>(Colour);
    // The render offset is where the parent's content starts, so adding the control's own place
    // gives the position to draw at.
    const float ox = static_cast<float>(m_RenderOffsetX + m_X);
    const float oy = static_cast<float>(m_RenderOffsetY + m_Y);
    const tMLStyle* s = m_pStyle;
    const float ml = s != nullptr ? s->GetMarginLeft() : 0.0f;
    const float mt = s != nullptr ? s->GetMarginTop() : 0.0f;
    const float mw = s != nullptr ? s->GetMarginWidth() : 0.0f;
    const float mh = s != nullptr ? s->GetMarginHeight() : 0.0f;
    // The margins shrink the box: with ox 100, width 200, left margin 4 and margin width 10, it
    // runs from 104 to 294. The clip box starts out equal, but the two are separate so that an
    // animation can change one alone.
    SetBox(rT, tMLAnimTransition::BOX_CONTROL, ox + ml, oy + mt, ox + ml + (m_Width - mw), oy + mt + (m_Height - mh));
    SetBox(rT, tMLAnimTransition::BOX_CLIP, ox + ml, oy + mt, ox + ml + (m_Width - mw), oy + mt + (m_Height - mh));
    const float cx = ox + GetInternalLeft();
    const float cy = oy + GetInternalTop();
    SetBox(rT, tMLAnimTransition::BOX_CHILDREN, cx, cy, cx + GetInternalWidth(m_Width),
           cy + GetInternalHeight(m_Height));
    SetBox(rT, tMLAnimTransition::BOX_CLIPCHILDREN, cx, cy, cx + GetInternalWidth(m_Width),
           cy + GetInternalHeight(m_Height));
    // Both flags start off, and the later steps switch on the clipping they need.
    rT.m_ClipChildren = false;
    rT.m_ClipControl = false;
}

void tMLBaseControl::Draw_UpdateScrollBars(tMLAnimTransition& rT)
{
    m_TextFormat = 0;
    if (GetScrollV())
    {
        const short bottom = static_cast<short>(m_TotalHeight - GetInternalHeight(m_Height));
        // At the bottom the offset follows the content: with 200 visible, growth from 500 to 600
        // moves it from 300 to 400, so new lines stay in view.
        if (Flag(FLAG_SCROLLATBOTTOM))
            m_VertOffset = bottom;
        else if (m_VertOffset >= bottom)
        {
            SetFlag(FLAG_SCROLLATBOTTOM, true);
            m_VertOffset = bottom;
        }
        if (!GetHideScrollBar())
        {
            rT.m_ClipChildren = true;
            // The bar's width is taken off the right of both child boxes, so the content is not
            // drawn under the bar.
            Box(rT, tMLAnimTransition::BOX_CHILDREN)[2] -= m_VScrollBarWidth;
            Box(rT, tMLAnimTransition::BOX_CLIPCHILDREN)[2] -= m_VScrollBarWidth;
        }
    }
    const tScrollH mode = GetScrollH();
    const long speed = m_pStyle != nullptr ? m_pStyle->GetScrollSpeed() : 0;
    if (mode == SCROLLH_ALLWAYS)
    {
        rT.m_ClipChildren = true;
        m_HorizOffset = static_cast<int16_t>(m_HorizOffset + m_AnimStep * speed);
        // A growing offset moves the content left. Once it has passed out, the offset jumps to a
        // negative value of about the control's width, and the content comes in again from the
        // right.
        if (m_HorizOffset > GetInternalWidth(static_cast<short>(m_TotalWidth + m_Width)) - m_Width)
            m_HorizOffset = static_cast<int16_t>(-GetInternalWidth(0) - m_Width);
    }
    else if (mode != SCROLLH_OFF && m_TotalWidth > m_Width)
    {
        rT.m_ClipChildren = true;
        bool move = mode == SCROLLH_AUTOALLWAYS;
        // This mode scrolls only while the control is highlighted or clicked or, if its style of
        // checking includes the parent, while one of its siblings is.
        if (mode == SCROLLH_CLIP)
        {
            const long state = GetRenderState() & 3;
            move = state == MLSTATE_OVER || state == MLSTATE_CLICKED;
            if (!move && GetScrollCheckParent() && m_pParent != nullptr)
                for (tMLBaseControl* p = m_pParent->m_pChild; p != nullptr && !move; p = p->m_pNext)
                    move = p->GetState() == MLSTATE_OVER || p->GetState() == MLSTATE_CLICKED;
        }
        if (move)
        {
            const long space = m_pStyle != nullptr ? m_pStyle->GetSpaceBeforeRepeat() : 0;
            m_HorizOffset = static_cast<int16_t>(m_HorizOffset + speed * m_AnimStep);
            // With a total width of 300 and a space of 40, the offset returns to 0 at 340. The
            // second copy that Draw_Content draws then stands where the first one starts, so the
            // jump does not show.
            if (m_HorizOffset >= m_TotalWidth + space)
                m_HorizOffset = 0;
        }
        else
            m_TextFormat = 0x8000;
    }
    else if (mode == SCROLLH_AUTOALLWAYS)
        m_HorizOffset = 0;
    if (m_TotalHeight > m_Height || GetMinWidthIsWidth() || (m_pStyle != nullptr && m_pStyle->GetCentreOnHighlight()))
        rT.m_ClipChildren = true;
}

void tMLBaseControl::Draw_Animate(tMLAnimTransition& rT, unsigned char Alpha)
{
    const tMLState state = GetRenderState();
    if (m_pStyle != nullptr && m_pStyle->GetHighlightAnim() != nullptr)
    {
        tMLAnim* pAnim = m_pStyle->GetHighlightAnim();
        const long s = state & 3;
        if (s == MLSTATE_OVER || s == MLSTATE_CLICKED)
        {
            // A speed of 255 or more means at once, here and in the other speeds of this method.
            if (m_pStyle->GetHighlightAnimSpeed() >= 255)
                m_HighlightTransition = 255;
            else
                m_HighlightTransition = static_cast<uint8_t>(
                    pAnim->Advance(m_HighlightTransition, m_AnimStep * m_pStyle->GetHighlightAnimSpeed()));
        }
        else if (m_HighlightTransition != 0)
        {
            const long off = m_pStyle->GetHighlightAnimSpeedOff();
            // Worked out in a long and held at 0 before the cast; 10 less 2 steps of 8 would
            // otherwise wrap round in the 8-bit field.
            const long v = off >= 255 ? 0 : m_HighlightTransition - m_AnimStep * off;
            m_HighlightTransition = static_cast<uint8_t>(v < 0 ? 0 : v);
        }
        pAnim->DoAnim(rT, m_HighlightTransition, 0);
    }
    else
        m_HighlightTransition = 0;

    if (m_pStyle != nullptr && m_pStyle->GetCheckedAnim() != nullptr)
    {
        tMLAnim* pAnim = m_pStyle->GetCheckedAnim();
        const long before = m_CheckedTransition;
        if (GetChecked())
        {
            if (before < 255 || pAnim->GetLoop() < 255)
            {
                const long speed = m_pStyle->GetCheckedAnimSpeed();
                long v = speed >= 255 ? 255 : before + m_AnimStep * speed;
                if (v >= 255)
                {
                    // On reaching 255 the animation goes back to its loop point. A loop point of
                    // 255 stays there and reports completion once; a lower one plays on and
                    // reports at the end of every round.
                    v = pAnim->GetLoop();
                    if (before < 255)
                        CallSelectFn(nullptr, ACTION_ANIMCOMPLETE, -4);
                }
                m_CheckedTransition = static_cast<uint8_t>(v);
            }
        }
        else if (before != 0)
        {
            const long speed = m_pStyle->GetCheckedAnimSpeedOff();
            long v = speed >= 255 ? 0 : before - m_AnimStep * speed;
            if (v <= 0)
            {
                v = 0;
                // Runs once for each unchecking, because the transition is 0 afterwards and the
                // branch is not entered again.
                CallSelectFn(nullptr, ACTION_ANIMCOMPLETE, -3);
            }
            m_CheckedTransition = static_cast<uint8_t>(v);
        }
        if (m_CheckedTransition != 0 || pAnim->GetAllwaysPlay())
            pAnim->DoAnim(rT, m_CheckedTransition, 0);
    }

    if (m_FadeStartTime != 0)
        UpdateFade(Alpha, false, true);
    // Applied after the highlight and checked animations, so it works on the boxes they have
    // already changed. The top control has no parent and takes no transition here.
    if (m_Transition < 255 && m_pParent != nullptr && m_pStyle != nullptr)
        m_pStyle->DoTransition(this, m_Transition, rT);
    // Once clipping is involved the edges are cut to whole numbers, so that drawn edges and clip
    // edges agree.
    if (rT.m_ClipChildren || rT.m_ClipControl)
        for (float& f : rT.m_Coords)
            f = static_cast<float>(static_cast<long>(f));
}

// Trims the clip boxes in place, ready for Draw to set as clip zones. Returns false when the
// control itself lies wholly outside, and clears *pDrawChildren when only the children's area
// does.
bool tMLBaseControl::Draw_ClipTransition(tMLAnimTransition& rT, bool* pDrawChildren, tZQ2DBox* pSavedClip)
{
    if (!rT.m_ClipControl && !rT.m_ClipChildren)
        return true;
    *pSavedClip = m_sClipBox;
    tZQ2DBox reference = m_sClipBox;
    if (rT.m_ClipControl)
    {
        float* p = Box(rT, tMLAnimTransition::BOX_CLIP);
        if (!Intersect(p, m_sClipBox))
        {
            rT.m_ClipControl = false;
            return false;
        }
        // The children are then held to the control's trimmed box and not just to the zone from
        // outside.
        reference = ToZQBox(p);
    }
    if (rT.m_ClipChildren && *pDrawChildren)
        if (!Intersect(Box(rT, tMLAnimTransition::BOX_CLIPCHILDREN), reference))
            *pDrawChildren = false;
    return true;
}

// True means the corner sprite is to be drawn. When the highlight is already on this control or
// inside it, the sprite is not needed; the state becomes "over" instead, unless the control is
// disabled.
bool tMLBaseControl::Draw_CheckQuickNavCornerSprite(tMLState& rState)
{
    if (m_pStyle == nullptr || !m_pStyle->GetQuickNavDefault() || !tMenuLib::GetDisplayQuickNavShortCut())
        return false;
    if (m_pStyle->GetQuickNavCornerSprite() == nullptr)
        return false;
    if (tMLScreen::GetNumberOfMenusOpenAbove() > m_pStyle->GetShortCutDistance())
        return false;
    if (!GetAcceptHighlight(true, 0, false, false, -1))
        return false;
    tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen();
    tMLBaseControl* pHigh = pCurrent != nullptr ? pCurrent->GetHighlighted(0) : nullptr;
    for (tMLBaseControl* p = pHigh; p != nullptr; p = p->m_pParent)
        if (p == this)
        {
            if ((rState & 3) != MLSTATE_DISABLED)
                rState = static_cast<tMLState>((rState & 4) | MLSTATE_OVER);
            return false;
        }
    return true;
}

void tMLBaseControl::Draw_Background(const tMLAnimTransition& rT, tMLState State, float Fraction)
{
    if (m_pStyle == nullptr)
        return;
    const float* b = Box(rT, tMLAnimTransition::BOX_CONTROL);
    const short x0 = static_cast<short>(b[0]);
    const short y0 = static_cast<short>(b[1]);
    // Each edge is cut before the subtraction: 10.6 to 20.4 gives 20 - 10 = 10, whereas cutting
    // the difference of 9.8 would give 9 and leave a gap at the right edge.
    m_pStyle->Draw(x0, y0, static_cast<short>(static_cast<short>(b[2]) - x0),
                   static_cast<short>(static_cast<short>(b[3]) - y0), State, m_StateSet, Fraction, rT.m_Modulate,
                   false);
    if (m_pStyle->GetHasLCRImage())
    {
        const float* c = Box(rT, tMLAnimTransition::BOX_CHILDREN);
        m_pStyle->DrawLCRImages(c[0], c[1], c[2] - c[0], c[3] - c[1], State, m_StateSet, rT.m_Modulate);
    }
}

void tMLBaseControl::Draw_RenderScrollBars(tMLBaseControl* pHighlighted, tMLAnimTransition& rT)
{
    if (!GetScrollV() || GetHideScrollBar() || m_pScrollV_Body == nullptr || m_pScrollV_Thumb == nullptr)
        return;
    // Draw has set the render offset to the corner of the control box, which lies inside the
    // margins, so they are taken off again before the internal left and top are added.
    const long ox = m_RenderOffsetX - (m_pStyle != nullptr ? m_pStyle->GetMarginLeft() : 0);
    const long oy = m_RenderOffsetY - (m_pStyle != nullptr ? m_pStyle->GetMarginTop() : 0);
    const long left = ox + GetInternalLeft() + GetInternalWidth(m_Width) - m_VScrollBarWidth;
    const long top = oy + GetInternalTop();
    const long barHeight = GetInternalHeight(m_Height);
    const tMLState state = GetRenderState();
    tMLState thumb = state, less = state, more = state;
    if (pHighlighted == this)
    {
        // Only one part of the bar is shown as highlighted; the thumb takes it when neither end is
        // named.
        const uint32_t bits = GetScrollHighlight();
        const tMLState over = static_cast<tMLState>((state & 4) | MLSTATE_OVER);
        if (bits == 0x2000)
            less = over;
        else if (bits == 0x4000)
            more = over;
        else
            thumb = over;
    }
    const long B = m_pScrollV_Body->GetInternalHeight(static_cast<short>(barHeight));
    long thumbTop = 0;
    long thumbHeight = 0;
    // Content without height would mean dividing by zero, so it is reported and the thumb stays
    // empty.
    if (m_TotalHeight < 1)
        ZQASSERTF(false, ("tMLBaseControl::Draw() - %s has zero height", GetName()));
    else
    {
        // With B and the visible height at 200, 500 of content and an offset of 150, the thumb is
        // 80 high and starts at 60. At the largest offset, 300, it starts at 120 and ends exactly
        // at 200.
        thumbHeight = B * GetInternalHeight(m_Height) / m_TotalHeight;
        thumbTop = m_VertOffset * B / m_TotalHeight;
    }
    m_pScrollV_Body->Draw(static_cast<short>(left), static_cast<short>(top), m_VScrollBarWidth,
                          static_cast<short>(barHeight), state, 0, 0.0f, rT.m_Modulate, true);
    m_pScrollV_Thumb->Draw(static_cast<short>(left + m_pScrollV_Body->GetInternalLeft()),
                           static_cast<short>(top + m_pScrollV_Body->GetInternalTop() + thumbTop),
                           m_pScrollV_Body->GetInternalWidth(m_VScrollBarWidth), static_cast<short>(thumbHeight), thumb,
                           0, 0.0f, rT.m_Modulate, true);
    tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen();
    tMLBaseControl* pHigh = pCurrent != nullptr ? pCurrent->GetHighlighted(0) : nullptr;
    bool inside = false;
    for (tMLBaseControl* p = pHigh; p != nullptr && !inside; p = p->m_pParent)
        inside = p == this;
    // The two end pieces appear only while the highlight is on this control or inside it, and then
    // only in a direction where there is more to see.
    if (!inside)
        return;
    const short width = static_cast<short>(left - (ox + GetInternalLeft()));
    if (m_VertOffset != 0 && m_pScrollV_Less != nullptr)
        m_pScrollV_Less->Draw(static_cast<short>(ox + GetInternalLeft()), static_cast<short>(top), width,
                              m_pScrollV_Less->GetDefaultHeight(), less, 0, 0.0f, rT.m_Modulate, true);
    if (!Flag(FLAG_SCROLLATBOTTOM) && m_pScrollV_More != nullptr)
        m_pScrollV_More->Draw(static_cast<short>(ox + GetInternalLeft()),
                              static_cast<short>(top + barHeight - m_pScrollV_More->GetDefaultHeight()), width,
                              m_pScrollV_More->GetDefaultHeight(), more, 0, 0.0f, rT.m_Modulate, true);
}

// Step 15: the content and the children, and once more for wide content that repeats.
void tMLBaseControl::Draw_Content(const tMLAnimTransition& rT, tMLBaseControl* pHighlighted, float Fraction,
                                  uint8_t* pResult)
{
    const float* child = Box(rT, tMLAnimTransition::BOX_CHILDREN);
    // The children draw relative to this shared offset, so scrolling amounts to subtracting the
    // scroll offsets here. Draw puts the caller's values back.
    m_RenderOffsetX = static_cast<short>(static_cast<long>(child[0]) - m_HorizOffset);
    m_RenderOffsetY = static_cast<short>(static_cast<long>(child[1]) - m_VertOffset);

    tMLBaseControl* pTarget = nullptr;
    if (m_pStyle != nullptr && m_pStyle->GetCentreOnHighlight())
        pTarget = FindOverOrClicked(true);
    else if (m_pStyle != nullptr && m_pStyle->GetCentreOnChecked())
        pTarget = FindChecked(true);
    if (pTarget != nullptr)
    {
        // The shift that brings the target's centre to the control's centre. With a width of 200
        // and a target at 300 that is 40 wide it is -220, so the scroll animation heads for an
        // offset of 220.
        const long dx = m_Width / 2 - pTarget->m_X - pTarget->m_Width / 2;
        const long dy = m_Height / 2 - pTarget->m_Y - pTarget->m_Height / 2;
        if (dx != -m_HorizOffset || dy != -m_VertOffset)
        {
            if (tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, this, true))
                pAnim->SetTarget(static_cast<float>(-dx), static_cast<float>(-dy), 0.01f);
            if (tMLScreen* pScreen = GetScreen())
                pScreen->SetCursor(-1, true, true);
        }
    }

    tZQ2DBox childClip = ToZQBox(Box(rT, tMLAnimTransition::BOX_CLIPCHILDREN));
    if (rT.m_ClipChildren)
        SetClipZone(&childClip);
    else
        childClip = m_sClipBox;

    for (int pass = 0; pass < 2; ++pass)
    {
        // The control's own content comes before the children and so lies under them; a delayed
        // render comes after them and lies on top.
        if (!GetDelayRender())
            Render(rT.m_ChildModulate, Fraction);
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            bool outside = false;
            // With software clipping on, a child whose box misses the clip area altogether is not
            // drawn.
            if (m_sbSoftwareClip != 0)
            {
                const float l = static_cast<float>(p->m_X + m_RenderOffsetX);
                const float t = static_cast<float>(p->m_Y + m_RenderOffsetY);
                outside = l > childClip.BotRight.X || l + p->m_Width < childClip.TopLeft.X ||
                          t > childClip.BotRight.Y || t + p->m_Height < childClip.TopLeft.Y;
            }
            uint8_t v;
            if (!outside)
                v = p->Draw(pHighlighted, *pResult, rT.m_ChildModulate);
            else if (m_FadeStartTime != 0)
                v = p->UpdateFade(*pResult, true, true);
            else
                continue;
            // The lowest value so far is kept, and also passed as Alpha to the next child.
            if (v < *pResult)
                *pResult = v;
        }
        if (GetDelayRender())
            Render(rT.m_ChildModulate, Fraction);
        const tScrollH mode = GetScrollH();
        if (pass > 0 || m_TotalWidth <= m_Width || mode == SCROLLH_CLIP || mode == SCROLLH_ALLWAYS)
            break;
        // The second pass starts one content width plus the space further right, which is what
        // makes a scrolling text look endless.
        m_RenderOffsetX = static_cast<short>(m_RenderOffsetX + m_TotalWidth +
                                             (m_pStyle != nullptr ? m_pStyle->GetSpaceBeforeRepeat() : 0));
    }
}

uint8_t tMLBaseControl::Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour)
{
    // The top of the tree clears what an earlier tree may have left in the shared state.
    if (m_pParent == nullptr)
    {
        m_RenderOffsetX = 0;
        m_RenderOffsetY = 0;
        SetClipZone(nullptr);
        m_CurrentZTest = 1;
        ZQ2D_SetDepthTest(true);
    }
    uint8_t result = m_Transition;
    bool drawChildren = false;
    if (!GetVisible())
        m_HighlightTransition = 0;
    else
    {
        const uint8_t savedZTest = m_CurrentZTest;
        const bool ownZ = Flag(FLAG_ZTEST);
        // A control without a setting of its own keeps the depth test its parent left in force.
        if (ownZ)
        {
            m_CurrentZTest = GetZBuffer() == ZBUFFER_TEST ? 1 : 0;
            ZQ2D_SetDepthTest(m_CurrentZTest != 0);
        }
        if (m_pStyle == nullptr)
            ZQASSERTF(false, ("Control %s has no style", GetName()));
        // A control not fully shown starts the fade clock by itself if none is running, so
        // InitFade is not required for a single control to fade in.
        if (m_Transition != 255 && m_FadeStartTime == 0)
        {
            m_FadeEnded = 1;
            m_FadeStartTime = ZQSys_GetTime();
            // A fade is running from now on, whatever the clock reads.
            if (m_FadeStartTime == 0)
                m_FadeStartTime = 1;
        }
        const short savedX = m_RenderOffsetX;
        const short savedY = m_RenderOffsetY;
        tMLAnimTransition t;
        // The order matters: the scroll step narrows the boxes laid out first, the animations then
        // move them, and clipping needs their final places.
        Draw_SetUpTransition(t, Colour);
        Draw_UpdateScrollBars(t);
        Draw_Animate(t, Alpha);
        // Read again, because Draw_Animate may just have stepped the transition.
        result = m_Transition;
        drawChildren = true;
        tZQ2DBox savedClip = m_sClipBox;
        const uint8_t savedSoft = m_sbSoftwareClip;
        if (Draw_ClipTransition(t, &drawChildren, &savedClip))
        {
            tMLState state = GetRenderState();
            const bool corner = Draw_CheckQuickNavCornerSprite(state);
            if (t.m_ClipControl)
            {
                const tZQ2DBox clip = ToZQBox(Box(t, tMLAnimTransition::BOX_CLIP));
                SetClipZone(&clip);
            }
            float fraction = 0.0f;
            if (m_pStyle != nullptr && m_pStyle->GetHighlightAnim() != nullptr &&
                m_pStyle->GetHighlightAnim()->GetLoop() != 0)
            {
                // Progress through the highlight animation, kept just below 1: a transition of 255
                // with a loop point of 255 gives 0.999.
                fraction = static_cast<float>(m_HighlightTransition) /
                           static_cast<float>(m_pStyle->GetHighlightAnim()->GetLoop());
                if (fraction > 0.999f)
                    fraction = 0.999f;
            }
            Draw_Background(t, state, fraction);
            if (drawChildren)
            {
                Draw_Content(t, pHighlighted, fraction, &result);
                // The children's clip must go before the scroll bar is drawn, as the bar lies in
                // the strip taken off their box. The control's own clip comes back if it has one,
                // otherwise the zone from outside.
                if (t.m_ClipChildren)
                {
                    if (t.m_ClipControl)
                    {
                        const tZQ2DBox clip = ToZQBox(Box(t, tMLAnimTransition::BOX_CLIP));
                        SetClipZone(&clip);
                    }
                    else
                        SetClipZone(savedSoft != 0 ? &savedClip : nullptr);
                }
            }
            const float* b = Box(t, tMLAnimTransition::BOX_CONTROL);
            m_RenderOffsetX = static_cast<short>(b[0]);
            m_RenderOffsetY = static_cast<short>(b[1]);
            Draw_RenderScrollBars(pHighlighted, t);
            if (corner)
            {
                const tZQBitmap* pSprite = m_pStyle->GetQuickNavCornerSprite();
                ZQASSERT(pSprite != nullptr, "8QJ;pStyle->GetQuickNavCornerSprite() returned NULL");
                if (pSprite != nullptr)
                    ZQ2D_SpritePlot(pSprite, static_cast<float>(m_X + m_Width - pSprite->GetWidth()),
                                    static_cast<float>(m_Y), ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFF);
            }
            if (t.m_ClipControl)
                SetClipZone(savedSoft != 0 ? &savedClip : nullptr);
        }
        m_RenderOffsetX = savedX;
        m_RenderOffsetY = savedY;
        if (ownZ)
        {
            m_CurrentZTest = savedZTest;
            ZQ2D_SetDepthTest(savedZTest != 0);
        }
    }
    // The children were not drawn because the control is hidden or their area is clipped away, so
    // their transitions are stepped here. bSelf is false, which leaves the control's own
    // transition as it is.
    if (m_FadeStartTime != 0 && !drawChildren)
        result = UpdateFade(Alpha, true, false);
    // A style that waits for its contents reports the lowest progress among them. Otherwise the
    // control reports its own, or 255 if its children were not drawn, so that it does not hold
    // back its neighbours.
    if (m_pStyle != nullptr && m_pStyle->GetFadeWaitForContents())
        return result;
    return drawChildren ? m_Transition : 255;
}
