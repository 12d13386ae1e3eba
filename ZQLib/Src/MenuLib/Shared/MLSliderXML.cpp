// The <Slider> layout tag. Kept apart from the slider itself: only programs that read layouts link it.
#include "MenuLib/MLSlider.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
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

bool IsTrue(const char* pText)
{
    return pText != nullptr && strcasecmp(pText, "true") == 0;
}
} // namespace

tMLBaseControl* tMLSlider::ParseXML(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = pXML->FindAttribute("Id");
    if (pId == nullptr)
    {
        ZQASSERTF(false, ("7@QJ;<Slider> tag must contain an id attribute on line %ld of %s", pXML->GetLineNumber(),
                          pXML->GetPath()));
        return pParent;
    }
    const char* pStyleName = pXML->FindAttribute("Style");
    if (pStyleName == nullptr)
    {
        ZQASSERTF(false, ("7@QJ;<Slider> tag '%s' must contain a style attribute on line %ld of %s", pId,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return pParent;
    }
    tMLStyle* pStyle = pXML->GetPlaceHolderStyle(pStyleName);
    ZQASSERTF(pStyle != nullptr, ("7@QJ;Style '%s' not found for <Slider> '%s' on line %ld of %s", pStyleName, pId,
                                  pXML->GetLineNumber(), pXML->GetPath()));
    // A control of that name of another kind is reported by the look-up and the tag is skipped: it is never
    // treated as a slider.
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Slider", pId, pStyle, CTRLTYPE_SLIDER, NewSlider);
    if (pCtrl == nullptr)
        return pParent;
    tMLSlider* pSlider = static_cast<tMLSlider*>(pCtrl);
    pXML->ParseDefaultAttributes(pSlider, pParent);
    if (const char* p = pXML->FindAttribute("NumParts"))
        pSlider->SetSliderNumParts(std::strtol(p, nullptr, 10));
    const char* pMin = pXML->FindAttribute("MinValue");
    const char* pMax = pXML->FindAttribute("MaxValue");
    pSlider->SetSliderMinMax(pMin != nullptr ? std::strtof(pMin, nullptr) : 0.0f,
                             pMax != nullptr ? std::strtof(pMax, nullptr) : 100.0f);
    if (const char* p = pXML->FindAttribute("Vertical"))
        pSlider->SetSliderIsVertical(IsTrue(p));
    if (const char* p = pXML->FindAttribute("Flipped"))
        pSlider->SetSliderIsFlipped(IsTrue(p));
    if (const char* p = pXML->FindAttribute("BackStyle"))
    {
        tMLStyle* pBack = pXML->GetPlaceHolderStyle(p);
        ZQASSERTF(pBack != nullptr, ("7@QJ;BackStyle '%s' not found for <Slider> '%s' on line %ld of %s", p, pId,
                                     pXML->GetLineNumber(), pXML->GetPath()));
        if (pBack != nullptr)
            pBack->IncRef();
        pSlider->SetSliderBackStyle(pBack);
    }
    for (long part = 0; part < pSlider->GetSliderNumParts(); ++part)
    {
        for (long v = 0; v < tSliderPart::VAR_MAX; ++v)
        {
            char name[32];
            std::snprintf(name, sizeof name, "%s%ld", SliderXMLTags[v], part);
            if (const char* p = pXML->FindAttribute(name))
                pSlider->SetSliderPartVariable(static_cast<tSliderPart::tVarName>(v), p, part);
        }
    }
    return pSlider;
}
