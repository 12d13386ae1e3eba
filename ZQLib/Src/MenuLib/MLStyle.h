// Control styles: tMLStyle ("MLST"), the named asset many controls share for everything that is not their own
// content: per-state skins and colours grouped in state sets, fonts and text effects, sizes, padding and margins,
// navigation flags, interface sounds, transition speeds and keyframed animations. Controls call it to draw their
// background and side images, to build their text style, to fade, and to play the menu sounds.
//
// The layout reader hands the <style> tag's attributes to ParseXML and each <state> tag to ParseXMLState as parsed
// (name, value) lists. A layout may be read on the loading thread: the readers and every setter they call run under
// tMLRectRender::GetLock(), and so do the drawing entry points, so a draw never sees half a style.
#pragma once

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLRectRender.h"
#include "ZQAsset/ZQAsset.h"

#include <cstdint>

struct msfont;
struct zqfontstyle;

class tMLJustification
{
  public:
    void SetLeft() { m_Data = static_cast<uint8_t>((m_Data & 0xF0) | 0); }
    void SetCentred() { m_Data = static_cast<uint8_t>((m_Data & 0xF0) | 1); }
    void SetRight() { m_Data = static_cast<uint8_t>((m_Data & 0xF0) | 2); }
    void SetTop() { m_Data = static_cast<uint8_t>(m_Data & 0x0F); }
    void SetMiddle() { m_Data = static_cast<uint8_t>((m_Data & 0x0F) | 0x10); }
    void SetBottom() { m_Data = static_cast<uint8_t>((m_Data & 0x0F) | 0x20); }
    long GetHoriz() const { return m_Data & 0x0F; }
    long GetVert() const { return m_Data >> 4; }
    uint8_t m_Data = 0;
};

class tMLStyle : public tZQAsset
{
  public:
    enum tGraphic
    {
        IMAGE_MAIN = 0,
        IMAGE_LEFT = 1,
        IMAGE_RIGHT = 2,
        IMAGE_CENTRE = 3,
        IMAGE_ALPHA = 4,
        IMAGE_MAX = 5,
    };
    enum tSound
    {
        SOUND_OVER = 0,
        SOUND_PRESS,
        SOUND_RELEASE,
        SOUND_DRAG,
        SOUND_DROP,
        SOUND_NUMTYPES,
    };
    enum tStateColour
    {
        StateColour_BGColour = 0,
        StateColour_FGColour = 3,
        StateColour_IMColour = 4,
        StateColour_ILColour = 5,
        StateColour_IRColour = 6,
        StateColour_SpecularScale = 7,
        StateColour_FirstCharColour = 8,
        StateColour_ShadowColour = 9,
        StateColour_OutlineColour = 10,
    };
    enum tStateValueType : int32_t
    {
        BGColour = 0,
        FGColour,
        FontSize,
        FontStyle,
        ILColour,
        IMColour,
        IRColour,
        SpecularScale,
        FirstCharColour,
        ShadowColour,
        OutlineColour,
    };
    enum tRotate
    {
        ROTATE_NONE = 0,
        ROTATE_CW90,
        ROTATE_CW180,
        ROTATE_CW270,
    };
    enum tShortCutAction
    {
        SHORTCUTACTION_NONE = 0,
        SHORTCUTACTION_AREA,
        SHORTCUTACTION_GOTO,
        SHORTCUTACTION_OPEN,
        SHORTCUTACTION_NEXT,
        SHORTCUTACTION_PREV,
        SHORTCUTACTION_MAINACTION,
        SHORTCUTACTION_MAINCLOSEMENUS,
        SHORTCUTACTION_MAINPOSTITEMS,
        SHORTCUTACTION_PREVSCREEN,
        SHORTCUTACTION_MAX,
    };
    // The 55 short cuts in layout-name order (s_ShortCutNames); only the ones code names are spelt out.
    enum tShortCut
    {
        SHORTCUT_NONE = 0,
        SHORTCUT_BUTTON1 = 7,
        SHORTCUT_BUTTON4 = 10,
        SHORTCUT_ANALOGUEUP3 = 54,
        SHORTCUT_MAX = 55,
    };
    enum tBreak
    {
        NOBREAK = 0,
        OPTIONALBREAK = 1,
        FORCEBREAK = 2,
        PARAGRAPHBREAK = 3,
    };

