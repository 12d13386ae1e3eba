// The <Menu>, <MenuItem>, <Seperator>, <TabContainer> and <Tab> layout tags.
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
// The menu or tab strip being built: its constructor takes its item styles, which the look-up's creator can't pass.
tMLStyle** s_ppNewStyles = nullptr;
// The menu that NewMenuItem and NewSeperator add to. ParseMenuEntry sets it just before its
// look-up and clears it just after, because a creator function receives a name and a style but no
// parent.
tMLMenu* s_pParentMenu = nullptr;
// Tells which way FindOrCreateControl went. It is cleared before the call and set by NewMenu or
// NewTabContainer, so if it is still false afterwards, no constructor has taken the style
// references.
bool s_Created = false;

tMLBaseControl* NewMenu(const char* pName, tMLStyle* pStyle)
{
    s_Created = true;
    return new tMLMenu(pName, pStyle, s_ppNewStyles);
}
tMLBaseControl* NewTabContainer(const char* pName, tMLStyle* pStyle)
{
    s_Created = true;
    return new tMLTabContainer(pName, pStyle, s_ppNewStyles);
}
// No flag is set here: MLLayout_ParseTabTag finds out before its look-up whether the tab exists.
tMLBaseControl* NewTab(const char* pName, tMLStyle* pStyle)
{
    return new tMLTab(pName, pStyle);
}
// The style is ignored because the menu makes the item from the name alone. s_pParentMenu must be
// set when this runs.
tMLBaseControl* NewMenuItem(const char* pName, tMLStyle*)
{
    return s_pParentMenu->AddItem(pName);
}
tMLBaseControl* NewSeperator(const char* pName, tMLStyle*)
{
    return s_pParentMenu->AddSeperator(pName);
}

// Gives back the references in a style array that no control took over. An entry is null where its
// style was not found.
void DropStyles(tMLStyle** ppStyles, long Count)
{
    for (long i = 0; i < Count; ++i)
        if (ppStyles[i] != nullptr)
            ppStyles[i]->DecRef();
}

// The nearest menu among pParent and its ancestors.
tMLMenu* FindParentMenu(tMLBaseControl* pParent)
{
    // The search starts at pParent itself, so an entry directly inside a menu ends it at the first
    // step, and one nested deeper climbs until it meets a menu.
    for (tMLBaseControl* p = pParent; p != nullptr; p = p->GetParent())
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENU)
            return static_cast<tMLMenu*>(p);
    return nullptr;
}

// A menu item or separator, made by the nearest menu.
tMLBaseControl* ParseMenuEntry(tMLXML* pXML, tMLBaseControl* pParent, const char* pTag, tMLBaseControl::tCtrlType Type,
                               tMLBaseControl* (*pCreate)(const char*, tMLStyle*), tMLMenu::tStyleIndex StyleIndex)
{
    const char* pId = pXML->FindAttribute("Id");
    if (pId == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<%s> tag must contain an id attribute on line %ld of %s", pTag, pXML->GetLineNumber(),
                          pXML->GetPath()));
        return nullptr;
    }
    // The menu is needed before the look-up, for it supplies both the entry's style and the object
    // that creates the entry.
    tMLMenu* pMenu = FindParentMenu(pParent);
    if (pMenu == nullptr)
    {
        MLREPORTF(false, ("7@QJ;Trying to add a <%s> to without a menu parent at line %ld of %s", pTag,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return nullptr;
    }
    s_pParentMenu = pMenu;
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl(pTag, pId, pMenu->GetItemStyle(StyleIndex), Type, pCreate);
    s_pParentMenu = nullptr;
    if (pCtrl != nullptr)
        pXML->ParseDefaultAttributes(pCtrl, pParent);
    return pCtrl;
}
} // namespace

