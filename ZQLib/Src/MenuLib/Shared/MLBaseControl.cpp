#include "MenuLib/MLBaseControl.h"

namespace
{
class tControlType : public tZQAsset::tType
{
  public:
    tControlType() : tZQAsset::tType(tMLBaseControl::TypeID(), "MLBaseControl") {}
    tZQAsset* DoCreate(const char* pName) override
    {
        return new tMLBaseControl(pName, tMLBaseControl::CTRLTYPE_BASE, false);
    }
};
} // namespace

tZQAsset::tType& tMLBaseControl::GetAssetType()
{
    static tControlType s_Type;
    return s_Type;
}

void tMLBaseControl::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tMLBaseControl::tMLBaseControl(const char* pName, tCtrlType Type, bool Register)
    : tZQAsset(pName), m_pParent(nullptr), m_pChild(nullptr), m_pNext(nullptr), m_pPrev(nullptr), m_CtrlType(Type),
      m_State(MLSTATE_NORMAL), m_bVisible(true), m_pSelectFn(nullptr), m_SelectFnParam(0), m_X(0), m_Y(0), m_Width(-1),
      m_Height(-1)
{
    if (Register)
    {
        tZQAssetPool::RegisterAsset(*this, pName);
        IncRef();
    }
}

tMLBaseControl::~tMLBaseControl()
{
    // Children outlive a parent only as roots of their own.
    for (tMLBaseControl* p = m_pChild; p != nullptr;)
    {
        tMLBaseControl* pNext = p->m_pNext;
        p->m_pParent = nullptr;
        p->m_pNext = nullptr;
        p->m_pPrev = nullptr;
        p = pNext;
    }
    m_pChild = nullptr;
    Unlink();
    SetSelectFn(nullptr);
}

tMLBaseControl* tMLBaseControl::GetRoot()
{
    tMLBaseControl* p = this;
    while (p->m_pParent != nullptr)
        p = p->m_pParent;
    return p;
}

void tMLBaseControl::Unlink()
{
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    else if (m_pParent != nullptr)
        m_pParent->m_pChild = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
    m_pParent = nullptr;
    m_pNext = nullptr;
    m_pPrev = nullptr;
}

void tMLBaseControl::AddControlInside(tMLBaseControl* pParent)
{
    Unlink();
    if (pParent == nullptr || pParent == this)
        return;
    m_pParent = pParent;
    if (pParent->m_pChild == nullptr)
    {
        pParent->m_pChild = this;
        return;
    }
    tMLBaseControl* pLast = pParent->m_pChild;
    while (pLast->m_pNext != nullptr)
        pLast = pLast->m_pNext;
    pLast->m_pNext = this;
    m_pPrev = pLast;
}

void tMLBaseControl::SetSelectFn(tMLSelectFn* pFn)
{
    if (pFn != nullptr)
        pFn->IncRef();
    if (m_pSelectFn != nullptr)
        m_pSelectFn->DecRef();
    m_pSelectFn = pFn;
}

void tMLBaseControl::SetPosition(long X, long Y)
{
    m_X = static_cast<short>(X);
    m_Y = static_cast<short>(Y);
}