    // Flag bits of m_Flags.
    enum : uint32_t
    {
        FLAG_CHECKABLE = 0x1,
        FLAG_QUICKNAV = 0x2,
        FLAG_MENUARROW_MASK = 0x1C,
        FLAG_AUTOREPEAT = 0x20, // also: hide while the text changes
        FLAG_LEFTIMAGE = 0x40,
        FLAG_RIGHTIMAGE = 0x80,
        FLAG_CENTREIMAGE = 0x100,
        FLAG_FADEWAITFORCONTENTS = 0x200,
        FLAG_RESETNONVISIBLE = 0x400,
        FLAG_CENTREONCHECKED = 0x800,
        FLAG_MOUSEONLY = 0x1000,
        FLAG_ALLOWAUTOMENU = 0x2000,
        FLAG_ROTATE_MASK = 0xC000,
        FLAG_DEFCURSOR_MASK = 0x70000,
        FLAG_JUMPINWITHOUTSCROLL = 0x40000, // the default cursor field's top bit
        FLAG_PULSE_SHIFT = 13,              // pulse bits: the present bits shifted left by this
        FLAG_MULTILINE = 0x400000,
        FLAG_ALLOWCR = 0x800000,
        FLAG_USEMINHEIGHT = 0x1000000,
        FLAG_CENTREONHIGHLIGHT = 0x2000000,
        FLAG_DELAYRENDER = 0x4000000,
        FLAG_ALTERNATELINES = 0x8000000,
        FLAG_MINWIDTHFROMBITMAP = 0x10000000,
        FLAG_MINHEIGHTFROMBITMAP = 0x20000000,
        FLAG_USER1 = 0x40000000,
        FLAG_USER2 = 0x80000000,
    };
    // Flag bits of m_Flags2.
    enum : uint32_t
    {
        FLAG2_FONTSIZESTATE_MASK = 0x7,
        FLAG2_FONTSIZEINTERPOLATE = 0x8,
        FLAG2_ADDITIVEBG = 0x10,
    };

    // Eleven words per state, colours 0xRRGGBBAA.
    struct tState
    {
        uint32_t m_BGColour;
        uint32_t m_FontSize;
        uint32_t m_FontStyle;
        uint32_t m_FGColour;
        uint32_t m_IMColour;
        uint32_t m_ILColour;
        uint32_t m_IRColour;
        uint32_t m_SpecularScale;
        uint32_t m_FirstCharColour;
        uint32_t m_ShadowColour;
        uint32_t m_OutlineColour;
    };
    struct tSet
    {
        tMLRectRender* m_pImages[IMAGE_MAX];
        tState m_States[MLStates::NUMSTATES];
    };
    struct tFont
    {
        char* m_pPath;
        msfont* m_pFont;
        float m_XTextScale;
        float m_YTextScale;
        float m_Italic;
    };

    // What the styles need of the control library: a control's text (for "//MenuLib/FChangeFont") and the refresh
    // of one control after its style was redefined (the control re-applies the defaults its from-style bits still
    // take from the style, when the style is its own).
    using tControlTextFn = const char* (*)(tMLBaseControl* pCtrl);
    using tRefreshControlFn = void (*)(tMLBaseControl* pCtrl, tMLStyle* pStyle);
    static void SetControlHooks(tControlTextFn Text, tRefreshControlFn Refresh);

    static uint32_t TypeID() { return ZQAsset_FourCC("MLST"); }
    static tZQAsset::tType& GetAssetType();
    // Registers the style, skin and animation types and the transition function types with the pool.
    static void Initialise();

    tMLStyle(const char* pName, const char* pImage, bool bRegister, signed char Frames, signed char FPS);
    ~tMLStyle() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Preview(float& X, float& Y) override;
    long DoGetSize() override { return sizeof(*this); }

