// The <style> and <state> tags of the layouts, applied to a style under the style lock.
#include "MenuLib/MLStyle.h"
#include "MenuLib/Shared/MLReport.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

using tLock = std::lock_guard<std::recursive_mutex>;

namespace
{
// The position of a name is the state number ParseXMLState uses, so the order must follow the
// MLStates values.
const char* const s_StateNames[MLStates::NUMSTATES] = {"normal",  "over",  "clicked",  "disabled",
                                                       "normalc", "overc", "clickedc", "disabledc"};

// A missing attribute matches no word, which lets callers pass the result of Find without testing
// it.
bool Is(const char* pValue, const char* pWord)
{
    return pValue != nullptr && strcasecmp(pValue, pWord) == 0;
}

// A number held to the range of the field it goes into; one outside it is reported (it would otherwise wrap into
// some other value) and the nearest value of the range kept.
long InRange(const tMLAttrList& a, const char* pValue, long v, long Min, long Max)
{
    MLREPORTF(v >= Min && v <= Max, ("5@QJ;Number '%s' is outside %ld to %ld on line %ld of %s; %ld is used", pValue,
                                     Min, Max, a.GetLine(), a.GetPath(), v < Min ? Min : Max));
    return v < Min ? Min : v > Max ? Max : v;
}

// Reads a number for a 16-bit field: "40000" is reported and becomes 32767.
short Short(const tMLAttrList& a, const char* pValue)
{
    return static_cast<short>(InRange(a, pValue, tMLAttrList::ToInt(pValue, 0), INT16_MIN, INT16_MAX));
}

// Reads a number for an unsigned byte field: "300" becomes 255 and "-5" becomes 0, each with a
// report.
uint8_t Byte(const tMLAttrList& a, const char* pValue)
{
    return static_cast<uint8_t>(InRange(a, pValue, tMLAttrList::ToInt(pValue, 0), 0, UINT8_MAX));
}

// "l,t,r,b"; fewer numbers: all four take the first.
void FourSides(const tMLAttrList& a, const char* pValue, short out[4])
{
    long v[4] = {0, 0, 0, 0};
    const int n = tMLAttrList::ToInts(pValue, v, 4);
    // "5,6" sets all four sides to 5. Each side is checked on its own, so a single number out of
    // range is reported four times.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<short>(InRange(a, pValue, n == 4 ? v[i] : v[0], INT16_MIN, INT16_MAX));
}
} // namespace

