// Styles: state sets and their defaults, side images with their margins and padding, the <style> attributes in
// their order (with the bits two settings share), <state> tags, colours and the pulse, the font table, fades and
// the menu sounds.
#include "MLStyleTestSupport.h"

#include "ZQFont/ZQFont.h"

#include <algorithm>

namespace
{
using tStyleCase = tStyleTest;
namespace S = MLStates;

// Callers wrap the result in Own, which gives an asset without a group and with a count of zero
// its first reference; TearDown gives that reference back.
tMLStyle* NewStyle(const char* pName, const char* pImage = "")
{
    return new tMLStyle(pName, pImage, false, 1, 60);
}

TEST_F(tStyleCase, ConstructionDefaults)
{
    tMLStyle* p = Own(NewStyle("Defaults"));
    EXPECT_EQ(p->GetNumSets(), 1);
    EXPECT_EQ(p->GetTextFormatting(), 0x140u);
    EXPECT_EQ(p->GetTransitionSpeed(), 255);
    EXPECT_EQ(p->GetScrollSpeed(), 1);
    EXPECT_EQ(p->GetInitialWidth(), -1);
    EXPECT_EQ(p->GetLineHeight(), -1);
    EXPECT_EQ(p->GetBreak(), tMLStyle::OPTIONALBREAK);
    EXPECT_TRUE(p->GetMinWidthFromBitmap());
    EXPECT_TRUE(p->GetMinHeightFromBitmap());
    EXPECT_STREQ(p->GetSound(tMLStyle::SOUND_PRESS), "UI_GENERIC_SELECT_1");
    EXPECT_STREQ(p->GetSound(tMLStyle::SOUND_DRAG), "UI_GENERIC_DRAG_1");
    // No image: the main slot holds the shared placeholder skin, and the minimum size falls back to 30 scaled.
    tMLRectRender* pMain = p->GetImage(tMLStyle::IMAGE_MAIN, 0);
    ASSERT_NE(pMain, nullptr);
    // Find hands out a counted reference, dropped below once the pointers are compared. GetImage
    // gives a plain pointer, so pMain is not released.
    tMLRectRender* pPlaceholder = tMLRectRender::Find(tMLRectRender::PLACEHOLDER, false);
    EXPECT_EQ(pMain, pPlaceholder);
    if (pPlaceholder != nullptr)
        pPlaceholder->DecRef();
    // No image supplies a width here, so the fallback goes through ScaleX like the code under test
    // and does not assume a screen scale of one.
    EXPECT_EQ(p->GetMinWidth(), static_cast<short>(tMLScreen::ScaleX(30.0f)));
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// Grows a style from one set to three and back, watching the skin's reference count to see who
// holds it. Set 0 must come through both changes untouched, while the new sets start from defaults
// and not from a copy of set 0.
TEST_F(tStyleCase, SetNumSetsKeepsSetsAndFillsDefaults)
{
    tZQBitmap* pBitmap = Solid("Bg", 8, 4, 0xFFFFFFFF);
    tMLStyle* p = Own(NewStyle("Sets", Path("Bg").c_str()));
    EXPECT_EQ(p->GetMinWidth(), 8);
    EXPECT_EQ(p->GetMinHeight(), 4);
    // NUMSTATES in place of a single state writes the colour to every state of the set, as the
    // loop below reads back. Colours are 0xRRGGBBAA, while the texels given to Solid are
    // 0xAARRGGBB.
    p->SetColour(0x11223344, S::NUMSTATES, 0);
    tMLRectRender* pSkin = p->GetImage(tMLStyle::IMAGE_MAIN, 0);
    // Taken after set 0 already holds the skin, so later differences count only what the added
    // sets hold.
    const int32_t skinRefs = pSkin->GetReferenceCount();
    p->SetNumSets(3);
    p->SetGraphic(2, "", tMLStyle::IMAGE_MAIN, 1, 60); // an empty slot of set 2 shares set 0's skin
    EXPECT_EQ(p->GetImage(tMLStyle::IMAGE_MAIN, 2), pSkin);
    // Growing alone leaves a new set's image slot empty: set 1 got no SetGraphic call and has no
    // skin, so code walking the sets has to expect null here.
    EXPECT_EQ(p->GetImage(tMLStyle::IMAGE_MAIN, 1), nullptr);
    EXPECT_EQ(pSkin->GetReferenceCount(), skinRefs + 1);
    for (long s = 0; s < S::NUMSTATES; ++s)
    {
        EXPECT_EQ(p->GetColour(s, 0), 0x11223344u) << s;
        // New sets start with an opaque yellow background for OVER and CLICKED and opaque white
        // for the other states. Set 1 is read because nothing has written to it.
        const uint32_t bg = (s == S::OVER || s == S::CLICKED) ? 0xFFFF00FFu : 0xFFFFFFFFu;
        EXPECT_EQ(p->GetColour(s, 1), bg) << s;
        EXPECT_EQ(p->GetFontColour(s, 2), 0x000000FFu) << s;
        EXPECT_EQ(p->GetState(s, 2).m_IMColour, 0xFFFFFFFFu) << s;
        EXPECT_EQ(p->GetState(s, 2).m_ShadowColour, 0u) << s;
        EXPECT_EQ(p->GetState(s, 2).m_OutlineColour, 0u) << s;
    }
    // Getters given a set beyond the sets read the last one; state values of an unknown type read a dummy word.
    p->SetColour(0xABCDEF01, S::NORMAL, 2);
    // Set 200 is far outside the three sets and reads set 2. Only the getters are this lenient;
    // SetColour with a set outside the range writes nothing.
    EXPECT_EQ(p->GetColour(S::NORMAL, 200), 0xABCDEF01u);
    EXPECT_EQ(*p->GetStateValue(static_cast<tMLStyle::tStateValueType>(99), 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(*p->GetStateValue(tMLStyle::BGColour, S::NORMAL, 2), 0xABCDEF01u);
    // Shrinking has to give up the reference set 2 took on the shared skin. If it did not, the
    // count would stay one too high and the skin would outlive its users.
    p->SetNumSets(1);
    EXPECT_EQ(pSkin->GetReferenceCount(), skinRefs);
    EXPECT_EQ(p->GetColour(S::NORMAL, 0), 0x11223344u);
    (void)pBitmap;
}

// ^Arrow,4,6 on the left: pulsing, margins 4 and 6, padding widened by the image and its margins; #Arrow2 then
// takes that width away again and clears the present bit.
TEST_F(tStyleCase, SideImagesWithPrefixesAndMargins)
{
    Solid("Arrow", 12, 8, 0xFFFF0000);
    Solid("Arrow2", 5, 5, 0xFF00FF00);
    Solid("Tick", 7, 7, 0xFF0000FF);
    tMLStyle* p = Own(NewStyle("Sides"));
    // The order is left, top, right, bottom, so the padding width is left plus right: 2 + 4 = 6.
    p->SetPadding(2, 3, 4, 5);
    EXPECT_EQ(p->GetPadLeft(), 2);
    EXPECT_EQ(p->GetPadWidth(), 6);
    p->SetGraphic(0, ("^" + Path("Arrow") + ",4,6").c_str(), tMLStyle::IMAGE_LEFT, 1, 60);
    EXPECT_EQ(p->GetFlags() & 0x40u, 0x40u);
    EXPECT_EQ(p->GetFlags() & 0x80000u, 0x80000u);
    EXPECT_EQ(p->GetImageLeftMargin(tMLStyle::IMAGE_LEFT), 4);
    EXPECT_EQ(p->GetImageRightMargin(tMLStyle::IMAGE_LEFT), 6);
    // The arrow is 12 wide and its margins are 4 and 6, which makes 22. That is added to the left
    // padding (2 + 22 = 24) and to the total width (6 + 22 = 28).
    EXPECT_EQ(p->GetPadLeft(), 2 + 22);
    EXPECT_EQ(p->GetPadWidth(), 6 + 22);
    EXPECT_EQ(p->GetInternalLeft(), 24);
    EXPECT_TRUE(p->GetHasLCRImage());

    // Replacing an image first has to take back the old 22, margins included, or the padding would
    // grow with each change. The new image is 5 wide without margins and still counts, although
    // bit 0x40 is now clear.
    p->SetGraphic(0, ("#" + Path("Arrow2")).c_str(), tMLStyle::IMAGE_LEFT, 1, 60);
    EXPECT_EQ(p->GetFlags() & 0x40u, 0u);
    EXPECT_EQ(p->GetImageLeftMargin(tMLStyle::IMAGE_LEFT), 0);
    EXPECT_EQ(p->GetPadLeft(), 2 + 5);
    EXPECT_EQ(p->GetPadWidth(), 6 + 5);

    // A right image of 7 with margins 1 and 2 adds 10 to the padding width (11 + 10 = 21) but
    // leaves the left padding at 7.
    p->SetGraphic(0, (Path("Tick") + ",1,2").c_str(), tMLStyle::IMAGE_RIGHT, 1, 60);
    EXPECT_EQ(p->GetFlags() & 0x80u, 0x80u);
    EXPECT_EQ(p->GetPadLeft(), 7);
    EXPECT_EQ(p->GetPadWidth(), 11 + 10);
    // Padding set afterwards still counts the side images.
    p->SetPadding(1);
    EXPECT_EQ(p->GetPadLeft(), 1 + 5);
    // Left is 1 + 5 and right is 1 + 10, so the width is 17. The images' share is added to the new
    // padding rather than lost with the old one.
    EXPECT_EQ(p->GetPadWidth(), 1 + 5 + 1 + 10);
    p->SetMargin(3, 4, 5, 6);
    // Internal left is the left padding plus the left margin, 6 + 3 = 9. External width adds
    // padding and margins to the content: 100 + 17 + (3 + 5) = 125. Internal height takes them
    // away from the outside: 100 - (1 + 1) - (4 + 6) = 88.
    EXPECT_EQ(p->GetInternalLeft(), 6 + 3);
    EXPECT_EQ(p->GetExternalWidth(100), 100 + 17 + 8);
    EXPECT_EQ(p->GetInternalHeight(100), 100 - 2 - 10);

    // Slots outside the five are refused.
    m_Asserts.Clear();
    p->SetGraphic(0, "x", static_cast<tMLStyle::tGraphic>(7), 1, 60);
    EXPECT_TRUE(m_Asserts.Saw("Invalid Position!"));
    EXPECT_EQ(p->GetImage(9, 0), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Index out of range!"));
}

// The attributes are applied in the order of the <style> tag, which decides the bits two settings share.
TEST_F(tStyleCase, StyleTagOrderAndSharedBits)
{
    // One attribute list and what the parsed style must report. The field hide is checked against
    // both GetHideWhenTextChanges and GetAutoRepeat, as the two settings share one bit and cannot
    // differ.
    struct Case
    {
        std::vector<tMLAttrPair> attrs;
        bool hide;
        long cursor;
        bool jump;
    };
    // The order in the list does not matter. In the first two cases the value of AutoRepeat wins,
    // whether it is listed first or last. Likewise the jump setting stays true when DefaultCursor
    // is listed after it, although a direct SetDefaultCursor call made after it clears it, as the
    // end of this test shows.
    const Case cases[] = {
        {{{"AutoRepeat", "true"}, {"HideWhenTextChanges", "false"}}, true, 0, false},
        {{{"HideWhenTextChanges", "true"}, {"AutoRepeat", "false"}}, false, 0, false},
        {{{"HideWhenTextChanges", "true"}}, true, 0, false},
        {{{"DefaultCursor", "clicked"}, {"JumpInWithoutScroll", "true"}}, false, 5, true},
        {{{"JumpInWithoutScroll", "true"}, {"DefaultCursor", "any"}}, false, 6, true},
        {{{"DefaultCursor", "checked"}}, false, 3, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::vector<tMLAttrPair> attrs = c.attrs;
        // Each case needs an Id of its own: a repeated Id would change the earlier style in place,
        // and the check on redefined would fail.
        const std::string id = "Order" + std::to_string(n++);
        attrs.push_back({"Id", id.c_str()});
        // Starts as true so that the check below proves ParseXML wrote false for a new style,
        // rather than leaving the variable alone.
        bool redefined = true;
        tMLStyle* p = Own(tMLStyle::ParseXML(tMLAttrList(attrs.data(), attrs.size()), &redefined));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(redefined);
        EXPECT_EQ(p->GetHideWhenTextChanges(), c.hide) << id;
        EXPECT_EQ(p->GetAutoRepeat(), c.hide) << id;
        EXPECT_EQ(p->GetDefaultCursor(), c.cursor) << id;
        EXPECT_EQ(p->GetJumpInWithoutScroll(), c.jump) << id;
    }
    // SetDefaultCursor rewrites the shared bit.
    tMLStyle* p = Own(NewStyle("Cursor"));
    p->SetDefaultCursor(1);
    p->SetJumpInWithoutScroll(true);
    p->SetDefaultCursor(tMenuLib::DEFCURSOR_ANY);
    EXPECT_FALSE(p->GetJumpInWithoutScroll());
}

// One tag sets nearly every field, and the getters then show how each text was turned into a
// value. A second tag with the same Id shows that attributes it leaves out do not keep their
// earlier values.
TEST_F(tStyleCase, StyleTagSetsEachField)
{
    Solid("Face", 10, 6, 0xFF808080);
    Solid("Left", 4, 4, 0xFF808080);
    // The animation has to exist before the style's tag is parsed, as the Anim attribute is looked
    // up by name at that point and an unknown name leaves the style without one.
    tMLAnim* pAnim = Own(tMLAnim::ParseXML(*tAttrs{{"Id", "Show"}}));
    ASSERT_NE(pAnim, nullptr);
    const std::string face = Path("Face"), left = Path("Left");
    bool redefined = false;
    tMLStyle* p = Own(tMLStyle::ParseXML(*tAttrs{{"Id", "Full"},
                                                 {"Image", face.c_str()},
                                                 {"Frames", "1,30"},
                                                 {"Height", "40"},
                                                 {"Width", "120"},
                                                 {"MinWidth", "50"},
                                                 {"HAlign", "right"},
                                                 {"VAlign", "middle"},
                                                 {"Rotate", "cw180"},
                                                 {"TextHAlign", "centre"},
                                                 {"TextVAlign", "bottom"},
                                                 {"Pad", "1,2,3,4"},
                                                 {"Margin", "5"},
                                                 {"MultiLine", "true"},
                                                 {"MenuArrow", "left"},
                                                 {"LineSpacing", "3"},
                                                 {"QuickNav", "true"},
                                                 {"ShortCutAction", "area"},
                                                 {"ShortCutDistance", "x"},
                                                 {"FirstCharWidth", "12"},
                                                 {"HighlightAnimSpeed", "20"},
                                                 {"CheckedAnimSpeed", "30"},
                                                 {"CheckedAnimSpeedOff", "31"},
                                                 {"Anim", "Show"},
                                                 {"Break", "force"},
                                                 {"Sets", "2"},
                                                 {"LeftImage", left.c_str()},
                                                 {"PressSound", ""},
                                                 {"OverSound", "Tick"},
                                                 {"Shadow", "2,-3"},
                                                 {"ShadowBlur", "50"},
                                                 {"AdditiveBG", "true"},
                                                 {"FontSizeState", "1"}},
                                         &redefined));
    ASSERT_NE(p, nullptr);
    // The message after the check is evaluated only when the check fails, so front() is not
    // reached while the list is empty.
    EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages().front();
    EXPECT_EQ(p->GetInitialHeight(), 40);
    EXPECT_EQ(p->GetInitialWidth(), 120);
    EXPECT_EQ(p->GetMinWidth(), 50);
    // An explicit MinWidth of 50 switches off the width taken from the bitmap. No MinHeight was
    // given, so the height still comes from the 10 by 6 face image.
    EXPECT_FALSE(p->GetMinWidthFromBitmap());
    EXPECT_EQ(p->GetMinHeight(), 6);
    // Index 0 reads the alignment from HAlign and VAlign, index 2 the one for the text: middle is
    // 1, bottom is 2.
    EXPECT_EQ(p->GetHorizFomattingType(0), 2);
    EXPECT_EQ(p->GetVertFomattingType(0), 1);
    EXPECT_EQ(p->GetVertFomattingType(2), 2);
    EXPECT_EQ(p->GetRotation(), tMLStyle::ROTATE_CW180);
    EXPECT_EQ(p->GetTextFormatting(), 2u + 32u); // multi-line: no single-line bit
    EXPECT_EQ(p->GetPadTop(), 2);
    // The pad of 1 is widened by the left image, which is 4 wide and has no margins.
    EXPECT_EQ(p->GetPadLeft(), 1 + 4);
    EXPECT_EQ(p->GetMarginWidth(), 10);
    EXPECT_EQ(p->GetMenuArrow(), 3);
    EXPECT_EQ(p->GetLineSpacing(), 3);
    EXPECT_EQ(p->GetLineSpacingP(), 0);
    EXPECT_TRUE(p->GetQuickNavDefault());
    // The tag has no ShortCut attribute, only QuickNav and an action, and the style still has to
    // answer to button 4.
    EXPECT_EQ(p->GetShortCut(), tMLStyle::SHORTCUT_BUTTON4);
    EXPECT_EQ(p->GetShortCutAction(), tMLStyle::SHORTCUTACTION_AREA);
    // A distance given as "x" is stored as -1 and not as a length.
    EXPECT_EQ(p->GetShortCutDistance(), -1);
    EXPECT_EQ(p->GetFirstCharWidth(), 12);
    // Only HighlightAnimSpeed was given, so its 20 also serves as the speed for switching off. The
    // checked pair shows the other case, where an explicit off speed of 31 differs from 30.
    EXPECT_EQ(p->GetHighlightAnimSpeedOff(), 20);
    EXPECT_EQ(p->GetCheckedAnimSpeed(), 30);
    EXPECT_EQ(p->GetCheckedAnimSpeedOff(), 31);
    EXPECT_EQ(p->GetAnim(), pAnim);
    EXPECT_EQ(p->GetBreak(), tMLStyle::FORCEBREAK);
    EXPECT_EQ(p->GetNumSets(), 2);
    // An empty PressSound replaces the default sound name; it is not treated as a missing
    // attribute.
    EXPECT_STREQ(p->GetSound(tMLStyle::SOUND_PRESS), "");
    EXPECT_STREQ(p->GetSound(tMLStyle::SOUND_OVER), "Tick");
    EXPECT_EQ(p->GetShadowOffsetY(), -3);
    EXPECT_EQ(p->GetShadowBlur(), 50);
    EXPECT_EQ(p->GetBGPlotType(), tZQBitmap::PLOTADDMODULATEALPHA);
    EXPECT_EQ(p->GetFontSizeState(), 1);

    // A redefinition changes the style in place and says so; a missing Image gives the placeholder.
    tMLStyle* pAgain = Own(tMLStyle::ParseXML(*tAttrs{{"Id", "Full"}, {"TextHAlign", "right"}}, &redefined));
    EXPECT_EQ(pAgain, p);
    EXPECT_TRUE(redefined);
    // Text alignment right is 1 and the single-line bit is 64. The bottom bit 32 and the
    // multi-line setting of the first tag are gone, so a redefinition starts the formatting afresh
    // and does not merge into the old one.
    EXPECT_EQ(p->GetTextFormatting(), 1u + 64u);
    EXPECT_EQ(p->GetImage(tMLStyle::IMAGE_MAIN, 0)->GetZQBitmap(S::NORMAL), nullptr);
}

// Unknown names and values are reported and the rest of the tag still applies.
TEST_F(tStyleCase, StyleTagFaultsAreReported)
{
    bool redefined = false;
    tMLStyle* p = Own(tMLStyle::ParseXML(*tAttrs{{"Id", "Faults"},
                                                 {"ShortCut", "button9"},
                                                 {"ShortCutAction", "Jump"},
                                                 {"Anim", "Nowhere"},
                                                 {"TransitionFn", "NoFn"},
                                                 {"AcceptHighlight", "true"},
                                                 {"MouseOnly", "true"},
                                                 {"Sets", "0"},
                                                 {"Frames", "0"},
                                                 {"Bogus", "1"},
                                                 {"LineHeight", "9"}},
                                         &redefined));
    ASSERT_NE(p, nullptr);
    for (const char* text : {"Unknown shortcut 'button9'", "Unknown shortcut action 'Jump'", "Anim 'Nowhere' not found",
                             "TransitionFunction 'NoFn' not found", "mutually exclusive", "asks for 0 state sets",
                             "asks for 0 frames", "Unknown attribute 'Bogus' in <style>"})
        EXPECT_TRUE(m_Asserts.Saw(text)) << text;
    // A request for 0 sets is reported and still leaves one, so set 0 can be read on every style.
    EXPECT_EQ(p->GetNumSets(), 1);
    EXPECT_EQ(p->GetLineHeight(), 9);
    EXPECT_EQ(p->GetAnim(), nullptr);
    // More sets than a control can name are cut to those it can.
    tMLStyle* pMany = Own(tMLStyle::ParseXML(*tAttrs{{"Id", "Many"}, {"Sets", "4611686018427387904"}}, &redefined));
    // The number asked for is 2 to the power of 62. It has to be cut to 256 before any memory is
    // sized by it, since multiplying it by as little as 4 bytes already wraps to zero in 64 bits.
    ASSERT_NE(pMany, nullptr);
    EXPECT_EQ(pMany->GetNumSets(), 256);
    // The file name and line number in the report are those tAttrs gives to every list it builds.
    EXPECT_TRUE(m_Asserts.Saw("asks for 4611686018427387904 state sets on line 7 of t.xml: 256 are used"));
    // Null comes back for a tag without an Id, so there is nothing for Own to hold.
    EXPECT_EQ(tMLStyle::ParseXML(*tAttrs{{"Width", "3"}}, &redefined), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("<style> without an Id"));
    // A name longer than the pool's names is cut to them, with a report, and registered under what is left.
    const std::string longName(tZQAssetName::MAX_CHARS + 1, 'L');
    ASSERT_NE(Own(tMLStyle::ParseXML(*tAttrs{{"Id", longName.c_str()}}, &redefined)), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("it is cut to '" + std::string(tZQAssetName::MAX_CHARS, 'l') + "'"));
    // A name whose group path leads nowhere is never registered: the style is reported and freed, not leaked.
    EXPECT_EQ(tMLStyle::ParseXML(*tAttrs{{"Id", "//../Lost"}}, &redefined), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("can not be registered"));
    // The messages were not cleared during this test, so this covers every report above: bad input
    // in a tag must stay below the level ASSERT_LIFE.
    for (tAssertLevel level : m_Asserts.Levels())
        EXPECT_LT(level, ASSERT_LIFE);
}

// Names are turned into numbers, and a refused name returns false. "Area" is accepted here and
// "area" in a tag, so the case of the letters does not count.
TEST_F(tStyleCase, ShortCutNamesAndActions)
{
    tMLStyle* p = Own(NewStyle("Names"));
    const std::pair<const char*, long> shortCuts[] = {{"none", 0},   {"LR", 1},       {"button1", 7},
                                                      {"start", 21}, {"answer4", 38}, {"analogueup3", 54}};
    for (const auto& [name, value] : shortCuts)
    {
        EXPECT_TRUE(p->SetShortCut(name)) << name;
        EXPECT_EQ(p->GetShortCut(), value) << name;
    }
    EXPECT_FALSE(p->SetShortCut(""));
    EXPECT_FALSE(p->SetShortCut("analogueup4"));
    // The two refused names left the last accepted value, 54 from analogueup3, in place.
    EXPECT_EQ(p->GetShortCut(), 54);
    EXPECT_TRUE(p->SetShortCutAction("previous screen"));
    EXPECT_EQ(p->GetShortCutAction(), tMLStyle::SHORTCUTACTION_PREVSCREEN);
    // GetQuickNavDefault follows the action: it is false for the previous screen and true again
    // once the action is the area.
    EXPECT_FALSE(p->GetQuickNavDefault());
    EXPECT_TRUE(p->SetShortCutAction("Area"));
    EXPECT_TRUE(p->GetQuickNavDefault());
}

// A <state> tag without State applies to every state, and one without Set to every set. The calls
// build on each other, so their order matters for the font sizes at the end.
TEST_F(tStyleCase, StateTags)
{
    tMLStyle* p = Own(NewStyle("States"));
    p->SetNumSets(2);
    // A single number fills all four channels: 128 gives 0x80808080. Only OVER changes, but in
    // both sets.
    p->ParseXMLState(*tAttrs{{"State", "over"}, {"BGColour", "128"}}, false);
    for (long set : {0, 1})
    {
        EXPECT_EQ(p->GetColour(S::OVER, set), 0x80808080u);
        EXPECT_EQ(p->GetColour(S::NORMAL, set), 0xFFFFFFFFu);
    }
    // Three numbers leave the alpha at 255, so 255,0,0 becomes 0xFF0000FF; four numbers set the
    // alpha as well. Name is accepted without a report, which the check for no messages at the end
    // relies on.
    p->ParseXMLState(*tAttrs{{"BGColour", "255,0,0"}, {"FCColour", "1,2,3,4"}, {"Name", "ignored"}}, false);
    for (long s = 0; s < S::NUMSTATES; ++s)
    {
        EXPECT_EQ(p->GetColour(s, 1), 0xFF0000FFu) << s;
        EXPECT_EQ(p->GetFirstCharBGCol(s, 0), 0x01020304u) << s;
    }
    // Fonts: only a style given sets size 0 everywhere; for set 1 the missing size comes from set 0's state.
    p->ParseXMLState(*tAttrs{{"FontStyle", "2"}}, false);
    EXPECT_EQ(p->GetState(S::CLICKED, 1).m_FontSize, 0u);
    EXPECT_EQ(p->GetState(S::CLICKED, 1).m_FontStyle, 2u);
    p->ParseXMLState(*tAttrs{{"State", "clicked"}, {"Set", "0"}, {"FontSize", "4"}, {"FontStyle", "1"}}, false);
    // No State is given, so every state of set 1 gets style 3, each taking its size from the same
    // state of set 0: CLICKED gets 4, while OVER gets the 0 left by the first font tag.
    p->ParseXMLState(*tAttrs{{"Set", "1"}, {"FontStyle", "3"}}, false);
    EXPECT_EQ(p->GetState(S::CLICKED, 1).m_FontSize, 4u);
    EXPECT_EQ(p->GetState(S::OVER, 1).m_FontSize, 0u);
    EXPECT_EQ(p->GetState(S::CLICKED, 1).m_FontStyle, 3u);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// A Set beyond the style's sets is reported and writes nothing; an image without a Set goes to every set.
TEST_F(tStyleCase, StateTagsNeverWriteOutsideTheSets)
{
    tZQBitmap* pOver = Solid("Over", 4, 4, 0xFF00FF00);
    tMLStyle* p = Own(NewStyle("Bounds"));
    p->SetNumSets(2);
    // With two sets the valid numbers are 0 and 1, so 2 is the first one outside; the negative
    // number has to be caught too.
    for (const char* set : {"2", "7", "-5", "100000"})
    {
        m_Asserts.Clear();
        p->ParseXMLState(*tAttrs{{"State", "normal"}, {"Set", set}, {"BGColour", "1"}, {"ImageM", "x/y"}}, false);
        EXPECT_TRUE(m_Asserts.Saw("<state> contains a set attribute larger than number of sets")) << set;
        // The refused tag's other attributes must not be reported as unknown: the one message
        // about the set is the whole diagnosis.
        EXPECT_FALSE(m_Asserts.Saw("Unknown attribute")) << set;
    }
    for (long set : {0, 1})
        EXPECT_EQ(p->GetColour(S::NORMAL, set), 0xFFFFFFFFu);
    // The setters themselves refuse what lies outside.
    p->SetColour(0x12345678, S::NORMAL, 2);
    p->SetColour(0x12345678, 9, 0);
    p->SetColour(0x12345678, -1, 0);
    // Reading set 2 would give set 1, the last one. If the setters clamped in the same way,
    // 0x12345678 would show up here.
    EXPECT_EQ(p->GetColour(S::NORMAL, 1), 0xFFFFFFFFu);
    EXPECT_EQ(p->GetColour(S::NORMAL, 0), 0xFFFFFFFFu);

    m_Asserts.Clear();
    const std::string over = Path("Over");
    p->ParseXMLState(*tAttrs{{"State", "over"}, {"ImageM", over.c_str()}}, false);
    EXPECT_NE(p->GetImage(tMLStyle::IMAGE_MAIN, 0), nullptr);
    // Both sets hold the very same skin rather than one copy each. The bitmap is found under the
    // skin's NORMAL state, although the tag says over.
    EXPECT_EQ(p->GetImage(tMLStyle::IMAGE_MAIN, 1), p->GetImage(tMLStyle::IMAGE_MAIN, 0));
    EXPECT_EQ(p->GetImage(tMLStyle::IMAGE_MAIN, 1)->GetZQBitmap(S::NORMAL), pOver);
    // The last argument tells the parser that the tag had content, which brings the third report.
    // OverrideImage without a State is the first fault and the unknown attribute the second; one
    // fault does not hide the others.
    p->ParseXMLState(*tAttrs{{"OverrideImage", over.c_str()}, {"Extra", "1"}}, true);
    EXPECT_TRUE(m_Asserts.Saw("Invalid state for override bitmap"));
    EXPECT_TRUE(m_Asserts.Saw("Unknown attribute 'Extra' in <State>"));
    EXPECT_TRUE(m_Asserts.Saw("<state> tag should not contain anything"));
}

// Covers the product of two colours, the mix of a highlighted background with the normal one, and
// the pulse driven by the test clock.
TEST_F(tStyleCase, ColoursCrossFadesAndThePulse)
{
    EXPECT_EQ(tMLStyle::Modulate(0xFFFFFFFF, 0x80402010), 0x80402010u);
    // Each channel is multiplied and divided by 255: 128 * 128 / 255 is 64, or 0x40. Modulating
    // with white therefore changes nothing.
    EXPECT_EQ(tMLStyle::Modulate(0x80808080, 0x80808080), 0x40404040u);
    EXPECT_EQ(tMLStyle::Modulate(0x12345678, 0), 0u);

    tMLStyle* p = Own(NewStyle("Colours"));
    p->SetColour(0x000000FF, S::NORMAL, 0);
    p->SetColour(0xFF8040FF, S::OVER, 0);
    struct Case
    {
        long state;
        float t;
        uint32_t modulate;
        bool crossFade;
        uint32_t expected;
    };
    // Half way with a cross-fade, OVER mixes with NORMAL: red 255 becomes 127, green 128 becomes
    // 64, blue 64 becomes 32. Without one, the colour stays and only the alpha drops to 127. At 0
    // the state's own colour is used in full, and NORMAL is not mixed. OVERC stays white; mixed
    // with NORMAL's black it would be 0x3F3F3FFF at 0.25.
    const Case cases[] = {
        {S::OVER, 0.5f, 0xFFFFFFFF, true, 0x7F4020FF}, {S::OVER, 0.5f, 0xFFFFFFFF, false, 0xFF80407F},
        {S::OVER, 0.0f, 0xFFFFFFFF, true, 0xFF8040FF}, {S::NORMAL, 0.5f, 0xFFFFFFFF, true, 0x000000FF},
        {S::OVER, 1.0f, 0x808080FF, true, 0x804020FF}, {S::OVERC, 0.25f, 0xFFFFFFFF, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->GetBGColour(c.state, 0, c.t, c.modulate, c.crossFade), c.expected)
            << c.state << " " << c.t << " " << c.crossFade;

    // The pulse scales red, green and blue by k / 255, k from 156 to 256 (a channel held at 255), over a period of
    // 4096 / 3 ms; alpha is kept.
    struct Pulse
    {
        uint32_t time, colour, expected;
    };
    // With k = 206 a channel of 128 becomes 128 * 206 / 255 = 103, or 0x67; with k = 156 it
    // becomes 78, or 0x4E. In the last row the added time is a multiple of 4096, so three times it
    // is a whole number of turns.
    const Pulse pulses[] = {
        {0, 0x80808080, 0x67676780},    // sine 0: k = 206
        {1024, 0x80808080, 0x4E4E4E80}, // 3 t = 3072, sine -1: k = 156
        {342, 0xFFFFFF40, 0xFFFFFF40},  // 3 t = 1026, near the top: k = 255
        {0, 0xFFFFFF40, 0xCECECE40},    {1024 + 4096 * 100, 0x80808080, 0x4E4E4E80}, // the period repeats
    };
    for (const Pulse& c : pulses)
    {
        g_MenuTestTime = c.time;
        EXPECT_EQ(tMLStyle::Modulate(c.colour), c.expected) << c.time;
    }
}

// The table is indexed by size and then style. The test resizes it twice and goes on to use what
// each step left, so the steps cannot be reordered.
TEST_F(tStyleCase, FontTableSharesFontsByPath)
{
    tMLStyle::SetNumFonts(2, 2);
    ASSERT_TRUE(tMLStyle::LoadFont(0, 0, "Fonts/Main.fnt", 1.0f, 1.0f, 0.0f));
    ASSERT_TRUE(tMLStyle::LoadFont(1, 1, "fonts/MAIN.FNT", 2.0f, 3.0f, 4.0f));
    // Compares pointers, not text: paths that differ only in case share one stored string, while
    // each entry keeps its own scales and slant.
    EXPECT_EQ(tMLStyle::GetFontPath(1, 1), tMLStyle::GetFontPath(0, 0));
    EXPECT_FLOAT_EQ(tMLStyle::GetFontYScale(1, 1), 3.0f);
    EXPECT_EQ(tMLStyle::GetFontPath(0, 1), nullptr);
    EXPECT_FALSE(tMLStyle::LoadFont(2, 0, "x", 1, 1, 0));
    EXPECT_FALSE(tMLStyle::LoadFont(0, -1, "x", 1, 1, 0));
    EXPECT_TRUE(m_Asserts.Saw("Font size out of range in LoadFont"));
    EXPECT_TRUE(m_Asserts.Saw("Font style out of range in LoadFont"));
    EXPECT_EQ(tMLStyle::GetFontPath(5, 0), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Size < m_NumFontSizes"));

    // Shrinking to one entry keeps (0, 0) with its path; the shared text survives the other entry's release.
    tMLStyle::SetNumFonts(1, 1);
    ASSERT_NE(tMLStyle::GetFontPath(0, 0), nullptr);
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 0), "Fonts/Main.fnt");

    // Look-ups clamp the size and style into the table.
    tMLStyle::SetNumFonts(3, 1);
    tMLStyle::LoadFont(2, 0, "Fonts/Big.fnt", 5.0f, 6.0f, 0.5f);
    tMLStyle* p = Own(NewStyle("Fonts"));
    // Size 9 and style 4 are both outside the table of three sizes and one style; the look-up
    // brings them to size 2 and style 0, so the stored numbers may exceed the table.
    p->SetFont(9, 4, S::NORMAL, 0);
    p->SetFont(1, 0, S::OVER, 0);
    ASSERT_NE(p->GetFont(S::NORMAL, 0, 0, 0), nullptr);
    EXPECT_STREQ(p->GetFont(S::NORMAL, 0, 0, 0)->m_pPath, "Fonts/Big.fnt");
    EXPECT_EQ(p->GetFont(S::OVER, 0, 0, 0), nullptr); // an empty entry
    EXPECT_NE(p->GetFont(S::OVER, 0, 1, 0), nullptr); // the size offset reaches entry 2
    EXPECT_STREQ(p->GetFont(S::NORMAL, 0, -9, 0)->m_pPath, "Fonts/Main.fnt");

    // The text style: no font for an empty entry (unit scales); the highlighted entry's values without a start.
    p->SetFontColour(0x102030FF, S::OVER, 0);
    p->SetFontColour(0x000000FF, S::NORMAL, 0);
    const zqfontstyle* fs = p->GetZQFontStyle(S::OVER, 0, 0xFFFFFFFF, 0.0f);
    EXPECT_EQ(fs->pFont, nullptr);
    EXPECT_FLOAT_EQ(fs->m_XTextScale, 1.0f);
    EXPECT_EQ(fs->FGColour, 0x102030FFu);
    fs = p->GetZQFontStyle(S::NORMAL, 0, 0xFFFFFFFF, 0.5f); // highlighted half way
    // Half of 0x102030 over black is 0x081018. Unlike the background colour, the text of a NORMAL
    // entry does move towards the OVER colour while it is being highlighted.
    EXPECT_EQ(fs->FGColour, 0x081018FFu);
    p->SetFont(2, 0, S::OVER, 0);
    fs = p->GetZQFontStyle(S::OVER, 0, 0xFFFFFFFF, 0.5f);
    EXPECT_FLOAT_EQ(fs->m_XTextScale, 5.0f); // NORMAL's size 9 clamps to entry 2 as well
    p->SetFont(0, 0, S::NORMAL, 0);
    fs = p->GetZQFontStyle(S::OVER, 0, 0xFFFFFFFF, 0.5f);
    // NORMAL now uses entry 0 with scales 1 and 1 and slant 0, OVER entry 2 with 5, 6 and 0.5.
    // Half way between them lie 3, 3.5 and 0.25.
    EXPECT_FLOAT_EQ(fs->m_XTextScale, 3.0f);
    EXPECT_FLOAT_EQ(fs->m_YTextScale, 3.5f);
    EXPECT_FLOAT_EQ(fs->m_Italic, 0.25f);
    EXPECT_EQ(fs->Format, 0x140u);
}

// Fade moves a value by steps times the transition speed and holds it within 0 to 255. The
// completion word is -2 on the call that reaches 255, -1 on the one that reaches 0, and 0
// otherwise.
TEST_F(tStyleCase, FadeStepsAndCompletion)
{
    tMLStyle* p = Own(NewStyle("Fade"));
    p->SetTransitionDelay(128);
    long complete = 0;
    // The first argument is compared with the delay: 100 is below 128, so nothing starts; 128 is
    // enough.
    EXPECT_EQ(p->Fade(100, 1, 0, nullptr, &complete), 0); // the preceding control is not far enough yet
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(p->Fade(128, 1, 0, nullptr, &complete), 255);
    EXPECT_EQ(complete, -2);
    EXPECT_EQ(p->Fade(128, 1, 255, nullptr, &complete), 255);
    EXPECT_EQ(complete, 0); // once
    p->SetTransitionSpeed(100);
    struct Case
    {
        uint8_t value;
        long steps;
        uint8_t expected;
        long complete;
    };
    // At speed 100, 10 goes to 110, 200 would reach 300 and is held at 255, and 50 would reach -50
    // and is held at 0. A value already at 0 stays there and reports no completion.
    const Case cases[] = {{10, 1, 110, 0}, {200, 1, 255, -2}, {200, -1, 100, 0}, {50, -1, 0, -1}, {0, -3, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(p->Fade(255, c.steps, c.value, nullptr, &complete), c.expected) << int(c.value) << " " << c.steps;
        EXPECT_EQ(complete, c.complete) << int(c.value) << " " << c.steps;
    }
}

// Written by the two callbacks and read by the test. They outlive a single case, so the test
// clears them before it starts counting.
std::vector<std::string> g_Played;
int g_Stops = 0;
int g_Handle = 0;
void* Play(const char* pName, bool Loop)
{
    g_Played.push_back(std::string(pName) + (Loop ? " (loop)" : ""));
    // The address serves as the sound's handle, so that Stop can check it is given back exactly
    // what Play returned.
    return &g_Handle;
}
void Stop(void* pHandle, unsigned long FadeMS)
{
    EXPECT_EQ(pHandle, &g_Handle);
    EXPECT_EQ(FadeMS, 10u);
    ++g_Stops;
}

TEST_F(tStyleCase, MenuSounds)
{
    g_Played.clear();
    g_Stops = 0;
    tMLScreen::SetPlaySoundCallback(Play);
    tMLScreen::SetStopSoundCallback(Stop);
    tMLStyle* p = Own(NewStyle("Sounds"));
    p->SetSound(tMLStyle::SOUND_DROP, "Drop");
    p->PlayPress(false);
    // A second press while the first still waits for its release adds no sound, which is why the
    // list below holds a single press.
    p->PlayPress(false);
    p->PlayRelease(true);
    p->PlayRelease(true); // no press pending
    EXPECT_EQ(g_Played, (std::vector<std::string>{"UI_GENERIC_SELECT_1", "Drop"}));

    g_Played.clear();
    p->SetSound(tMLStyle::SOUND_DROP, nullptr);
    p->PlayPress(true);
    p->PlayRelease(true); // only a press sound would be named: nothing for the drop
    // A drag press plays the press sound and starts the looping drag sound. The release has to
    // stop that loop even though no drop sound is left to play.
    EXPECT_EQ(g_Played, (std::vector<std::string>{"UI_GENERIC_SELECT_1", "UI_GENERIC_DRAG_1 (loop)"}));
    EXPECT_EQ(g_Stops, 1);

    g_Played.clear();
    p->PlayPress(false);
    // Muting uses up the pending press, so the release that follows is silent.
    tMLStyle::MuteReleaseSound();
    p->PlayRelease(false);
    p->PlayOver();
    tMLScreen::m_sSound = false;
    p->PlayOver();
    // The switch is static and TearDown does not restore it; left off, it would silence later
    // tests.
    tMLScreen::m_sSound = true;
    EXPECT_EQ(g_Played, (std::vector<std::string>{"UI_GENERIC_SELECT_1", "UI_GENERIC_HIGHLIGHT_1"}));

    const std::string longName(80, 'a');
    p->SetSound(tMLStyle::SOUND_OVER, longName.c_str());
    // Only the first 63 of the 80 characters are kept, so longer names that share them become the
    // same sound name.
    EXPECT_EQ(std::string(p->GetSound(tMLStyle::SOUND_OVER)), std::string(63, 'a'));
}

// Transitions: the transition function shapes the boxes, then the show/hide animation runs at the value.
void Widen(tMLBaseControl*, tMLAnimTransition* pT)
{
    pT->m_Coords[2] += 100.0f;
}

TEST_F(tStyleCase, DoTransitionRunsTheFunctionThenTheAnimation)
{
    // With true the function is created if the name is not known yet. The reference returned is
    // not passed to Own and has to be dropped at the end of the test.
    tMLTransitionFn* pFn = tMLTransitionFn::Find("Widen", true);
    ASSERT_NE(pFn, nullptr);
    pFn->SetFn(Widen);
    tMLAnim* pAnim = Own(new tMLAnim("Half", false));
    tMLAnimKey* pKey = new tMLAnimKey;
    pKey->m_Time = 255;
    pKey->m_Transition.m_Coords[2] = 0.5f;
    // The key is not released by the test after this call. Its time of 255 is the transition value
    // used below, so its factor of 0.5 applies in full.
    pAnim->InsertKeyAtEnd(pKey);
    tMLStyle* p = Own(NewStyle("Transition"));
    p->SetTransitionFn(pFn);
    p->SetAnim(pAnim);
    // One reference is the test's, taken by Own, and the other the style's. Setting the animation
    // to null must drop only the second.
    EXPECT_EQ(pAnim->GetReferenceCount(), 2);
    tMLAnimTransition t;
    t.Init();
    t.m_Coords[2] = 100.0f;
    p->DoTransition(nullptr, 255, t);
    // The numbers tell the order apart: (100 + 100) * 0.5 is 100, while running the animation
    // first would give 100 * 0.5 + 100 = 150.
    EXPECT_FLOAT_EQ(t.m_Coords[2], 100.0f); // 200 wide after the function, halved by the animation
    p->SetAnim(nullptr);
    EXPECT_EQ(pAnim->GetReferenceCount(), 1);
    pFn->DecRef();
}
} // namespace

namespace
{
const char* g_ControlText = nullptr;
// Records each call of the refresh hook, so the test can see which controls were handed over and
// with which style.
std::vector<std::pair<tMLBaseControl*, tMLStyle*>> g_Refreshed;
const char* ControlText(tMLBaseControl*)
{
    return g_ControlText;
}
void Refresh(tMLBaseControl* pCtrl, tMLStyle* pStyle)
{
    g_Refreshed.emplace_back(pCtrl, pStyle);
}

// "//MenuLib/FChangeFont" moves every font with a folder to the folder the control's text names.
TEST_F(tStyleCase, ChangeFontReloadsFromTheControlsFolder)
{
    // The hooks are static and TearDown does not reset them, so each test that sets them clears
    // them again itself.
    tMLStyle::SetControlHooks(ControlText, Refresh);
    tMLStyle::SetNumFonts(1, 3);
    tMLStyle::LoadFont(0, 0, "Fonts/Latin/Main.fnt", 2.0f, 3.0f, 1.0f);
    tMLStyle::LoadFont(0, 1, "Bare.fnt", 1.0f, 1.0f, 0.0f);
    tMLStyle::LoadFont(0, 2, "Fonts\\Latin\\Small.fnt", 1.0f, 1.0f, 0.0f);
    g_ControlText = "Fonts/Greek";
    // An address with no control behind it. The pointer may be handed to the hook, which ignores
    // it, but must not be followed on the way.
    tMLBaseControl* pCtrl = reinterpret_cast<tMLBaseControl*>(uintptr_t{64});
    // Only the main action changes fonts; any other has to leave the table as it is.
    tMLStyle::ChangeFont(pCtrl, nullptr, ACTION_SECONDACTION, 0);
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 0), "Fonts/Latin/Main.fnt");
    tMLStyle::ChangeFont(pCtrl, nullptr, ACTION_MAINACTION, 0);
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 0), "Fonts/Greek/Main.fnt");
    EXPECT_FLOAT_EQ(tMLStyle::GetFontYScale(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(tMLStyle::GetFontItalic(0, 0), 1.0f);
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 1), "Bare.fnt");
    // Only the folder is replaced: the separator before the file name stays as it was, here a
    // backslash. A path without a folder is left alone, and reloading keeps the scales and slant.
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 2), "Fonts/Greek\\Small.fnt");
    // Bound under its name once the first style is made.
    tMLSelectFn* pFn = tMLSelectFn::Find("//MenuLib/FChangeFont", false);
    ASSERT_NE(pFn, nullptr);
    EXPECT_TRUE(pFn->HasFunction());
    g_ControlText = "Other";
    pFn->Call(pCtrl, nullptr, ACTION_MAINACTION, 0);
    // The call through the registered function starts from the folder set by the direct call, so
    // this also shows that a second change replaces the folder rather than adding to it.
    EXPECT_STREQ(tMLStyle::GetFontPath(0, 0), "Other/Main.fnt");
    pFn->DecRef();
    tMLStyle::SetControlHooks(nullptr, nullptr);
}

TEST_F(tStyleCase, RedefinitionRefreshesTheControlsOfAGroup)
{
    tMLBaseControl::Initialise();
    tMLStyle::SetControlHooks(ControlText, Refresh);
    g_Refreshed.clear();
    // Inner is made in the nested group and Outer in the test's own group, so the update below has
    // to descend into sub-groups to reach both.
    tZQAssetPool::CreateGroup("//MLStyleTest/Screen/Inner", true);
    tMLBaseControl* pInner = new tMLBaseControl("Inner", tMLBaseControl::CTRLTYPE_BASE, true);
    tZQAssetPool::SetGroup(m_pGroup);
    tMLBaseControl* pOuter = new tMLBaseControl("Outer", tMLBaseControl::CTRLTYPE_BASE, true);
    tMLStyle* p = Own(NewStyle("Shared"));
    // Without a group no control is refreshed.
    p->UpdateControlsUsingStyle(nullptr);
    EXPECT_TRUE(g_Refreshed.empty());
    p->UpdateControlsUsingStyle(m_pGroup);
    ASSERT_EQ(g_Refreshed.size(), 2u);
    // Searched rather than compared in sequence, so the order in which the pool is walked does not
    // matter. Neither control was given the style here: the hook receives the controls of the
    // group whatever style they use.
    for (tMLBaseControl* c : {pInner, pOuter})
        EXPECT_NE(std::find(g_Refreshed.begin(), g_Refreshed.end(), std::make_pair(c, p)), g_Refreshed.end());
    tMLStyle::SetControlHooks(nullptr, nullptr);
}
} // namespace