    void RegisterAsset(const char* pName);
    static tMLStyle* Find(const char* pName, bool Create);

    // ---- state sets, skins and per-state values (state 8: all states; set -1: all sets) ----
    void SetNumSets(long n);
    // Under the style lock: a layout read on the loading thread may be changing the count.
    long GetNumSets() const;
    void SetGraphic(long Set, const char* pName, tGraphic Slot, long Frames, long FPS);
    // After a redefinition: every control of the group and its sub-groups is handed to the control library's
    // refresh (SetControlHooks). A null group does nothing.
    void UpdateControlsUsingStyle(tZQAssetGroup* pGroup);
    tMLRectRender* GetImage(long Slot, long Set) const;
    bool GetHasLCRImage() const;
    void SetColour(unsigned long c, long State, long Set) { SetWord(&tState::m_BGColour, c, State, Set); }
    void SetFontColour(unsigned long c, long State, long Set) { SetWord(&tState::m_FGColour, c, State, Set); }
    void SetImageColour(unsigned long c, long State, long Set) { SetWord(&tState::m_IMColour, c, State, Set); }
    void SetImageLeftColour(unsigned long c, long State, long Set) { SetWord(&tState::m_ILColour, c, State, Set); }
    void SetImageRightColour(unsigned long c, long State, long Set) { SetWord(&tState::m_IRColour, c, State, Set); }
    void SetFirstCharColour(unsigned long c, long State, long Set)
    {
        SetWord(&tState::m_FirstCharColour, c, State, Set);
    }
    void SetShadowColour(unsigned long c, long State, long Set) { SetWord(&tState::m_ShadowColour, c, State, Set); }
    void SetOutlineColour(unsigned long c, long State, long Set) { SetWord(&tState::m_OutlineColour, c, State, Set); }
    void SetSpecular(unsigned long c, long State, long Set) { SetWord(&tState::m_SpecularScale, c, State, Set); }
    void SetFont(long Size, long Style, long State, long Set);
    // The getters read one state of one set (a copy, under the style lock); a set beyond the sets reads the last.
    uint32_t GetColour(long State, long Set) const { return StateOf(State, Set).m_BGColour; }
    uint32_t GetColour(long State, long Set, tStateColour Which) const;
    uint32_t GetFontColour(long State, long Set) const { return StateOf(State, Set).m_FGColour; }
    uint32_t GetFirstCharBGCol(long State, long Set) const { return StateOf(State, Set).m_FirstCharColour; }
    tState GetState(long State, long Set) const { return StateOf(State, Set); }
    // The value's address, for code that edits a style in place; not to be kept across a layout read.
    uint32_t* GetStateValue(tStateValueType Type, long State, long Set);

