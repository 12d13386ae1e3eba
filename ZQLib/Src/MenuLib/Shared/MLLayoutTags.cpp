/*
 * Keeps a fixed table from control tag names to the functions that parse them, searched in order
 * with case ignored. ParseTagForControls looks a tag up here once it is none of the tags it
 * handles itself. The first look-up fills in the built-in tags, so no start-up call is needed. A
 * reset empties the table and makes the next look-up fill it again. ReadIdAndStyle stands apart
 * from the table: it fetches the two attributes that a control tag needs.
 */
#include "MenuLib/MLLayoutTags.h"

#include "MenuLib/MLControl3.h"
#include "MenuLib/MLSlider.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr long MAXCONTROLTAGS = 32;

struct tEntry
{
    char m_Name[tMLXML::NAMESIZE];
    tMLControlTagFn m_Fn;
};

tEntry s_Tags[MAXCONTROLTAGS];
long s_NumTags = 0;
bool s_BuiltInsRegistered = false;

tEntry* FindEntry(const char* pTag)
{
    for (long i = 0; i < s_NumTags; ++i)
        if (strcasecmp(s_Tags[i].m_Name, pTag) == 0)
            return &s_Tags[i];
    return nullptr;
}
} // namespace

bool MLLayout_RegisterControlTag(const char* pTag, tMLControlTagFn Fn)
{
    if (pTag == nullptr || Fn == nullptr || *pTag == '\0' || std::strlen(pTag) >= tMLXML::NAMESIZE)
    {
        MLREPORTF(false, ("6@QJ;Control tag '%s' can not be registered", pTag ? pTag : "(null)"));
        return false;
    }
    // A name already in the table keeps its entry and only gets the new function, so registering
    // it again works even when the table is full.
    tEntry* pEntry = FindEntry(pTag);
    if (pEntry == nullptr)
    {
        if (s_NumTags >= MAXCONTROLTAGS)
        {
            MLREPORTF(false, ("6@QJ;Too many control tags; '%s' is not registered", pTag));
            return false;
        }
        pEntry = &s_Tags[s_NumTags++];
        // Fits because the length was checked against NAMESIZE on entry.
        std::strcpy(pEntry->m_Name, pTag);
    }
    pEntry->m_Fn = Fn;
    return true;
}

tMLControlTagFn MLLayout_FindControlTag(const char* pTag)
{
    // The built-ins come in at the first look-up and not before. One of them therefore replaces a
    // function registered earlier under the same name, while a registration made afterwards
    // replaces the built-in.
    if (!s_BuiltInsRegistered)
        MLLayout_RegisterBuiltInTags();
    if (pTag == nullptr)
        return nullptr;
    const tEntry* pEntry = FindEntry(pTag);
    return pEntry ? pEntry->m_Fn : nullptr;
}

void MLLayout_RegisterBuiltInTags()
{
    s_BuiltInsRegistered = true;
    MLLayout_RegisterControlTag("basectrl", &tMLXML::ParseBaseCtrlTag);
    MLLayout_RegisterControlTag("copyctrl", &tMLXML::ParseCopyCtrlTag);
    MLLayout_RegisterControlTag("slider", &tMLSlider::ParseXML);
    MLLayout_RegisterControlTag("table", &MLLayout_ParseTableTag);
    MLLayout_RegisterControlTag("tr", &MLLayout_ParseTRTag);
    MLLayout_RegisterControlTag("td", &MLLayout_ParseTDTag);
    MLLayout_RegisterControlTag("menu", &MLLayout_ParseMenuTag);
    MLLayout_RegisterControlTag("menuitem", &MLLayout_ParseMenuItemTag);
    MLLayout_RegisterControlTag("seperator", &MLLayout_ParseSeperatorTag);
    MLLayout_RegisterControlTag("tabcontainer", &MLLayout_ParseTabContainerTag);
    MLLayout_RegisterControlTag("tab", &MLLayout_ParseTabTag);
    MLLayout_RegisterControlTag("hooks", &MLLayout_ParseHooksTag);
    MLLayout_RegisterControlTag("video", &MLLayout_ParseVideoTag);
    MLLayout_RegisterControlTag("control3", &tMLControl3::ParseXML);
}

void MLLayout_ResetControlTags()
{
    // The entries stay in the array but can no longer be found, as searches stop at s_NumTags.
    // Tags other than the built-ins have to be registered again.
    s_NumTags = 0;
    s_BuiltInsRegistered = false;
}

bool tMLXML::ReadIdAndStyle(const char* pTag, const char** ppId, tMLStyle** ppStyle)
{
    const char* pId = FindAttribute("Id");
    if (pId == nullptr)
    {
        MLREPORTF(false,
                  ("7@QJ;<%s> tag must contain an id attribute on line %ld of %s", pTag, GetLineNumber(), GetPath()));
        return false;
    }
    const char* pStyleName = FindAttribute("Style");
    if (pStyleName == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<%s> tag '%s' must contain a style attribute on line %ld of %s", pTag, pId,
                          GetLineNumber(), GetPath()));
        return false;
    }
    // A style not defined yet is made here with a placeholder, so null means that none could be
    // made. The caller gets no reference to release. Both outputs are written only on success.
    tMLStyle* pStyle = GetPlaceHolderStyle(pStyleName);
    if (pStyle == nullptr)
    {
        MLREPORTF(false, ("7@QJ;Style '%s' not found for <%s> '%s' on line %ld of %s", pStyleName, pTag, pId,
                          GetLineNumber(), GetPath()));
        return false;
    }
    *ppId = pId;
    *ppStyle = pStyle;
    return true;
}
