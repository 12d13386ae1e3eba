// The <control3> and <trigger> layout tags. Layout files come from outside: numbers that do not read leave the
// setting as it was, and unknown names are reported.
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
tMLBaseControl* NewControl3(const char* pName, tMLStyle* pStyle)
{
    return new tMLControl3(pName, pStyle);
}

bool IsTrue(const char* p)
{
    // Anything but "true" in any letter case counts as false, including "1" and "yes".
    return p != nullptr && strcasecmp(p, "true") == 0;
}
} // namespace

// Returns the control on success and pParent when the tag could not be turned into one, so the
// caller gets back a control to go on with in either case.
tMLBaseControl* tMLControl3::ParseXML(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Control3", &pId, &pStyle))
        return pParent;
    // Asked before FindOrCreateControl, because afterwards a reused control cannot be told from a
    // new one. The reference is dropped at once, as the pointer is only tested for null from here
    // on.
    tMLBaseControl* pExisting = tMLBaseControl::Find(pId, false);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Control3", pId, pStyle, CTRLTYPE_CONTROL3, NewControl3);
    if (pCtrl == nullptr)
        return pParent;
    auto* c = static_cast<tMLControl3*>(pCtrl);
    // The qualified name calls the base class's Init alone, so a reused control gets the new style
    // without any override running. A new control received its style in the constructor.
    if (pExisting != nullptr)
        c->tMLBaseControl::Init(pStyle);
    pXML->ParseDefaultAttributes(c, pParent);

    if (const char* p = pXML->FindAttribute("RenderFn"))
    {
        // The first look-up does not create, which is how an undefined name is noticed and
        // reported; the second one creates the entry so that the control still has something to
        // hold.
        tMLRenderFn* pFn = tMLRenderFn::Find(p, false);
        if (pFn != nullptr)
            pFn->DecRef();
        else
        {
            MLREPORTF(false, ("5@QJ;render function '%s' is not defined but called at line %ld of %s", p,
                              pXML->GetLineNumber(), pXML->GetPath()));
            // The creating look-up's reference stays with the asset group, for the game to bind later.
            pFn = tMLRenderFn::Find(p, true);
        }
        c->SetRenderFn(pFn);
    }
    // The attribute's presence alone switches the lights on; its value is not read.
    if (pXML->FindAttribute("IncludeLights") != nullptr)
        c->SetIncludeLights(true);
    // The index serves as both table position and tVarName, so Control3XMLTags must keep the order
    // of that enum and have VAR_MAX entries.
    for (long v = 0; v < VAR_MAX; ++v)
        if (const char* p = pXML->FindAttribute(Control3XMLTags[v]))
            c->SetControl3Variable(static_cast<tVarName>(v), p);
    if (const char* p = pXML->FindAttribute("Z"))
        if (tZQWorldNode_List* pNode = c->GetWorldNode())
            pNode->GetLocator().SetPosition(static_cast<float>(c->GetRelativeX()),
                                            static_cast<float>(c->GetRelativeY()), static_cast<float>(std::atof(p)));
    if (const char* p = pXML->FindAttribute("Rotate"))
    {
        int x, y, z;
        // All three numbers must read or nothing changes. "0,90" gives two matches and "10.5,0,0"
        // gives one, since %d stops at the point; both are ignored.
        if (std::sscanf(p, "%d,%d,%d", &x, &y, &z) == 3)
            if (tZQWorldNode_List* pNode = c->GetWorldNode())
                pNode->GetLocator().SetEulerAngles(x, y, z);
    }
    if (const char* p = pXML->FindAttribute("Scale"))
    {
        float x, y, z;
        if (std::sscanf(p, "%f,%f,%f", &x, &y, &z) == 3)
            c->SetInternalSize(x, y, z);
    }
    if (const char* p = pXML->FindAttribute("Depth"))
        c->SetInitialDepth(static_cast<float>(std::atof(p)));
    if (const char* p = pXML->FindAttribute("ScreenSpace"))
        c->SetScreenSpace(IsTrue(p));
    if (const char* p = pXML->FindAttribute("ResizeToFullScreen"))
        c->SetResizeToFullScreen(IsTrue(p));
    if (const char* p = pXML->FindAttribute("SeperateWorldPlot"))
        c->SetDoSeperateWorldPlot(IsTrue(p));
    // Any other value leaves the node choice as it was.
    if (const char* p = pXML->FindAttribute("Node"))
    {
        if (strcasecmp(p, "Anim") == 0)
            c->SetControl3Node(NODE_ANIM);
        else if (strcasecmp(p, "World") == 0)
            c->SetControl3Node(NODE_WORLD);
    }
    c->ReleaseAnims();
    return c;
}

void tMLControl3::ParseTriggerTag(tMLXML* pXML, char*, tMLControl3* pOwner)
{
    // The id only has to be present; its value is not used here.
    if (pXML->FindAttribute("Id") == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<Trigger> tag must contain an id attribute on line %ld of %s", pXML->GetLineNumber(),
                          pXML->GetPath()));
        return;
    }
    tTrigger* t = pOwner->AddTrigger(pXML->FindAttribute("Anim"), 0);
    if (t == nullptr)
        return;
    if (const char* p = pXML->FindAttribute("Models"))
        t->SetAnimateModels(IsTrue(p));
    if (const char* p = pXML->FindAttribute("Var"))
    {
        const char* q = p;
        // ParseLogic gets the address of q so that it can move it past a leading logic mark. It
        // must run before SetVariable, which takes what is left as the variable's name.
        t->SetLogic(tMenuLib::ParseLogic(&q));
        if (!t->SetVariable(q))
            MLREPORTF(false, ("5@QJ;Trigger variable '%s' not found on line %ld of %s", q, pXML->GetLineNumber(),
                              pXML->GetPath()));
    }
    if (const char* p = pXML->FindAttribute("States"))
        t->SetStates(p);
    if (const char* p = pXML->FindAttribute("SelectParam"))
    {
        long v = 0;
        // "0x1F" is read as hexadecimal and gives 31, while "31" is read as decimal. Testing p[0]
        // first keeps an empty value from being read past its end.
        const bool hex = p[0] != '\0' && p[1] == 'x';
        if (std::sscanf(p, hex ? "%lx" : "%ld", &v) == 1)
            t->SetSelectFnParam(v);
    }
    if (const char* p = pXML->FindAttribute("BlendDuration"))
    {
        const int ms = std::atoi(p);
        // atoi gives 0 for text that is not a number, so such a value counts as a duration of zero
        // and is not reported.
        if (ms >= 0)
            t->SetBlendDuration(ms);
        else
            MLREPORTF(false, ("5@QJ;Negative BlendDuration '%s' ignored on line %ld of %s", p, pXML->GetLineNumber(),
                              pXML->GetPath()));
    }
    if (const char* p = pXML->FindAttribute("BlendType"))
        t->SetBlendType(static_cast<tMLAnimControlBase::tBlendFlags>(std::atoi(p)));
    // Set before the attribute is read, so a missing or rejected StartFrame leaves the trigger at
    // frame 0.
    t->SetStartFrame(0.0f);
    if (const char* p = pXML->FindAttribute("StartFrame"))
    {
        const float f = static_cast<float>(std::atof(p));
        // atof accepts "inf" and "nan", so the value is tested for being finite as well as for its
        // sign.
        if (std::isfinite(f) && f >= 0.0f)
            t->SetStartFrame(f);
        else
            MLREPORTF(false, ("5@QJ;StartFrame '%s' ignored on line %ld of %s", p, pXML->GetLineNumber(),
                              pXML->GetPath()));
    }
}