    // ---- sizes ----
    void SetPadding(short Left, short Top, short Right, short Bottom);
    void SetPadding(short All) { SetPadding(All, All, All, All); }
    void SetMargin(short Left, short Top, short Right, short Bottom);
    void SetMargin(short All) { SetMargin(All, All, All, All); }
    short GetInternalWidth(short w) const { return static_cast<short>(w - m_TotalHorizSpace); }
    short GetInternalHeight(short h) const { return static_cast<short>(h - m_TotalVertSpace); }
    short GetExternalWidth(short w) const { return static_cast<short>(w + m_TotalHorizSpace); }
    short GetExternalHeight(short h) const { return static_cast<short>(h + m_TotalVertSpace); }
    short GetInternalLeft() const { return m_TotalLeft; }
    short GetInternalTop() const { return m_TotalTop; }
    short GetDefaultWidth() const { return static_cast<short>(m_Width + m_MarginWidth); }
    short GetDefaultHeight() const { return static_cast<short>(m_Height + m_MarginHeight); }
    short GetPadLeft() const { return m_PadLeft; }
    short GetPadTop() const { return m_PadTop; }
    short GetPadWidth() const { return m_PadWidth; }
    short GetPadHeight() const { return m_PadHeight; }
    short GetMarginLeft() const { return m_MarginLeft; }
    short GetMarginTop() const { return m_MarginTop; }
    short GetMarginWidth() const { return m_MarginWidth; }
    short GetMarginHeight() const { return m_MarginHeight; }
    short GetMinWidth() const { return m_Width; }
    short GetMinHeight() const { return m_Height; }
    short GetInitialWidth() const { return m_InitialWidth; }
    short GetInitialHeight() const { return m_InitialHeight; }
    short GetLineHeight() const { return m_LineHeight; }
    tBreak GetBreak() const { return m_BreakBefore; }
    bool GetIgnoreContentsSize() const { return m_IgnoreContentsSize; }
    short GetImageLeftMargin(tGraphic Slot) const { return m_ImageLeftMargin[Slot]; }
    short GetImageRightMargin(tGraphic Slot) const { return m_ImageRightMargin[Slot]; }
    void SetInitialWidth(short w) { m_InitialWidth = w; }
    void SetInitialHeight(short h) { m_InitialHeight = h; }
    void SetLineHeight(short h) { m_LineHeight = h; }
    void SetLineSpacing(short Spacing, short Paragraph)
    {
        m_LineSpacing = Spacing;
        m_LineSpacingParagraph = Paragraph;
    }
    void SetBreak(tBreak b) { m_BreakBefore = b; }
    void SetIgnoreContentsSize(bool b) { m_IgnoreContentsSize = b; }
    void SetMinWidth(short w);
    void SetMinHeight(short h);
    void SetMinWidthFromBitmap();
    void SetMinHeightFromBitmap();
    bool GetMinWidthFromBitmap() const { return (m_Flags & FLAG_MINWIDTHFROMBITMAP) != 0; }
    bool GetMinHeightFromBitmap() const { return (m_Flags & FLAG_MINHEIGHTFROMBITMAP) != 0; }
    long GetHorizFomattingType(long v) const { return v > m_Justification.GetHoriz() ? v : m_Justification.GetHoriz(); }
    long GetVertFomattingType(long v) const { return v > m_Justification.GetVert() ? v : m_Justification.GetVert(); }
    tMLJustification& GetJustification() { return m_Justification; }

