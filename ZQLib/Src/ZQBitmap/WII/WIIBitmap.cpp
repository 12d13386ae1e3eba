// PROVISIONAL: see WIIBitmap.h.
#include "ZQBitmap/WIIBitmap.h"

namespace
{
tZQBitmapFindFn s_Find = nullptr;
}

tZQBitmap* tZQBitmap::Find(const char* pName)
{
    return s_Find ? s_Find(pName) : nullptr;
}

void ZQBitmapHost_SetFind(tZQBitmapFindFn Fn)
{
    s_Find = Fn;
}

tWIIBitmap::tWIIBitmap(const GXTexObj& TexObj, const GXTlutObj* pTlutObj)
    : m_TexObj(TexObj), m_TlutObj(pTlutObj ? *pTlutObj : GXTlutObj{}), m_bPalette(pTlutObj != nullptr),
      m_Tlut(TexObj.tlut)
{
}

void tWIIBitmap::UseTexture(GXTexMapID TexMap, uint32_t Tlut)
{
    if (m_bPalette)
    {
        if (m_Tlut != Tlut)
        {
            GXInitTexObjTlut(&m_TexObj, Tlut);
            m_Tlut = Tlut;
        }
        GXLoadTlut(&m_TlutObj, Tlut);
    }
    GXLoadTexObj(&m_TexObj, TexMap);
}