// Reads the styles, then either creates the menu with them or gives them to the menu already
// there. Failures return pParent, so the caller still has a control to go on with.
tMLBaseControl* MLLayout_ParseMenuTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Menu", &pId, &pStyle))
        return pParent;
    const char* pItem = pXML->FindAttribute("StyleItem");
    const char* pItemSub = pXML->FindAttribute("StyleItemSub");
    const char* pSeperator = pXML->FindAttribute("StyleSeperator");
    if (pItem == nullptr || pItemSub == nullptr || pSeperator == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<Menu> tag must contain StyleItem, StyleItemSub and StyleSeperator attributes on line "
                          "%ld of %s",
                          pXML->GetLineNumber(), pXML->GetPath()));
        return pParent;
    }
    const char* pItemAlt = pXML->FindAttribute("StyleItemAlt");
    const char* pItemAltSub = pXML->FindAttribute("StyleItemAltSub");
    const char* names[tMLMenu::NUM_STYLES] = {};
    names[tMLMenu::STYLE_ITEM] = pItem;
    names[tMLMenu::STYLE_ITEMSUB] = pItemSub;
    // A missing alternative falls back to its plain counterpart. With StyleItem "A", StyleItemSub
    // "B" and no alternatives, the first four names are A, B, A and B.
    names[tMLMenu::STYLE_ITEMALT] = pItemAlt != nullptr ? pItemAlt : pItem;
    names[tMLMenu::STYLE_ITEMALTSUB] = pItemAltSub != nullptr ? pItemAltSub : pItemSub;
    names[tMLMenu::STYLE_SEPERATOR] = pSeperator;
    tMLStyle* styles[tMLMenu::NUM_STYLES] = {};
    for (long i = 0; i < tMLMenu::NUM_STYLES; ++i)
    {
        // A missing style is reported but does not stop the tag: its entry stays null and the loop
        // goes on, so one pass reports each missing name.
        styles[i] = pXML->GetPlaceHolderStyle(names[i]);
        if (styles[i] == nullptr)
            MLREPORTF(false, ("7@QJ;Style '%s' not found for <Menu> '%s' on line %ld of %s", names[i], pId,
                              pXML->GetLineNumber(), pXML->GetPath()));
        else
            styles[i]->IncRef(); // the menu takes these over
    }
    // This points at a local array, so it must be cleared again before the function returns.
    // NewMenu reads it during the look-up.
    s_ppNewStyles = styles;
    s_Created = false;
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Menu", pId, pStyle, tMLBaseControl::CTRLTYPE_MENU, NewMenu);
    s_ppNewStyles = nullptr;
    if (pCtrl == nullptr)
    {
        // With no control and no constructor run, the references taken above still belong to this
        // function. Once NewMenu has run they are the menu's, and dropping them here would release
        // them twice.
        if (!s_Created)
            DropStyles(styles, tMLMenu::NUM_STYLES);
        return pParent;
    }
    tMLMenu* pMenu = static_cast<tMLMenu*>(pCtrl);
    // A menu that was already there did not get the styles through its constructor, so Init hands
    // them over, references included.
    if (!s_Created)
        pMenu->Init(pStyle, styles, false);
    pXML->ParseDefaultAttributes(pMenu, pParent);
    return pMenu;
}

tMLBaseControl* MLLayout_ParseMenuItemTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    tMLBaseControl* pCtrl =
        ParseMenuEntry(pXML, pParent, "MenuItem", tMLBaseControl::CTRLTYPE_MENUITEM, NewMenuItem, tMLMenu::STYLE_ITEM);
    if (pCtrl == nullptr)
        return pParent;
    tMLMenuItem* pItem = static_cast<tMLMenuItem*>(pCtrl);
    // Without the attribute, the sub-menu of an item that already exists is left as it was.
    if (const char* pSub = pXML->FindAttribute("SubMenu"))
    {
        // The sub-menu may be defined later in the layout: its name is taken now, empty until then.
        tMLBaseControl* pSubMenu = tMLBaseControl::Find(pSub, true);
        if (pSubMenu == pItem)
        {
            // An item holding itself would never be freed, and opening it would open it again without end.
            MLREPORTF(false, ("7@QJ;<MenuItem> '%s' can not be its own SubMenu on line %ld of %s", pItem->GetName(),
                              pXML->GetLineNumber(), pXML->GetPath()));
            pSubMenu->Release();
            pSubMenu = nullptr;
        }
        else if (pSubMenu == nullptr)
            MLREPORTF(false, ("7@QJ;SubMenu '%s' of <MenuItem> '%s' can not be made on line %ld of %s", pSub,
                              pItem->GetName(), pXML->GetLineNumber(), pXML->GetPath()));
        // Reached with null too, after either report above, so a bad name leaves the item with no
        // sub-menu instead of its earlier one.
        pItem->SetSubMenu(pSubMenu);
    }
    return pItem;
}