    // ---- behaviour flags ----
    uint32_t GetFlags() const { return m_Flags; }
    uint32_t GetFlags2() const { return m_Flags2; }
    void SetCheckableDefault(bool b) { SetFlag(FLAG_CHECKABLE, b); }
    bool GetCheckableDefault() const { return (m_Flags & FLAG_CHECKABLE) != 0; }
    void SetQuickNavDefault(bool b) { SetFlag(FLAG_QUICKNAV, b); }
    bool GetQuickNavDefault() const { return (m_Flags & FLAG_QUICKNAV) != 0; }
    void SetMenuArrow(long Arrow) { SetField(FLAG_MENUARROW_MASK, 2, static_cast<uint32_t>(Arrow)); }
    long GetMenuArrow() const { return (m_Flags & FLAG_MENUARROW_MASK) >> 2; }
    void SetAutoRepeat(bool b) { SetFlag(FLAG_AUTOREPEAT, b); }
    bool GetAutoRepeat() const { return (m_Flags & FLAG_AUTOREPEAT) != 0; }
    void SetHideWhenTextChanges(bool b) { SetFlag(FLAG_AUTOREPEAT, b); }
    bool GetHideWhenTextChanges() const { return (m_Flags & FLAG_AUTOREPEAT) != 0; }
    void SetFadeWaitForContents(bool b) { SetFlag(FLAG_FADEWAITFORCONTENTS, b); }
    bool GetFadeWaitForContents() const { return (m_Flags & FLAG_FADEWAITFORCONTENTS) != 0; }
    void SetResetNonVisibleTransitions(bool b) { SetFlag(FLAG_RESETNONVISIBLE, b); }
    bool GetResetNonVisibleTransitions() const { return (m_Flags & FLAG_RESETNONVISIBLE) != 0; }
    void SetCentreOnChecked(bool b) { SetFlag(FLAG_CENTREONCHECKED, b); }
    bool GetCentreOnChecked() const { return m_sEnableCentre && (m_Flags & FLAG_CENTREONCHECKED) != 0; }
    void SetMouseOnly(bool b) { SetFlag(FLAG_MOUSEONLY, b); }
    bool GetMouseOnly() const { return (m_Flags & FLAG_MOUSEONLY) != 0; }
    void SetAllowAutoMenu(bool b) { SetFlag(FLAG_ALLOWAUTOMENU, b); }
    bool GetAllowAutoMenu() const { return (m_Flags & FLAG_ALLOWAUTOMENU) != 0; }
    void SetRotation(tRotate r) { SetField(FLAG_ROTATE_MASK, 14, static_cast<uint32_t>(r)); }
    tRotate GetRotation() const { return static_cast<tRotate>((m_Flags & FLAG_ROTATE_MASK) >> 14); }
    void SetDefaultCursor(long c) { SetField(FLAG_DEFCURSOR_MASK, 16, static_cast<uint32_t>(c)); }
    long GetDefaultCursor() const { return (m_Flags & FLAG_DEFCURSOR_MASK) >> 16; }
    void SetJumpInWithoutScroll(bool b) { SetFlag(FLAG_JUMPINWITHOUTSCROLL, b); }
    bool GetJumpInWithoutScroll() const { return (m_Flags & FLAG_JUMPINWITHOUTSCROLL) != 0; }
    void SetMultiLine(bool b);
    bool GetMultiLine() const { return (m_Flags & FLAG_MULTILINE) != 0; }
    void SetAllowCR(bool b) { SetFlag(FLAG_ALLOWCR, b); }
    bool NeedToCalculateHeight() const { return (m_Flags & (FLAG_MULTILINE | FLAG_ALLOWCR)) != 0; }
    void SetUseMinHeight(bool b) { SetFlag(FLAG_USEMINHEIGHT, b); }
    bool GetUseMinHeight() const { return (m_Flags & FLAG_USEMINHEIGHT) != 0; }
    void SetCentreOnHighlight(bool b) { SetFlag(FLAG_CENTREONHIGHLIGHT, b); }
    bool GetCentreOnHighlight() const { return m_sEnableCentre && (m_Flags & FLAG_CENTREONHIGHLIGHT) != 0; }
    void SetDelayRender(bool b) { SetFlag(FLAG_DELAYRENDER, b); }
    bool GetDelayRender() const { return (m_Flags & FLAG_DELAYRENDER) != 0; }
    void SetAlternateLines(bool b) { SetFlag(FLAG_ALTERNATELINES, b); }
    bool GetAlternateLines() const { return (m_Flags & FLAG_ALTERNATELINES) != 0; }
    void SetUserFlag1(bool b) { SetFlag(FLAG_USER1, b); }
    void SetUserFlag2(bool b) { SetFlag(FLAG_USER2, b); }
    void SetFontSizeState(long s) { m_Flags2 = (m_Flags2 & ~FLAG2_FONTSIZESTATE_MASK) | (s & 7); }
    long GetFontSizeState() const { return m_Flags2 & FLAG2_FONTSIZESTATE_MASK; }
    void SetFontSizeInterpolate(bool b) { SetFlag2(FLAG2_FONTSIZEINTERPOLATE, b); }
    void SetAdditiveBG(bool b) { SetFlag2(FLAG2_ADDITIVEBG, b); }
    bool GetAdditiveBG() const { return (m_Flags2 & FLAG2_ADDITIVEBG) != 0; }
    tZQBitmap::tPlotType GetBGPlotType() const
    {
        return GetAdditiveBG() ? tZQBitmap::PLOTADDMODULATEALPHA : tZQBitmap::PLOTMODULATEALPHA;
    }
    static void SetEnableCentre(bool b) { m_sEnableCentre = b; }

