// The <Slider> layout tag. Kept apart from the slider itself: only programs that read layouts link it.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLSlider.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

    namespace
{
    tMLBaseControl* NewSlider(const char* pName, tMLStyle* pStyle)
    {
        return new tMLSlider(pName, pStyle);
    }
} // namespace

tMLBaseControl* tMLSlider::ParseXML(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    // When the id and style can't be read, nothing is created and the caller gets its parent
    // control back, as it does when the look-up below fails.
    if (!pXML->ReadIdAndStyle("Slider", &pId, &pStyle))
        return pParent;
    // A control of that name of another kind is reported by the look-up and the tag is skipped: it is never
    // treated as a slider.
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Slider", pId, pStyle, CTRLTYPE_SLIDER, NewSlider);
    if (pCtrl == nullptr)
        return pParent;
    tMLSlider* pSlider = static_cast<tMLSlider*>(pCtrl);
    pXML->ParseDefaultAttributes(pSlider, pParent);
    // Applied before the part loop at the end, which takes its bound from the slider. Without the
    // attribute the slider's present count stands.
    if (const char* p = pXML->FindAttribute("NumParts"))
        pSlider->SetSliderNumParts(std::strtol(p, nullptr, 10));
    const char* pMin = pXML->FindAttribute("MinValue");
    const char* pMax = pXML->FindAttribute("MaxValue");
    // Called even when both attributes are absent, so a slider that existed already is set to 0 to
    // 100. MinValue="10" alone gives 10 to 100.
    pSlider->SetSliderMinMax(pMin != nullptr ? std::strtof(pMin, nullptr) : 0.0f,
                             pMax != nullptr ? std::strtof(pMax, nullptr) : 100.0f);
    if (const char* p = pXML->FindAttribute("Vertical"))
        pSlider->SetSliderIsVertical(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("Flipped"))
        pSlider->SetSliderIsFlipped(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("BackStyle"))
    {
        tMLStyle* pBack = pXML->GetPlaceHolderStyle(p);
        MLREPORTF(pBack != nullptr, ("7@QJ;BackStyle '%s' not found for <Slider> '%s' on line %ld of %s", p, pId,
                                     pXML->GetLineNumber(), pXML->GetPath()));
        // The reference is added before the slider takes the style. A name that isn't found is
        // reported, then sets a null back style.
        if (pBack != nullptr)
            pBack->IncRef();
        pSlider->SetSliderBackStyle(pBack);
    }
    for (long part = 0; part < pSlider->GetSliderNumParts(); ++part)
    {
        for (long v = 0; v < tSliderPart::VAR_MAX; ++v)
        {
            char name[32];
            // The attribute name is the tag text followed by the part index, so a slider with 3
            // parts looks for the suffixes 0, 1 and 2. An absent attribute leaves that variable
            // alone.
            std::snprintf(name, sizeof name, "%s%ld", SliderXMLTags[v], part);
            if (const char* p = pXML->FindAttribute(name))
                pSlider->SetSliderPartVariable(static_cast<tSliderPart::tVarName>(v), p, part);
        }
    }
    return pSlider;
}