tMLBaseControl* MLLayout_ParseSeperatorTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    // A separator has no control type of its own here: it is looked up as CTRLTYPE_BASE, whereas
    // an item has CTRLTYPE_MENUITEM.
    tMLBaseControl* pCtrl = ParseMenuEntry(pXML, pParent, "Seperator", tMLBaseControl::CTRLTYPE_BASE, NewSeperator,
                                           tMLMenu::STYLE_SEPERATOR);
    return pCtrl != nullptr ? pCtrl : pParent;
}

// Works like MLLayout_ParseMenuTag, except that the three tab styles are all required by name,
// with no fallback between them, and that the style look-up itself supplies the references.
tMLBaseControl* MLLayout_ParseTabContainerTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("TabContainer", &pId, &pStyle))
        return pParent;
    const char* names[tMLTabContainer::NUM_STYLES] = {
        pXML->FindAttribute("StyleFirst"), pXML->FindAttribute("StyleNormal"), pXML->FindAttribute("StyleLast")};
    if (names[0] == nullptr || names[1] == nullptr || names[2] == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<BaseControl> tag '%s' must contain StyleFirst, StyleNormal and StyleLast attributes "
                          "on line %ld of %s",
                          pId, pXML->GetLineNumber(), pXML->GetPath()));
        return pParent;
    }
    // The tab styles must be defined before the strip: no placeholder stands in for them.
    tMLStyle* styles[tMLTabContainer::NUM_STYLES] = {};
    for (long i = 0; i < tMLTabContainer::NUM_STYLES; ++i)
    {
        styles[i] = tMLStyle::Find(names[i], false); // with a reference, which the strip takes over
        if (styles[i] == nullptr)
            MLREPORTF(false, ("7@QJ;Style '%s' not found for <tabcontainer> '%s' on line %ld of %s", names[i], pId,
                              pXML->GetLineNumber(), pXML->GetPath()));
    }
    s_ppNewStyles = styles;
    s_Created = false;
    tMLBaseControl* pCtrl =
        pXML->FindOrCreateControl("TabContainer", pId, pStyle, tMLBaseControl::CTRLTYPE_TABCONTAINER, NewTabContainer);
    s_ppNewStyles = nullptr;
    if (pCtrl == nullptr)
    {
        // The same rule as for menus: the references are dropped only if no strip was constructed
        // to take them.
        if (!s_Created)
            DropStyles(styles, tMLTabContainer::NUM_STYLES);
        return pParent;
    }
    tMLTabContainer* pStrip = static_cast<tMLTabContainer*>(pCtrl);
    if (!s_Created)
        pStrip->Init(pStyle, styles, false);
    pXML->ParseDefaultAttributes(pStrip, pParent);
    return pStrip;
}

tMLBaseControl* MLLayout_ParseTabTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Tab", &pId, &pStyle))
        return pParent;
    // This has to be asked before FindOrCreateControl, after which a new tab and an old one look
    // alike. The reference is given back at once, and from then on pExisting is only compared with
    // null.
    tMLBaseControl* pExisting = tMLBaseControl::Find(pId, false);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Tab", pId, pStyle, tMLBaseControl::CTRLTYPE_TAB, NewTab);
    if (pCtrl == nullptr)
        return pParent;
    tMLTab* pTab = static_cast<tMLTab*>(pCtrl);
    // A new tab received its style in the constructor; one that was already there gets it through
    // Init.
    if (pExisting != nullptr)
        pTab->Init(pStyle, false);
    pXML->ParseDefaultAttributes(pTab, pParent);
    return pTab;
}