    void SetAcceptHighlight(bool b) { m_AllowHighlight = b; }
    bool GetAcceptHighlight() const { return m_AllowHighlight; }
    void SetShortCut(tShortCut s) { m_ShortCut = static_cast<uint8_t>(s); }
    bool SetShortCut(const char* pName);
    long GetShortCut() const { return m_ShortCut; }
    void SetShortCutAction(tShortCutAction a) { m_ShortCutAction = static_cast<uint8_t>(a); }
    bool SetShortCutAction(const char* pName);
    long GetShortCutAction() const { return m_ShortCutAction; }
    void SetShortCutDistance(signed char d) { m_ShortCutDistance = d; }
    long GetShortCutDistance() const { return m_ShortCutDistance; }
    tZQBitmap* GetQuickNavCornerSprite() const { return nullptr; }
    long GetSpaceBeforeRepeat() const { return 10; }

    // ---- text ----
    void SetTextFormatting(uint32_t v);
    uint32_t GetTextFormatting() const { return m_TextFormat; }
    short GetLineSpacing() const { return m_LineSpacing; }
    short GetLineSpacingP() const { return m_LineSpacingParagraph; }
    void SetFirstCharWidth(uint8_t w) { m_FirstCharWidth = w; }
    void SetFirstGapWidth(uint8_t w) { m_FirstGapWidth = w; }
    long GetFirstCharWidth() const { return m_FirstCharWidth; }
    long GetFirstGapWidth() const { return m_FirstGapWidth; }
    void SetTextBlur(signed char b) { m_TextBlur = b; }
    void SetShadowBlur(signed char b) { m_ShadowBlur = b; }
    long GetShadowBlur() const { return m_ShadowBlur; }
    void SetShadowOffsetX(short x) { m_ShadowXOffset = x; }
    void SetShadowOffsetY(short y) { m_ShadowYOffset = y; }
    long GetShadowOffsetX() const { return m_ShadowXOffset; }
    long GetShadowOffsetY() const { return m_ShadowYOffset; }
    void SetOutlineWidth(short w) { m_OutlineWidth = w; }
    long GetOutlineWidth() const { return m_OutlineWidth; }
    void SetMaterial(tZQBitmap* p) { m_pMaterial = p; }

    // ---- transitions and animations ----
    void SetTransitionDelay(uint8_t v) { m_TransitionDelay = v; }
    void SetTransitionSpeed(uint8_t v) { m_TransitionSpeed = v; }
    void SetHighlightAnimSpeed(uint8_t v) { m_HighlightAnimSpeed = v; }
    void SetHighlightAnimSpeedOff(uint8_t v) { m_HighlightAnimSpeedOff = v; }
    void SetCheckedAnimSpeed(uint8_t v) { m_CheckedAnimSpeed = v; }
    void SetCheckedAnimSpeedOff(uint8_t v) { m_CheckedAnimSpeedOff = v; }
    void SetScrollSpeed(uint8_t v) { m_ScrollSpeed = v; }
    uint8_t GetTransitionDelay() const { return m_TransitionDelay; }
    uint8_t GetTransitionSpeed() const { return m_TransitionSpeed; }
    uint8_t GetHighlightAnimSpeed() const { return m_HighlightAnimSpeed; }
    uint8_t GetHighlightAnimSpeedOff() const { return m_HighlightAnimSpeedOff; }
    uint8_t GetCheckedAnimSpeed() const { return m_CheckedAnimSpeed; }
    uint8_t GetCheckedAnimSpeedOff() const { return m_CheckedAnimSpeedOff; }
    uint8_t GetScrollSpeed() const { return m_ScrollSpeed; }
    void SetAnim(tMLAnim* p) { SwapAnim(m_pAnim, p); }
    void SetHighlightAnim(tMLAnim* p) { SwapAnim(m_pHighlightAnim, p); }
    void SetCheckedAnim(tMLAnim* p) { SwapAnim(m_pCheckedAnim, p); }
    tMLAnim* GetAnim() const { return m_pAnim; }
    tMLAnim* GetHighlightAnim() const { return m_pHighlightAnim; }
    tMLAnim* GetCheckedAnim() const { return m_pCheckedAnim; }
    void SetTransitionFn(tMLTransitionFn* p) { m_pTransitionFn = p; }
    void SetTransitionDelayFn(tMLTransitionDelayFn* p) { m_pTransitionDelayFn = p; }

