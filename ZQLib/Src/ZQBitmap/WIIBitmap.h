// Bitmaps as the texture-environment state object binds them.
//
// PROVISIONAL: bitmap assets come with the bitmap issue. Until then a console bitmap is a texture object (with an
// optional palette) that the host builds, and the lookup of a bitmap by name finds nothing unless a host seam
// answers it. The bitmap asset replaces this header and WII/WIIBitmap.cpp.
#pragma once

#include "Platform/GX/GX.h"

#include <cstdint>

class tZQBitmap
{
  public:
    virtual ~tZQBitmap() = default;
    // The bitmap of that asset path, or null.
    static tZQBitmap* Find(const char* pName);
};

// The console's class of every bitmap.
class tWIIBitmap : public tZQBitmap
{
  public:
    // The texel data and palette the objects point at must outlive the bitmap.
    explicit tWIIBitmap(const GXTexObj& TexObj, const GXTlutObj* pTlutObj = nullptr);

    // Binds the texture to the texture map, and its palette (when it has one) to palette slot Tlut.
    void UseTexture(GXTexMapID TexMap, uint32_t Tlut);

  private:
    GXTexObj m_TexObj;
    GXTlutObj m_TlutObj;
    bool m_bPalette;
    uint32_t m_Tlut;
};

// Host seam: answers tZQBitmap::Find until bitmap assets exist (null: nothing is found).
using tZQBitmapFindFn = tZQBitmap* (*)(const char* pName);
void ZQBitmapHost_SetFind(tZQBitmapFindFn Fn);
