// Restores the calling thread's current asset group when the scope ends (the root when there was none).
#pragma once

#include "ZQAsset/ZQAsset.h"

class tMLGroupScope
{
  public:
    tMLGroupScope() : m_pSaved(tZQAssetPool::GetCurrentGroup()) {}
    ~tMLGroupScope() { tZQAssetPool::SetGroup(m_pSaved != nullptr ? m_pSaved : tZQAssetPool::GetRoot()); }
    tMLGroupScope(const tMLGroupScope&) = delete;
    tMLGroupScope& operator=(const tMLGroupScope&) = delete;

  private:
    tZQAssetGroup* m_pSaved;
};