    // One frame of a show (Steps > 0) or hide (Steps < 0) transition of a control whose transition value is Value,
    // Previous the preceding control's. Returns the new value. *pAnimComplete is 0, or the select-function
    // parameter with which the control must call its select function with ACTION_ANIMCOMPLETE: -2 when the value
    // has just reached 255, -1 when it has just reached 0 (a transition-hidden control then also asks its screen
    // for UPDATE_POSITIONONEFRAME).
    uint8_t Fade(uint8_t Previous, long Steps, uint8_t Value, tMLBaseControl* pCtrl, long* pAnimComplete) const;
    // The transition function, then the show/hide animation at the control's transition value.
    void DoTransition(tMLBaseControl* pCtrl, uint8_t TransitionValue, tMLAnimTransition& rTransition) const;
    void PlaySpecular() {}

    // ---- drawing ----
    static uint32_t Modulate(uint32_t a, uint32_t b) { return MLModulateColour(a, b); }
    // The highlight pulse of a colour (red, green and blue scaled by 156 to 256 / 255 over 4096 / 3 ms).
    static uint32_t Modulate(uint32_t c);
    uint32_t GetInterpolatedColour(tStateColour Which, long State, long Set, float t, uint32_t Modulate,
                                   bool CrossFade) const;
    uint32_t GetBGColour(long State, long Set, float t, uint32_t Mod, bool CrossFade) const
    {
        return GetInterpolatedColour(StateColour_BGColour, State, Set, t, Mod, CrossFade);
    }
    // The control's background in its box; t is the highlight amount 0 to 1.
    void Draw(short X, short Y, short W, short H, long State, long Set, float t, uint32_t Modulate, bool SideImages);
    void DrawLCRImages(float X, float Y, float W, float H, long State, long Set, uint32_t Modulate);

    // ---- text style and the font table ----
    // The font table changes only through SetNumFonts and LoadFont (a layout's font tags): an entry GetFont returns
    // stays valid until then.
    // One class-wide record, rebuilt on every call.
    const zqfontstyle* GetZQFontStyle(long State, long Set, uint32_t Modulate, float t) const;
    const tFont* GetFont(long State, long Set, long SizeOffset, long) const;
    static void SetNumFonts(long Sizes, long Styles);
    static bool LoadFont(long Size, long Style, const char* pPath, float XScale, float YScale, float Italic);
    static void ReleaseFontHelper(long Index);
    static const char* GetFontPath(long Size, long Style);
    static long GetNumFontSizes() { return m_NumFontSizes; }
    static long GetNumFontStyles() { return m_NumFontStyles; }
    static float GetFontXScale(long Size, long Style);
    static float GetFontYScale(long Size, long Style);
    static float GetFontItalic(long Size, long Style);
    // The select function "//MenuLib/FChangeFont": on ACTION_MAINACTION reloads the font table from the folder the
    // control's text names (ChangeFontFolder).
    static void ChangeFont(tMLBaseControl* pCtrl, tMLBaseControl* pParent, tAction Action, long Param);
    // Every entry whose path has a folder is loaded again from pFolder: the folder followed by the path's last
    // separator and what follows it, with the entry's scales and italic value.
    static void ChangeFontFolder(const char* pFolder);

    // ---- sounds ----
    // Played through the screens' menu-sound player while their switch is on (tMLScreen::m_sSound); the drag
    // sound is claimed (it loops) and stopped through the screens' stopper.
    void SetSound(tSound Slot, const char* pName);
    const char* GetSound(tSound Slot) const { return m_Sounds[Slot]; }
    void PlayOver() const;
    void PlayPress(bool StartDrag) const;
    void PlayRelease(bool Drop) const;
    static void StopDragSound();
    static void MuteReleaseSound() { m_PlayedStartClick = false; }

    // ---- layout readers ----
    // The <style> tag: finds or makes the style of its Id and applies the attributes in their order. Returns the
    // style with a reference for the caller, or null (reported) without an Id. A redefinition returns *pRedefined
    // true: the caller then refreshes the controls that use the style.
    static tMLStyle* ParseXML(const tMLAttrList& rAttrs, bool* pRedefined);
    // One <state> tag inside it. HasContent: the tag was not empty (reported; it is still read).
    void ParseXMLState(const tMLAttrList& rAttrs, bool HasContent);