// Creates the style named by Id, or finds and updates an existing one, then applies the attributes
// present in the tag. On a redefinition most missing attributes keep their old values, but the
// main image and the text alignment are set again every time. Returns null if the Id is missing or
// cannot be registered.
tMLStyle* tMLStyle::ParseXML(const tMLAttrList& a, bool* pRedefined)
{
    *pRedefined = false;
    const char* pId = a.Find("Id");
    if (pId == nullptr || *pId == '\0')
    {
        MLREPORTF(false, ("5@QJ;<style> without an Id on line %ld of %s is skipped", a.GetLine(), a.GetPath()));
        return nullptr;
    }
    tLock lock(tMLRectRender::GetLock());
    long frames = 1, fps = 60;
    if (const char* p = a.Find("Frames"))
    {
        // The defaults stand in the array before parsing, for tags that give only the first
        // number: "8,30" means 8 frames at 30.
        long v[2] = {1, 60};
        tMLAttrList::ToInts(p, v, 2);
        frames = v[0];
        fps = v[1];
    }
    if (frames < 1)
    {
        MLREPORTF(false, ("5@QJ;Style '%s' asks for %ld frames on line %ld of %s: one is used", pId, frames,
                          a.GetLine(), a.GetPath()));
        frames = 1;
    }
    const char* pImage = a.Find("Image");
    tMLStyle* pStyle = Find(pId, false);
    if (pStyle != nullptr)
    {
        *pRedefined = true;
        // A redefinition without an Image passes an empty name here, rather than leaving the
        // earlier main image untouched.
        pStyle->SetGraphic(0, pImage != nullptr ? pImage : "", IMAGE_MAIN, frames, fps);
    }
    else
    {
        pStyle = new tMLStyle(pId, pImage != nullptr ? pImage : "", true, static_cast<signed char>(frames),
                              static_cast<signed char>(fps));
        if (pStyle->GetGroup() == nullptr)
        {
            // A name the pool would not take (too long, or a group path it cannot make): nothing could find the
            // style again or ever free it.
            MLREPORTF(false,
                      ("5@QJ;Style name '%s' can not be registered on line %ld of %s", pId, a.GetLine(), a.GetPath()));
            pStyle->Release();
            return nullptr;
        }
        // Only a newly made style takes this reference; the branch that found an existing one adds
        // none.
        pStyle->IncRef();
    }
    tMLStyle& s = *pStyle;

    // Read before Width, because a quoted width is measured with the font of this state.
    if (const char* p = a.Find("FontSizeState"))
        s.SetFontSizeState(tMLAttrList::ToInt(p, 0));
    if (const char* p = a.Find("FontSizeInterpolate"))
        s.SetFontSizeInterpolate(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("AdditiveBG"))
        s.SetAdditiveBG(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("Alpha"))
        s.SetGraphic(0, p, IMAGE_ALPHA, 1, 60);
    if (const char* p = a.Find("Width"))
    {
        if (*p == '\'' || *p == '"')
        {
            // A quoted text: the width it takes in the style's measuring font, plus the padding and margins.
            std::string text(p + 1);
            // The closing quote is optional and need not be the same kind as the opening one: both
            // 'Options' and 'Options without its end measure the same text.
            if (!text.empty() && (text.back() == '\'' || text.back() == '"'))
                text.pop_back();
            float minWidth = 0.0f;
            // The measuring style comes from set 0, without modulation and at the full end of the
            // fade. GetZQFontStyle returns a shared record, so it is used at once within this
            // call.
            const float w =
                ZQFont_GetWidth(s.GetZQFontStyle(s.GetFontSizeState(), 0, 0xFFFFFFFF, 1.0f), text.c_str(), &minWidth);
            // A multi-line style takes the minimum width reported by the measurement, a
            // single-line one the full width.
            s.SetInitialWidth(static_cast<short>((s.GetMultiLine() ? minWidth : w) + s.m_TotalHorizSpace));
        }
        else
            s.SetInitialWidth(Short(a, p));
    }
    if (const char* p = a.Find("Height"))
        s.SetInitialHeight(Short(a, p));
    // DefHeight and MinHeight set the same value; if both are given, DefHeight wins and MinHeight
    // is not looked up.
    if (const char* p = a.Find("DefHeight"))
        s.SetMinHeight(Short(a, p));
    else if (const char* q = a.Find("MinHeight"))
        s.SetMinHeight(Short(a, q));
    if (const char* p = a.Find("MinWidth"))
        s.SetMinWidth(Short(a, p));
    // A word not listed here leaves the alignment as it was, unlike Rotate below, where it resets
    // to no rotation.
    if (const char* p = a.Find("HAlign"))
    {
        if (Is(p, "left"))
            s.m_Justification.SetLeft();
        else if (Is(p, "centre"))
            s.m_Justification.SetCentred();
        else if (Is(p, "right"))
            s.m_Justification.SetRight();
    }
    if (const char* p = a.Find("VAlign"))
    {
        if (Is(p, "top"))
            s.m_Justification.SetTop();
        else if (Is(p, "middle"))
            s.m_Justification.SetMiddle();
        else if (Is(p, "bottom"))
            s.m_Justification.SetBottom();
    }
    if (const char* p = a.Find("Rotate"))
        s.SetRotation(Is(p, "cw90")    ? ROTATE_CW90
                      : Is(p, "cw180") ? ROTATE_CW180
                      : Is(p, "cw270") ? ROTATE_CW270
                                       : ROTATE_NONE);
    {
        // These two are read without a presence test, so the formatting is written for every tag.
        // A redefinition that omits them falls back to left and middle.
        const char* h = a.Find("TextHAlign");
        const char* v = a.Find("TextVAlign");
        // The horizontal choice takes the bits 1 to 8 and the vertical one 16 to 128, so the sum
        // keeps them apart: "centre" with "bottom" gives 34, and neither attribute gives 64.
        uint32_t f = Is(h, "centre") ? 2 : Is(h, "right") ? 1 : Is(h, "full") ? 4 : Is(h, "fulspace") ? 8 : 0;
        f += Is(v, "top") ? 16 : Is(v, "bottom") ? 32 : Is(v, "baseline") ? 128 : 64;
        s.SetTextFormatting(f);
    }
    if (const char* p = a.Find("Pad"))
    {
        short v[4];
        FourSides(a, p, v);
        s.SetPadding(v[0], v[1], v[2], v[3]);
    }
    if (const char* p = a.Find("DefaultCursor"))
        s.SetDefaultCursor(Is(p, "checked") ? 3 : Is(p, "clicked") ? 1 : Is(p, "any") ? 2 : 0);
    if (const char* p = a.Find("Margin"))
    {
        short v[4];
        FourSides(a, p, v);
        s.SetMargin(v[0], v[1], v[2], v[3]);
    }
    if (const char* p = a.Find("Material"))
        if (tZQBitmap* pBitmap = tZQBitmap::Find(p))
        {
            s.SetMaterial(pBitmap);
            pBitmap->DecRef();
        }
    if (const char* p = a.Find("MultiLine"))
        s.SetMultiLine(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("DelayRender"))
        s.SetDelayRender(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("AllowCR"))
        s.SetAllowCR(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("JumpInWithoutScroll"))
        s.SetJumpInWithoutScroll(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("MenuArrow"))
        s.SetMenuArrow(Is(p, "up") ? 1 : Is(p, "down") ? 2 : Is(p, "left") ? 3 : Is(p, "right") ? 4 : 0);
    if (const char* p = a.Find("IgnoreContentSize"))
        s.SetIgnoreContentsSize(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("AcceptHighlight"))
        s.SetAcceptHighlight(tMLAttrList::IsTrue(p));
    {
        const char* pSpacing = a.Find("LineSpacing");
        const char* pPara = a.Find("LineSpacingP");
        // One attribute is enough to write both values; the one left out is read with a default of
        // 0 and so replaces an earlier setting.
        if (pSpacing != nullptr || pPara != nullptr)
            s.SetLineSpacing(Short(a, pSpacing), Short(a, pPara));
    }
    if (const char* p = a.Find("LineHeight"))
        s.SetLineHeight(Short(a, p));
    if (const char* p = a.Find("AlternateLines"))
        s.SetAlternateLines(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("UserFlag1"))
        s.SetUserFlag1(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("UserFlag2"))
        s.SetUserFlag2(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("TransitionWaitOnContents"))
        s.SetFadeWaitForContents(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("HideWhenTextChanges"))
        s.SetHideWhenTextChanges(tMLAttrList::IsTrue(p));
    // A true value also assigns button 4 as the shortcut. It must stay ahead of ShortCut, so that
    // an explicit shortcut in the same tag replaces it. A false value leaves the shortcut alone.
    if (const char* p = a.Find("QuickNav"))
    {
        s.SetQuickNavDefault(tMLAttrList::IsTrue(p));
        if (tMLAttrList::IsTrue(p))
            s.SetShortCut(SHORTCUT_BUTTON4);
    }
    if (const char* p = a.Find("MouseOnly"))
        s.SetMouseOnly(tMLAttrList::IsTrue(p));
    // The test runs on the style rather than on the tag, so it also catches a clash with a value
    // from an earlier definition. It only reports; both settings stay in force.
    MLREPORTF(!(s.GetAcceptHighlight() && s.GetMouseOnly()),
              ("6@QJ;AcceptHighlight and MouseOnly are mutually exclusive (%s)", pId));
    // The setter refuses a name it does not know, and the report tells the layout's author where
    // it stands; parsing goes on with the next attribute.
    if (const char* p = a.Find("ShortCutAction"))
        if (!s.SetShortCutAction(p))
            MLREPORTF(false, ("7@QJ;Unknown shortcut action '%s' on line %ld of %s", p, a.GetLine(), a.GetPath()));
    if (const char* p = a.Find("ShortCut"))
        if (!s.SetShortCut(p))
            MLREPORTF(false, ("7@QJ;Unknown shortcut '%s' on line %ld of %s", p, a.GetLine(), a.GetPath()));
    if (const char* p = a.Find("ShortCutDistance"))
        s.SetShortCutDistance(static_cast<signed char>(tMLAttrList::ToInt(p, -1)));
    if (const char* p = a.Find("FirstCharWidth"))
        s.SetFirstCharWidth(Byte(a, p));
    if (const char* p = a.Find("FirstGapWidth"))
        s.SetFirstGapWidth(Byte(a, p));
    if (const char* p = a.Find("ResetNonVisibleTransitions"))
        s.SetResetNonVisibleTransitions(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("TransitionDelay"))
        s.SetTransitionDelay(Byte(a, p));
    if (const char* p = a.Find("TransitionSpeed"))
        s.SetTransitionSpeed(Byte(a, p));
    // One number sets the speed in both directions. The Off attribute has to be read afterwards to
    // override its half: 20 with an Off of 5 gives 20 on and 5 off.
    if (const char* p = a.Find("HighlightAnimSpeed"))
    {
        s.SetHighlightAnimSpeed(Byte(a, p));
        s.SetHighlightAnimSpeedOff(Byte(a, p));
    }
    if (const char* p = a.Find("HighlightAnimSpeedOff"))
        s.SetHighlightAnimSpeedOff(Byte(a, p));
    // Works like the highlight pair above, so the order of these two blocks matters as well.
    if (const char* p = a.Find("CheckedAnimSpeed"))
    {
        s.SetCheckedAnimSpeed(Byte(a, p));
        s.SetCheckedAnimSpeedOff(Byte(a, p));
    }
    if (const char* p = a.Find("CheckedAnimSpeedOff"))
        s.SetCheckedAnimSpeedOff(Byte(a, p));
    if (const char* p = a.Find("ScrollSpeed"))
        s.SetScrollSpeed(Byte(a, p));
    if (const char* p = a.Find("TransitionDelayFn"))
    {
        tMLTransitionDelayFn* pFn = tMLTransitionDelayFn::Find(p, false);
        MLREPORTF(pFn != nullptr,
                  ("5@QJ;TransitionDelayFunction '%s' not found at line %ld of %s", p, a.GetLine(), a.GetPath()));
        // The result is set even if nothing was found, so an unknown name clears a function set by
        // an earlier definition.
        s.SetTransitionDelayFn(pFn);
        if (pFn != nullptr)
            pFn->DecRef(); // the style holds no reference on its functions; the pool keeps them
    }
    if (const char* p = a.Find("TransitionFn"))
    {
        tMLTransitionFn* pFn = tMLTransitionFn::Find(p, false);
        MLREPORTF(pFn != nullptr,
                  ("5@QJ;TransitionFunction '%s' not found at line %ld of %s", p, a.GetLine(), a.GetPath()));
        s.SetTransitionFn(pFn);
        if (pFn != nullptr)
            pFn->DecRef();
    }
    struct tAnimAttr
    {
        const char* name;
        void (tMLStyle::*set)(tMLAnim*);
    };
    // Each row ties an attribute to its setter, so the lookup, the report and the release are
    // written once for the three animations.
    static const tAnimAttr s_Anims[] = {{"Anim", &tMLStyle::SetAnim},
                                        {"HighlightAnim", &tMLStyle::SetHighlightAnim},
                                        {"CheckedAnim", &tMLStyle::SetCheckedAnim}};
    for (const tAnimAttr& anim : s_Anims)
        if (const char* p = a.Find(anim.name))
        {
            // Find returns a reference that is dropped after the setter has run. An unknown name
            // is reported and passes null to the setter.
            tMLAnim* pAnim = tMLAnim::Find(p, false);
            MLREPORTF(pAnim != nullptr,
                      ("5@QJ;%s '%s' not found at line %ld of %s", anim.name, p, a.GetLine(), a.GetPath()));
            (s.*anim.set)(pAnim);
            if (pAnim != nullptr)
                pAnim->DecRef();
        }
    // Any word other than these three, such as a misspelt one, turns breaking off.
    if (const char* p = a.Find("Break"))
        s.SetBreak(Is(p, "optional")    ? OPTIONALBREAK
                   : Is(p, "force")     ? FORCEBREAK
                   : Is(p, "paragraph") ? PARAGRAPHBREAK
                                        : NOBREAK);
    // The number fixed here is the limit ParseXMLState checks its Set attribute against, so the
    // style tag has to be applied before its state tags.
    if (const char* p = a.Find("Sets"))
    {
        long n = tMLAttrList::ToInt(p, 1);
        // A control names its set in one byte, so sets past 256 could never be drawn; a larger number is a slip
        // that would claim the memory of millions of sets.
        constexpr long kMaxSets = 256;
        if (n > kMaxSets)
        {
            MLREPORTF(false, ("5@QJ;Style '%s' asks for %ld state sets on line %ld of %s: %ld are used", pId, n,
                              a.GetLine(), a.GetPath(), kMaxSets));
            n = kMaxSets;
        }
        // Zero or a negative number is reported and the current number of sets stays.
        if (n >= 1)
            s.SetNumSets(n);
        else
            MLREPORTF(false, ("5@QJ;Style '%s' asks for %ld state sets on line %ld of %s: ignored", pId, n, a.GetLine(),
                              a.GetPath()));
    }
    // The side images given in the style tag go to set 0 only; a state tag can name images for
    // other sets.
    if (const char* p = a.Find("LeftImage"))
        s.SetGraphic(0, p, IMAGE_LEFT, 1, 60);
    if (const char* p = a.Find("CentreImage"))
        s.SetGraphic(0, p, IMAGE_CENTRE, 1, 60);
    if (const char* p = a.Find("RightImage"))
        s.SetGraphic(0, p, IMAGE_RIGHT, 1, 60);
    if (const char* p = a.Find("Checkable"))
        s.SetCheckableDefault(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("AllowAutoMenu"))
        s.SetAllowAutoMenu(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("UseMinHeight"))
        s.SetUseMinHeight(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("AutoRepeat"))
        s.SetAutoRepeat(tMLAttrList::IsTrue(p));
    // The attribute names are looked up by sound number, so m_SoundParams must keep the order of
    // tSound.
    for (int i = 0; i < SOUND_NUMTYPES; ++i)
        if (const char* p = a.Find(m_SoundParams[i]))
            s.SetSound(static_cast<tSound>(i), p);
    if (const char* p = a.Find("CentreOnHighlight"))
        s.SetCentreOnHighlight(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("CentreOnChecked"))
        s.SetCentreOnChecked(tMLAttrList::IsTrue(p));
    if (const char* p = a.Find("TextBlur"))
        s.SetTextBlur(static_cast<signed char>(tMLAttrList::ToInt(p, -1)));
    if (const char* p = a.Find("ShadowBlur"))
        s.SetShadowBlur(static_cast<signed char>(tMLAttrList::ToInt(p, -1)));
    if (const char* p = a.Find("Shadow"))
    {
        // "2,3" shifts the shadow by 2 across and 3 down the Y offset; the zeros are there for
        // numbers left out.
        long v[2] = {0, 0};
        tMLAttrList::ToInts(p, v, 2);
        s.SetShadowOffsetX(static_cast<short>(v[0]));
        s.SetShadowOffsetY(static_cast<short>(v[1]));
    }
    if (const char* p = a.Find("OutlineWidth"))
        s.SetOutlineWidth(static_cast<short>(tMLAttrList::ToInt(p, -1)));
    // Has to come after the last Find, since an attribute not looked up by then counts as unused.
    // A new attribute must therefore be read above this line.
    a.ReportUnused("style");
    return pStyle;
}

