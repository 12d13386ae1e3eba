/*
 * Turns the text of a layout attribute into setter calls on a control. MLAttributes_Apply finds
 * the name in one static table, ignoring case, and hands the control and the text to the handler
 * stored there. The handler parses the text with the shared helpers at the top, calls the
 * control's setter and returns false for text it refuses. Properties that a style can also supply
 * have their FROMSTYLE bit cleared first, so that a style applied later does not overwrite the
 * layout's value. No state is kept here; results live in the control.
 */
#include "MenuLib/MLAttributes.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
using tCtrl = tMLBaseControl;

bool Truth(const char* p)
{
    // Any other text is false, so "1" or "yes" switches a flag off without a report.
    return strcasecmp(p, "true") == 0;
}
// A whole number as layouts write it (what follows the digits is ignored; no digits read as 0). False for one
// that no long holds: it is refused, never cut.
bool Number(const char* p, long* pValue, bool Required = false)
{
    // strtol sets errno on overflow but does not clear it on success; an old ERANGE would make a
    // good number fail.
    errno = 0;
    char* pEnd = nullptr;
    const long v = std::strtol(p, &pEnd, 10);
    // pEnd == p means that no digits were found: "abc" gives 0 and true, or false with Required.
    // "12px" gives 12 either way.
    if (errno == ERANGE || (Required && pEnd == p))
        return false;
    *pValue = pEnd == p ? 0 : v;
    return true;
}
int32_t Int(const char* p)
{
    long v = 0;
    // Needed where long is 64 bits wide: a number Number accepts but 32 bits do not hold becomes 0
    // instead of wrapping. The caller cannot tell it from a written 0.
    return Number(p, &v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}
float Float(const char* p)
{
    float value = 0.0f;
    return std::sscanf(p, "%f", &value) == 1 ? value : 0.0f;
}
// The index of the word among the words (any case), or -1.
template <size_t N> int Word(const char* p, const char* const (&words)[N])
{
    // Callers turn the index into an enum value or use it in a parallel array, so the order of a
    // word list is part of its meaning.
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(p, words[i]) == 0)
            return static_cast<int>(i);
    return -1;
}
int16_t Short(long v)
{
    // Measured box sizes are clamped, not refused: 40000 becomes 32767.
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// Sizes and positions are 16-bit: a number outside (after the scaling) is refused, and the reader reports it.
bool FitsShort(double v)
{
    // A NaN fails both comparisons and is refused too, which matters for heights, as they are read
    // as floats.
    return v >= -32768.0 && v <= 32767.0;
}

// A width: "screen", "safe", "menulib" or a number of layout units (negative ones ask for the content's size, the
// size before the pass or a share of the parent). False for a number that no size holds.
bool ParseWidth(const char* p, int16_t* pOut)
{
    tZQ2DBox box;
    // The words must be tried before the number: Number would read "screen" as 0 and succeed.
    if (strcasecmp(p, "screen") == 0)
    {
        ZQ2D_GetScreenRect(&box);
        *pOut = Short(static_cast<long>(box.BotRight.X - box.TopLeft.X));
        return true;
    }
    if (strcasecmp(p, "safe") == 0)
    {
        ZQ2D_GetSafeZone(&box);
        *pOut = Short(static_cast<long>(box.BotRight.X - box.TopLeft.X));
        return true;
    }
    if (strcasecmp(p, "menulib") == 0)
    {
        *pOut = tMLScreen::m_sScreenW;
        return true;
    }
    long v = 0;
    // Checked before and after the scaling, because a value that fits may outgrow 16 bits once
    // scaled: 30000 at a scale of 1.5 is 45000. The final cast drops the fraction.
    if (!Number(p, &v) || !FitsShort(static_cast<double>(v)))
        return false;
    const float scaled = tMLScreen::ScaleX(static_cast<float>(v));
    if (!FitsShort(scaled))
        return false;
    *pOut = static_cast<int16_t>(scaled);
    return true;
}

// Takes the same words as ParseWidth, measured vertically, but reads the number as a float: "12.5"
// keeps its half until after the scaling, where a width would stop at 12.
bool ParseHeight(const char* p, int16_t* pOut)
{
    tZQ2DBox box;
    if (strcasecmp(p, "screen") == 0)
    {
        ZQ2D_GetScreenRect(&box);
        *pOut = Short(static_cast<long>(box.BotRight.Y - box.TopLeft.Y));
        return true;
    }
    if (strcasecmp(p, "safe") == 0)
    {
        ZQ2D_GetSafeZone(&box);
        *pOut = Short(static_cast<long>(box.BotRight.Y - box.TopLeft.Y));
        return true;
    }
    if (strcasecmp(p, "menulib") == 0)
    {
        *pOut = tMLScreen::m_sScreenH;
        return true;
    }
    const float v = Float(p);
    if (!FitsShort(v))
        return false;
    const float scaled = tMLScreen::ScaleY(v);
    if (!FitsShort(scaled))
        return false;
    *pOut = static_cast<int16_t>(scaled);
    return true;
}

// A requested line height (negative ones: none, or a share of the height left), or with NotNegative a height of
// content, 0 up to the largest size.
bool ParseLineSize(const char* p, int16_t* pOut, bool NotNegative)
{
    long v = 0;
    // No words are known here, so "screen" reads as 0 and is accepted. With NotNegative, -1 is
    // refused before the scaling.
    if (!Number(p, &v) || v < (NotNegative ? 0 : -32768) || v > 32767)
        return false;
    const float scaled = tMLScreen::ScaleY(static_cast<float>(v));
    if (!FitsShort(scaled))
        return false;
    *pOut = static_cast<int16_t>(scaled);
    return true;
}

bool LineHeight(tCtrl* c, const char* p)
{
    // Cleared before the parsing, so even a refused value detaches the line height from the style
    // and the control keeps the one it has.
    c->ClearFromStyle(tCtrl::FROMSTYLE_LINEHEIGHT);
    int16_t v = 0;
    if (!ParseLineSize(p, &v, false))
        return false;
    c->SetLineHeight(v);
    return true;
}
bool Height(tCtrl* c, const char* p)
{
    c->ClearFromStyle(tCtrl::FROMSTYLE_HEIGHT);
    int16_t v = 0;
    if (!ParseHeight(p, &v))
        return false;
    c->SetHeight(v);
    return true;
}
// A quoted width (the width of a sample text) needs the text measuring of the control's text code.
bool Width(tCtrl* c, const char* p)
{
    c->ClearFromStyle(tCtrl::FROMSTYLE_WIDTH);
    if (*p == '\'' || *p == '"')
        return false;
    int16_t v = 0;
    if (!ParseWidth(p, &v))
        return false;
    c->SetWidth(v);
    return true;
}
bool Break(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"optional", "force", "paragraph"};
    static const tMLBreak s_Values[] = {OPTIONALBREAK, FORCEBREAK, PARAGRAPHBREAK};
    c->ClearFromStyle(tCtrl::FROMSTYLE_BREAK);
    // The two arrays run in parallel and must keep the same order. An unknown word sets NOBREAK
    // and still counts as success, so it is not reported.
    const int i = Word(p, s_Words);
    c->SetBreak(i < 0 ? NOBREAK : s_Values[i]);
    return true;
}
bool ZTest(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"ignore", "test"};
    const int i = Word(p, s_Words);
    // ZBUFFER_INHERIT has no word: a control gets it by leaving the attribute out. An unknown word
    // leaves the setting as it was.
    if (i >= 0)
        c->SetZBuffer(i == 0 ? tCtrl::ZBUFFER_IGNORE : tCtrl::ZBUFFER_TEST);
    return i >= 0;
}
bool Move(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"up", "down", "left", "right", "start"};
    const int i = Word(p, s_Words);
    // The words start at value 1 of tDir: "up" is index 0 and becomes 1, "start" becomes 5. A new
    // word must follow the enum's order.
    if (i >= 0)
        c->SetMove(static_cast<tCtrl::tDir>(i + 1));
    return i >= 0;
}
bool DefaultCursor(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"none", "clicked", "any", "checked", "lowpriority"};
    c->ClearFromStyle(tCtrl::FROMSTYLE_DEFAULTCURSOR);
    const int i = Word(p, s_Words);
    // Used without an offset here: "none" is 0 and "lowpriority" is 4.
    if (i >= 0)
        c->SetDefaultCursor(static_cast<tMenuLib::tDefaultCursor>(i));
    return i >= 0;
}
bool VScroll(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"off", "on", "auto"};
    const int i = Word(p, s_Words);
    // The arguments are automatic, then on: "auto" passes (true, false), "on" (false, true) and
    // "off" (false, false). The last two also put the vertical offset back to 0.
    if (i >= 0)
        c->SetScrollV(i == 2, i == 1);
    return i >= 0;
}
bool HScroll(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"on", "auto", "clip", "onifclipped"};
    const int i = Word(p, s_Words);
    // Index 0 becomes 1, so "on" is 1 and "onifclipped" is 4; value 0 of tScrollH cannot be asked
    // for by a word.
    if (i >= 0)
        c->SetScrollH(static_cast<tCtrl::tScrollH>(i + 1));
    return i >= 0;
}
bool SelectParam(tCtrl* c, const char* p)
{
    unsigned hex = 0;
    // An x as the second character marks hexadecimal: "0x1F" gives 31, and "0xFFFFFFFF" ends up as
    // -1 in the signed parameter. Testing p[0] first keeps an empty text from being read past its
    // end.
    if (p[0] != 0 && (p[1] == 'x' || p[1] == 'X'))
        c->SetSelectFnParam(std::sscanf(p, "%x", &hex) == 1 ? static_cast<int32_t>(hex) : 0);
    else
        c->SetSelectFnParam(Int(p));
    return true;
}
// A function of that name; or, for "FMenu" / "FOpen" / "FGoTo" / "FSOpen" followed by a target's name, a function
// of the whole name bound like the built-in one with the target (found, or created empty) as its data; otherwise an
// unbound function that code can bind later.
bool SelectFn(tCtrl* c, const char* p)
{
    // Find hands back a reference, which is dropped at the end once the control has taken its own.
    tMLSelectFn* pFn = tMLSelectFn::Find(p, false);
    bool known = pFn != nullptr;
    if (pFn == nullptr)
    {
        struct tPrefix
        {
            const char* pPrefix;
            const char* pBuiltIn;
            bool bScreen;
        };
        static const tPrefix s_Prefixes[] = {{"FGoTo", "//Menulib/FGoTo", true},
                                             {"FSOpen", "//Menulib/FSOpen", true},
                                             {"FMenu", "//Menulib/FMenu", false},
                                             {"FOpen", "//Menulib/FOpen", false}};
        for (const tPrefix& prefix : s_Prefixes)
        {
            const size_t n = std::strlen(prefix.pPrefix);
            // A bare prefix has no target and is passed over. "FMenuMain" matches "FMenu" with n =
            // 5, which leaves "Main" as the target's name.
            if (strncasecmp(p, prefix.pPrefix, n) != 0 || p[n] == 0)
                continue;
            tMLSelectFn* pBuiltIn = tMLSelectFn::Find(prefix.pBuiltIn, false);
            tZQAsset* pTarget = prefix.bScreen ? static_cast<tZQAsset*>(tMLScreen::Find(p + n, true))
                                               : static_cast<tZQAsset*>(tCtrl::Find(p + n, true));
            // Made under the whole text, so another control with the same text gets this function
            // from the first lookup while it exists, and shares it.
            pFn = tMLSelectFn::Find(p, true);
            if (pFn != nullptr)
            {
                pFn->SetFn(pBuiltIn);
                // Has to be set before the control is bound: SetSelectFn reads the target from the
                // function's data to take the control's reference on it.
                pFn->SetData(pTarget);
            }
            // The function only points at its target: the controls bound to it hold the references.
            if (pTarget != nullptr)
                pTarget->DecRef();
            if (pBuiltIn != nullptr)
                pBuiltIn->DecRef();
            // Without the built-in function there was nothing to bind to; the control still gets
            // the function, but the result is false.
            known = pFn != nullptr && pBuiltIn != nullptr;
            break;
        }
    }
    if (pFn == nullptr)
        pFn = tMLSelectFn::Find(p, true);
    // The control is bound even when the result is false, so that code can supply the function
    // afterwards.
    c->SetSelectFn(pFn);
    if (pFn != nullptr)
        pFn->DecRef();
    return known;
}
bool StateSet(tCtrl* c, const char* p)
{
    // A number picks the set without a binding: that is success here.
    return c->SetStateSet(p) || (std::strchr(p, '/') == nullptr && std::strchr(p, '\\') == nullptr);
}
bool Visible(tCtrl* c, const char* p)
{
    return c->SetVisible(p);
}
bool Checked(tCtrl* c, const char* p)
{
    return c->SetChecked(p);
}
bool Disabled(tCtrl* c, const char* p)
{
    return c->SetDisabled(p);
}
// "store/variable"; the variable "[rows]" binds the store itself (a table's row count).
bool Data(tCtrl* c, const char* p)
{
    const char* pSlash = std::strrchr(p, '/');
    const char* pBack = std::strrchr(p, '\\');
    // Both kinds of slash separate, and the last one wins: "a\b/c" is variable "c" in store "a\b".
    if (pBack != nullptr && (pSlash == nullptr || pBack > pSlash))
        pSlash = pBack;
    if (pSlash == nullptr)
        return false;
    if (strcasecmp(pSlash + 1, "[rows]") == 0)
    {
        char path[256];
        const size_t n = static_cast<size_t>(pSlash - p);
        // A path of 256 characters or more is refused, since a shortened one could name a
        // different store; 255 leave room for the terminator.
        if (n >= sizeof path)
            return false;
        std::memcpy(path, p, n);
        path[n] = 0;
        tMLDS* pStore = dynamic_cast<tMLDS*>(tZQAssetPool::Find(path, tZQAssetEx::TypeID(), false));
        if (pStore == nullptr)
            return false;
        c->SetVariable(nullptr, pStore);
        return true;
    }
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    if (tCtrl::FindVar(p, &pStore, &pVar) == nullptr)
        return false;
    c->SetVariable(pVar, pStore);
    return true;
}
bool Editable(tCtrl* c, const char* p)
{
    const int32_t n = Int(p);
    // Text without digits reads as 0 and is refused here as well.
    if (n < 1 || n > 255)
        return false;
    c->SetEditLength(n);
    return true;
}
bool Checkable(tCtrl* c, const char* p)
{
    // With the bit cleared, an explicit "false" also holds against a style that makes its controls
    // checkable.
    c->ClearFromStyle(tCtrl::FROMSTYLE_CHECKABLE);
    c->SetCheckable(Truth(p));
    return true;
}
bool DelayRender(tCtrl* c, const char* p)
{
    c->ClearFromStyle(tCtrl::FROMSTYLE_DELAYRENDER);
    c->SetDelayRender(Truth(p));
    return true;
}
bool QuickNav(tCtrl* c, const char*)
{
    // The report is the whole effect. Returning true keeps the attribute from being treated as
    // refused as well.
    MLREPORTF(false,
              ("7@QJ;QuickNav no longer supported on controls use a style instead. in control '%s'", c->GetName()));
    return true;
}
bool ArrayIndexFromRow(tCtrl* c, const char* p)
{
    // Other text changes nothing: "false" does not undo a row source set earlier.
    if (Truth(p))
        c->SetArrayIndexSource(tCtrl::ARRAYINDEX_ROW);
    return true;
}
bool ArrayIndexSource(tCtrl* c, const char* p)
{
    static const char* const s_Words[] = {"selectparam", "row"};
    const int i = Word(p, s_Words);
    // "selectparam" is value 1 and "row" is 2.
    if (i >= 0)
        c->SetArrayIndexSource(static_cast<tCtrl::tArrayIndex>(i + 1));
    return i >= 0;
}
bool Accept(tCtrl*, const char*)
{
    // Takes the attribute without effect, so a layout that has it is not refused.
    return true;
}
bool ScrollHeight(tCtrl* c, const char* p)
{
    int16_t v = 0;
    if (!ParseLineSize(p, &v, true))
        return false;
    c->SetScrollMaxRequiredHeight(v);
    return true;
}
// A small offset keeps its sign through the scaling instead of vanishing.
long ScaleAllowNeg(float v, float Scaled, float InverseScale)
{
    // InverseScale is how many layout units make one scaled unit. At a scale of 0.5 it is 2: -1
    // becomes -1, where plain truncation of -0.5 would give 0, while -6 becomes -3. Zero stays 0.
    const float s = v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
    if (v * s <= InverseScale)
        return static_cast<long>(s);
    return static_cast<long>(Scaled);
}
bool Pos(tCtrl* c, const char* p)
{
    long x = 0, y = 0;
    const char* pComma = std::strchr(p, ',');
    // Both numbers are Required, so "12," is refused rather than read as 12,0. The first number
    // ends at the comma by itself.
    if (pComma == nullptr || !Number(p, &x, true) || !Number(pComma + 1, &y, true) || !FitsShort(static_cast<double>(x)) ||
        !FitsShort(static_cast<double>(y)))
        return false;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The factor is derived from 1000 units: if these scale to 500, it is 0.5. A factor of 0 gets
    // an inverse of 0 below, which avoids the division.
    const float scaleX = tMLScreen::ScaleX(1000.0f) / 1000.0f, scaleY = tMLScreen::ScaleY(1000.0f) / 1000.0f;
    c->SetPosition(ScaleAllowNeg(fx, fx * scaleX, scaleX > 0.0f ? 1.0f / scaleX : 0.0f),
                   ScaleAllowNeg(fy, fy * scaleY, scaleY > 0.0f ? 1.0f / scaleY : 0.0f));
    return true;
}
bool RadioGroup(tCtrl* c, const char* p)
{
    long v = 0;
    // The group is stored in 8 bits, so the range is -128 to 127.
    if (!Number(p, &v) || v < INT8_MIN || v > INT8_MAX)
        return false;
    c->SetRadioGroup(static_cast<int8_t>(v));
    // Membership of a group makes a control checkable unless it can be dragged. The drag flag is
    // read now, so one set earlier counts.
    if (c->GetRadioGroup() != 0 && !c->GetAllowDrag())
        c->SetCheckable(true);
    return true;
}

