// Empties the pool of what style, skin and animation tests made. Holders go before what they hold (the control
// class's and the menu placement's own references, styles, then skins, then animations, then the rest), each asset
// found again by a fresh walk of the pool before its release, as a release may free others.
#pragma once

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQMaterial/ZQMaterial.h"
#include "tests/support/AssetPoolCleanUp.h"

inline void ReleaseAllOfType(uint32_t type)
{
    ForceReleaseAssets([type](const tZQAsset& asset) { return asset.GetTypeID() == type; });
}

// Controls hold other controls: menu items their sub-menus, and a control whose visibility follows another control
// that control. Forced releases of the controls drop those links first.
inline void UnlinkControls()
{
    tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (p->GetTypeID() == tMLBaseControl::TypeID())
        {
            tMLBaseControl* pCtrl = static_cast<tMLBaseControl*>(p);
            if (pCtrl->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM)
                static_cast<tMLMenuItem*>(pCtrl)->SetSubMenu(nullptr);
            pCtrl->SetVisible("true");
        }
}

inline void ReleaseStylesAndEverythingElse()
{
    // The class-wide holders first: the scroll bars' styles and the menu placement's parent would otherwise be
    // kept as pointers to what the pool frees.
    tMLBaseControl::ReleaseScrollBars();
    tMLScreen::ReleaseMenuPlacementParent();
    tMenuLib::ReleaseMaterials();
    for (uint32_t type : {tMLStyle::TypeID(), tMLRectRender::TypeID(), tMLAnim::TypeID(), tZQMaterial::TypeID()})
        ReleaseAllOfType(type);
    ReleaseEverythingLeftInThePool();
}
