// Empties the pool of what style, skin and animation tests made. Holders go before what they hold (the control
// class's and the menu placement's own references, styles, then skins, then animations, then the rest), each asset
// found again by path before its release, as a release may free others.
#pragma once

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "tests/support/AssetPoolCleanUp.h"

#include <string>
#include <vector>

inline void ReleaseAllOfType(uint32_t type)
{
    std::vector<std::string> paths;
    tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (p->GetTypeID() == type)
        {
            char path[256];
            p->GetPath(path, sizeof path, nullptr);
            paths.emplace_back(path);
        }
    for (const std::string& path : paths)
        if (tZQAsset* p = tZQAssetPool::Find(path.c_str(), type, false))
        {
            while (p->GetReferenceCount() > 1)
                p->DecRef();
            p->Release();
        }
}

// Menu items hold their sub-menus, which are controls too: forced releases of the controls drop those links first.
inline void UnlinkSubMenus()
{
    tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (p->GetTypeID() == tMLBaseControl::TypeID() &&
            static_cast<tMLBaseControl*>(p)->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM)
            static_cast<tMLMenuItem*>(p)->SetSubMenu(nullptr);
}

inline void ReleaseStylesAndEverythingElse()
{
    // The class-wide holders first: the scroll bars' styles and the menu placement's parent would otherwise be
    // kept as pointers to what the pool frees.
    tMLBaseControl::ReleaseScrollBars();
    tMLScreen::ReleaseMenuPlacementParent();
    for (uint32_t type : {tMLStyle::TypeID(), tMLRectRender::TypeID(), tMLAnim::TypeID()})
        ReleaseAllOfType(type);
    ReleaseEverythingLeftInThePool();
}
