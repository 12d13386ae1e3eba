// The <Hooks> layout tag: a control whose drawing and minimum size come from functions the game binds by name.
#include "MenuLib/MLHooks.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
tMLBaseControl* NewHooks(const char* pName, tMLStyle* pStyle)
{
    return new tMLHooks(pName, pStyle);
}

// The named function; one not defined yet is reported and made unbound, for the game to bind later. The registry
// keeps the function: the control only points to it.
template <class Sig> Sig* FindFunction(tMLXML* pXML, const char* pName, const char* pWhat)
{
    if (Sig* pFn = Sig::Find(pName, false))
    {
        pFn->DecRef();
        return pFn;
    }
    MLREPORTF(false, ("5@QJ;%s function '%s' is not defined but called at line %ld of %s", pWhat, pName,
                      pXML->GetLineNumber(), pXML->GetPath()));
    // The creating look-up's reference stays with the asset group, as a registered asset's does.
    return Sig::Find(pName, true);
}
} // namespace

tMLBaseControl* MLLayout_ParseHooksTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Hooks", &pId, &pStyle))
        return pParent;
    tMLBaseControl* pExisting = tMLBaseControl::Find(pId, false);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Hooks", pId, pStyle, tMLBaseControl::CTRLTYPE_HOOKS, NewHooks);
    if (pCtrl == nullptr)
        return pParent;
    tMLHooks* pHooks = static_cast<tMLHooks*>(pCtrl);
    if (pExisting != nullptr)
        pHooks->Init(pStyle, false);
    pXML->ParseDefaultAttributes(pHooks, pParent);
    if (const char* p = pXML->FindAttribute("RenderFn"))
        pHooks->SetRenderFn(FindFunction<tMLRenderFn>(pXML, p, "render"));
    if (const char* p = pXML->FindAttribute("MinWidthFn"))
        pHooks->SetMinWidthFn(FindFunction<tMLMinSizeFn>(pXML, p, "MinWidth"));
    if (const char* p = pXML->FindAttribute("MinHeightFn"))
        pHooks->SetMinHeightFn(FindFunction<tMLMinSizeFn>(pXML, p, "MinHeight"));
    return pHooks;
}
