// The layout's control tree: the control-level tags, repeat, the base library's control tags, and the look-ups
// that let a control name a style or animation defined further on.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// A style or animation made ahead of its definition. The asset is only compared, never reached through: it may be
// gone by the time the placeholder is reported.
struct tPlaceHolder
{
    const void* m_pAsset;
    char m_Error[256];
    tPlaceHolder* m_pNext;
};
tPlaceHolder* s_pPlaceHolders = nullptr;

void AddPlaceHolder(const void* pAsset, const char* pError)
{
    for (tPlaceHolder* p = s_pPlaceHolders; p; p = p->m_pNext)
        if (p->m_pAsset == pAsset)
            return;
    tPlaceHolder* p = new tPlaceHolder;
    p->m_pAsset = pAsset;
    std::snprintf(p->m_Error, sizeof p->m_Error, "%s", pError);
    p->m_pNext = s_pPlaceHolders;
    s_pPlaceHolders = p;
}
} // namespace

bool tMLXML::ReleasePlaceHolder(const void* pAsset)
{
    for (tPlaceHolder** pp = &s_pPlaceHolders; *pp; pp = &(*pp)->m_pNext)
        if ((*pp)->m_pAsset == pAsset)
        {
            tPlaceHolder* p = *pp;
            *pp = p->m_pNext;
            delete p;
            return true;
        }
    return false;
}

long tMLXML::ReportPlaceHolders()
{
    long count = 0;
    while (s_pPlaceHolders)
    {
        tPlaceHolder* p = s_pPlaceHolders;
        s_pPlaceHolders = p->m_pNext;
        ZQASSERTF(false, ("7@QJ;%s", p->m_Error));
        delete p;
        ++count;
    }
    return count;
}

tMLStyle* tMLXML::GetPlaceHolderStyle(const char* pName)
{
    if (pName == nullptr || *pName == '\0')
        return nullptr;
    if (tMLStyle* pStyle = tMLStyle::Find(pName, false))
    {
        pStyle->Release();
        return pStyle;
    }
    tMLStyle* pStyle = tMLStyle::Find(pName, true);
    if (pStyle == nullptr)
        return nullptr;
    char error[256];
    std::snprintf(error, sizeof error, "Style %s not found on line %ld of %s", pName, GetLineNumber(), GetPath());
    AddPlaceHolder(pStyle, error);
    pStyle->Release();
    return pStyle;
}

tMLAnim* tMLXML::FindAnim(const char* pName)
{
    if (pName == nullptr || *pName == '\0')
        return nullptr;
    if (tMLAnim* pAnim = tMLAnim::Find(pName, false))
    {
        pAnim->Release();
        return pAnim;
    }
    tMLAnim* pAnim = tMLAnim::Find(pName, true);
    if (pAnim == nullptr)
        return nullptr;
    char error[256];
    std::snprintf(error, sizeof error, "Anim %s not found on line %ld of %s", pName, GetLineNumber(), GetPath());
    AddPlaceHolder(pAnim, error);
    pAnim->Release();
    return pAnim;
}

tMLBaseControl* tMLXML::FindOrCreateControl(const char* pTag, const char* pName, tMLStyle* pStyle,
                                            tMLBaseControl::tCtrlType Type,
                                            tMLBaseControl* (*pCreate)(const char* pName, tMLStyle* pStyle))
{
    if (tMLBaseControl* pCtrl = tMLBaseControl::Find(pName, false))
    {
        pCtrl->Release();
        if (pCtrl->GetCtrlType() != Type)
        {
            ZQASSERTF(false, ("6@QJ;Control '%s' already exists but is of the wrong type at line %ld of %s (<%s>)",
                              pName, GetLineNumber(), GetPath(), pTag));
            return nullptr;
        }
        pCtrl->Init(pStyle);
        return pCtrl;
    }
    return pCreate(pName, pStyle);
}

bool tMLXML::ParseTagForControls(char* /*pTag*/, char* /*pContents*/, tMLBaseControl* /*pParent*/)
{
    return false;
}

tMLBaseControl* tMLXML::ParseBaseCtrlTag(tMLXML* /*pXML*/, char* /*pContents*/, tMLBaseControl* pParent)
{
    return pParent;
}

tMLBaseControl* tMLXML::ParseCopyCtrlTag(tMLXML* /*pXML*/, char* /*pContents*/, tMLBaseControl* pParent)
{
    return pParent;
}