    static const char* const s_ShortCutNames[SHORTCUT_MAX + 1];
    static const char* const s_ShortCutActionNames[SHORTCUTACTION_MAX];
    static const char* const m_SoundParams[SOUND_NUMTYPES];

  private:
    static void Init();
    void SetFlag(uint32_t Bit, bool b) { m_Flags = b ? (m_Flags | Bit) : (m_Flags & ~Bit); }
    void SetFlag2(uint32_t Bit, bool b) { m_Flags2 = b ? (m_Flags2 | Bit) : (m_Flags2 & ~Bit); }
    void SetField(uint32_t Mask, int Shift, uint32_t v) { m_Flags = (m_Flags & ~Mask) | ((v << Shift) & Mask); }
    void SetWord(uint32_t tState::*pWord, unsigned long Value, long State, long Set);
    tState StateOf(long State, long Set) const;
    long ClampSet(long Set) const;
    void SwapAnim(tMLAnim*& rpAnim, tMLAnim* pNew);
    void RecomputeTotals();
    void SetGraphicLocked(long Set, const char* pName, tGraphic Slot, long Frames, long FPS);
    tMLRectRender* SkinOf(long Set, tGraphic Slot) const;
    static void PlaySound(const char* pName, bool Loop, void** ppHandle);

    uint32_t m_Flags;
    uint32_t m_Flags2;
    int32_t m_NumStateSets;
    tSet* m_pSets;
    bool m_AllowHighlight;
    tZQBitmap* m_pSpecular;
    int16_t m_ImageLeftMargin[IMAGE_MAX];
    int16_t m_ImageRightMargin[IMAGE_MAX];
    int16_t m_Height, m_Width;
    int16_t m_InitialWidth, m_InitialHeight;
    int16_t m_PadLeft, m_PadTop, m_PadWidth, m_PadHeight;
    int16_t m_MarginLeft, m_MarginTop, m_MarginWidth, m_MarginHeight;
    int16_t m_TotalHorizSpace, m_TotalVertSpace, m_TotalLeft, m_TotalTop;
    uint8_t m_ShortCut;
    uint8_t m_ShortCutAction;
    int8_t m_ShortCutDistance;
    uint8_t m_FirstCharWidth;
    uint8_t m_FirstGapWidth;
    int8_t m_TextBlur;
    int8_t m_ShadowBlur;
    int16_t m_ShadowXOffset, m_ShadowYOffset;
    int16_t m_OutlineWidth;
    uint32_t m_TextFormat;
    tMLJustification m_Justification;
    tZQBitmap* m_pMaterial;
    int16_t m_LineSpacing;
    int16_t m_LineSpacingParagraph;
    int16_t m_LineHeight;
    bool m_IgnoreContentsSize;
    tBreak m_BreakBefore;
    char m_Sounds[SOUND_NUMTYPES][64];
    uint8_t m_TransitionDelay;
    uint8_t m_TransitionSpeed;
    uint8_t m_HighlightAnimSpeed;
    uint8_t m_CheckedAnimSpeed;
    uint8_t m_ScrollSpeed;
    uint8_t m_HighlightAnimSpeedOff;
    uint8_t m_CheckedAnimSpeedOff;
    tMLTransitionDelayFn* m_pTransitionDelayFn;
    tMLTransitionFn* m_pTransitionFn;
    tMLAnim* m_pAnim;
    tMLAnim* m_pHighlightAnim;
    tMLAnim* m_pCheckedAnim;

    static tFont** s_ppFonts;
    static int32_t m_NumFontSizes;
    static int32_t m_NumFontStyles;
    static bool m_Initalized;
    static bool m_sEnableCentre;
    static bool m_PlayedStartClick;
    static void* m_pDragHandle;
    static tControlTextFn m_pControlText;
    static tRefreshControlFn m_pRefreshControl;
};