// Makes one plain function per setter, with the signature the table needs, for flags without a
// style bit or a special rule.
template <void (tCtrl::*Setter)(bool)> bool Switch(tCtrl* c, const char* p)
{
    (c->*Setter)(Truth(p));
    return true;
}

// A new attribute needs just a row here: the count and the lookup follow the array's size. If two
// names differ only in case, the first row wins.
const tMLControlAttribute s_Attributes[] = {
    {"LineHeight", LineHeight},
    {"Height", Height},
    {"Width", Width},
    {"Break", Break},
    {"ZTest", ZTest},
    {"Move", Move},
    {"DefaultCursor", DefaultCursor},
    {"HideScrollBar", Switch<&tCtrl::SetHideScrollBar>},
    {"VScroll", VScroll},
    {"HScroll", HScroll},
    {"HScrollCheckParent", Switch<&tCtrl::SetScrollCheckParent>},
    {"SelectFn", SelectFn},
    {"SelectParam", SelectParam},
    {"StateSet", StateSet},
    {"MinWidthIsWidth", Switch<&tCtrl::SetMinWidthIsWidth>},
    {"Visible", Visible},
    {"Checked", Checked},
    {"Disabled", Disabled},
    {"Data", Data},
    {"Editable", Editable},
    {"Dragable", Switch<&tCtrl::SetAllowDrag>},
    {"VisibleIfCurrent", Switch<&tCtrl::SetVisibleIfCurrentScreen>},
    {"TextUpdate", Switch<&tCtrl::SetUpdateTextPerFrame>},
    {"Checkable", Checkable},
    {"QuickNav", QuickNav},
    {"CopyStateFromVisible", Switch<&tCtrl::SetCopyStateFromVisible>},
    {"InheritRenderState", Switch<&tCtrl::SetInheritRenderState>},
    {"Sort", Switch<&tCtrl::SetSort>},
    {"AutoClick", Switch<&tCtrl::SetAutoClick>},
    {"TransitionHidden", Switch<&tCtrl::SetTransitionHidden>},
    {"ArrayIndexFromRow", ArrayIndexFromRow},
    {"ArrayIndexSource", ArrayIndexSource},
    {"SecondAction", Accept},
    {"GainFocus", Switch<&tCtrl::SetGainFocus>},
    {"AutoPosChildren", Switch<&tCtrl::SetAutoPositionChildren>},
    {"DelayRender", DelayRender},
    {"NoScrollJumpTopBot", Switch<&tCtrl::SetNoScrollJumpTopBot>},
    {"ScrollHeight", ScrollHeight},
    {"Pos", Pos},
    {"RadioGroup", RadioGroup},
};
} // namespace

const tMLControlAttribute* MLAttributes_GetTable(long* pCount)
{
    if (pCount != nullptr)
        *pCount = static_cast<long>(sizeof s_Attributes / sizeof s_Attributes[0]);
    return s_Attributes;
}

const tMLControlAttribute* MLAttributes_Find(const char* pName)
{
    if (pName == nullptr)
        return nullptr;
    // The result points into the static table, so it stays valid and must not be freed.
    for (const tMLControlAttribute& a : s_Attributes)
        if (strcasecmp(a.pName, pName) == 0)
            return &a;
    return nullptr;
}

bool MLAttributes_Apply(tMLBaseControl* pControl, const char* pName, const char* pValue)
{
    const tMLControlAttribute* pAttribute = MLAttributes_Find(pName);
    // An unknown name and a refused value both give false; a caller that must tell them apart can
    // ask MLAttributes_Find first. The null checks belong here because the handlers do not repeat
    // them.
    if (pAttribute == nullptr || pControl == nullptr || pValue == nullptr)
        return false;
    return pAttribute->Apply(pControl, pValue);
}