// Applies one state tag to this style: fonts first, then colours, then images. The State and Set
// attributes select the target, and the values left out of the tag keep what the style has, except
// for a font size or style given alone.
void tMLStyle::ParseXMLState(const tMLAttrList& a, bool HasContent)
{
    tLock lock(tMLRectRender::GetLock());
    // NUMSTATES stands for no single state. It stays if the tag names none, and the font step
    // below then covers states 0 to 7.
    long state = MLStates::NUMSTATES;
    if (const char* p = a.Find("State"))
        for (long i = 0; i < MLStates::NUMSTATES; ++i)
            if (Is(p, s_StateNames[i]))
                state = i;
    // The value is not needed; looking it up marks the attribute as known, so that ReportUnused
    // does not complain about it.
    a.Find("Name");
    long set = -1;
    if (const char* p = a.Find("Set"))
    {
        // Without the attribute the set is -1, which is passed on to the setters as it is. With 3
        // sets, -1 to 2 are accepted.
        set = tMLAttrList::ToInt(p, -1);
        // A set beyond the style's sets (or below -1) would write outside them: the tag is reported and its
        // values are not applied.
        if (set >= GetNumSets() || set < -1)
        {
            MLREPORTF(false, ("7@QJ;<state> contains a set attribute larger than number of sets specified for style "
                              "on line %ld of %s",
                              a.GetLine(), a.GetPath()));
            // Looks up the attributes the rest of the function would read, so they count as known
            // although their values are dropped. An attribute added below belongs in this list
            // too.
            for (const char* pName : {"FontSize", "FontStyle", "FGColour", "IMColour", "ILColour", "IRColour",
                                      "BGColour", "SpecularScale", "FCColour", "ShadowColour", "OutlineColour",
                                      "OverrideImage", "ImageM", "ImageL", "ImageR", "ImageC", "ImageA"})
                a.Find(pName);
            return;
        }
    }

    const char* pSize = a.Find("FontSize");
    const char* pStyle = a.Find("FontStyle");
    if (pSize != nullptr || pStyle != nullptr)
    {
        // Set 0, and -1, have no base set to borrow from, so a missing size or style becomes 0
        // there. If both are given, nothing needs borrowing in any set.
        if (set <= 0 || (pSize != nullptr && pStyle != nullptr))
            SetFont(tMLAttrList::ToInt(pSize, 0), tMLAttrList::ToInt(pStyle, 0), state, set);
        else
        {
            // A set above 0 takes the missing one from set 0's record of the same state.
            const long s0 = state == MLStates::NUMSTATES ? 0 : state, s1 = state == MLStates::NUMSTATES ? 7 : state;
            for (long s = s0; s <= s1; ++s)
            {
                // The base is read separately for each state, as set 0 may use a different font in
                // each. FontSize 3 alone for "over" in set 2, with style 1 in set 0, calls
                // SetFont(3, 1, 1, 2).
                const tState& base = m_pSets[0].m_States[s];
                const long size = pSize != nullptr ? tMLAttrList::ToInt(pSize, 0) : base.m_FontSize;
                const long style = pStyle != nullptr ? tMLAttrList::ToInt(pStyle, 0) : base.m_FontStyle;
                SetFont(size, style, s, set);
            }
        }
    }
    struct tColourAttr
    {
        const char* name;
        void (tMLStyle::*set)(unsigned long, long, long);
    };
    // The setters share one signature, so a table can drive them. SpecularScale is a row like the
    // others and is therefore parsed as a colour too.
    static const tColourAttr s_Colours[] = {
        {"FGColour", &tMLStyle::SetFontColour},
        {"IMColour", &tMLStyle::SetImageColour},
        {"ILColour", &tMLStyle::SetImageLeftColour},
        {"IRColour", &tMLStyle::SetImageRightColour},
        {"BGColour", &tMLStyle::SetColour},
        {"SpecularScale", &tMLStyle::SetSpecular},
        {"FCColour", &tMLStyle::SetFirstCharColour},
        {"ShadowColour", &tMLStyle::SetShadowColour},
        {"OutlineColour", &tMLStyle::SetOutlineColour},
    };
    for (const tColourAttr& c : s_Colours)
        if (const char* p = a.Find(c.name))
            (this->*c.set)(tMLAttrList::ToColour(p), state, set);
    if (const char* p = a.Find("OverrideImage"))
    {
        // The image replaces the main one for the whole set, since SetGraphic takes no state. The
        // tag must name "normal" explicitly, because a tag without State arrives here with
        // NUMSTATES and fails the assertion.
        ZQASSERT(state == MLStates::NORMAL, "Invalid state for override bitmap");
        SetGraphic(set, p, IMAGE_MAIN, 1, 0);
    }
    static const char* const s_ImageNames[IMAGE_MAX] = {"ImageM", "ImageL", "ImageR", "ImageC", "ImageA"};
    // The loop index is cast to tGraphic, so the names above must stand in the order of that
    // enumeration. As with OverrideImage, the image belongs to the set and the state has no
    // influence.
    for (int slot = 0; slot < IMAGE_MAX; ++slot)
        if (const char* p = a.Find(s_ImageNames[slot]))
            SetGraphic(set, p, static_cast<tGraphic>(slot), 1, 0);
    a.ReportUnused("State");
    // Content inside the tag is only reported; the attributes have already been applied by then.
    MLREPORTF(!HasContent,
              ("7@QJ;<state> tag should not contain anything on line %ld of %s", a.GetLine(), a.GetPath()));
}
