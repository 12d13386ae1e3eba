// A display-only slider: a bar of consecutive parts, each filling from the previous part's value to its own
// between a minimum and a maximum, horizontally or vertically, from either end. Each part's value, colour, skin
// and texture repeat is given in the layout or bound to a data-store variable; a back style can draw behind.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>

class tMLRectRender;
class tMLXML;

class tMLSlider : public tMLBaseControl
{
  public:
    struct tSliderPart
    {
        enum tVarName : int32_t
        {
            VAR_VALUE = 0,
            VAR_COLOUR = 1,
            VAR_BITMAP = 2,
            VAR_XREPEAT = 3,
            VAR_MAX = 4,
        };
        tMLDS* m_pDS[VAR_MAX];
        tZQVars::tVar* m_pVariable[VAR_MAX];
        float m_Value;
        uint32_t m_RGBA;
        tMLRectRender* m_pBitmap;
        float m_Repeat;
        bool m_bOwnsBitmap;
    };
    enum : uint32_t
    {
        SLIDER_VERTICAL = 0x1,
        SLIDER_FLIPPED = 0x2,
    };
    // The layout attribute prefixes of the four part values, in tVarName order.
    static const char* const SliderXMLTags[tSliderPart::VAR_MAX];

    // One stretch of the bar a part covers, along the bar's axis.
    struct tSpan
    {
        long m_Part;
        float m_Start;
        float m_End;
    };

    tMLSlider(const char* pName, tMLStyle* pStyle);
    ~tMLSlider() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bInit);

    // False, nothing changed, when the memory cannot be had. New parts spread over the current range.
    bool SetSliderNumParts(long Count);
    long GetSliderNumParts() const { return m_NumParts; }
    const tSliderPart* GetSliderPart(long Part) const;
    uint32_t GetSliderColour(long Part) const;
    bool GetSliderIsVertical() const { return (m_SliderFlags & SLIDER_VERTICAL) != 0; }
    bool GetSliderIsFlipped() const { return (m_SliderFlags & SLIDER_FLIPPED) != 0; }
    void SetSliderIsVertical(bool b);
    void SetSliderIsFlipped(bool b);
    void SetSliderMinMax(float Min, float Max);
    float GetSliderMin() const { return m_MinValue; }
    float GetSliderMax() const { return m_MaxValue; }
    // Takes over the caller's reference.
    void SetSliderBackStyle(tMLStyle* pStyle);
    tMLStyle* GetSliderBackStyle() const { return m_pBackStyle; }
    // Binds a part value to a data-store variable, or sets it from the literal text.
    void SetSliderPartVariable(tSliderPart::tVarName Var, const char* pText, long Part);
    // The skin registered under the name, else one made for the part.
    tMLRectRender* MakeOrFind(tSliderPart* pPart, const char* pName);

    // The stretches the parts cover on a bar from A to B along its axis, in drawing order; parts that do not
    // reach beyond the previous end cover nothing. Returns how many were written (at most MaxSpans).
    long GetPartSpans(float A, float B, tSpan* pSpans, long MaxSpans) const;

    void SetTextFromData(bool bForce) override;
    // Draws the back style and the parts in place of the style's background.
    void Draw_Background(const tMLAnimTransition& rTransition, tMLState State, float Fraction) override;
    void ReleaseResources() override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

    // A snapshot of the parts and settings; the caller releases it (tZODov::Release).
    void* GetSliderUndoData(long& Size) const;
    bool SliderUndo(const void* pData);

    // The <Slider> tag (attributes in the reader's table): the slider built, or pParent when none was.
    static tMLBaseControl* ParseXML(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);

  private:
    void ReleasePartSkin(tSliderPart& Part);
    void ClearParts();

    tSliderPart* m_pParts;
    int32_t m_NumParts;
    tMLStyle* m_pBackStyle;
    uint32_t m_SliderFlags;
    float m_MinValue;
    float m_MaxValue;
};
