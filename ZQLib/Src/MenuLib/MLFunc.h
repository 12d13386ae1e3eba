// Named functions: layouts name behaviour, code binds it. A named function is an asset whose type ID is made from
// its signature, holding one callback (plain, or taking the asset's user data as an extra last argument) or the
// name of a script function. A layout that names a function before code binds it finds an unbound placeholder;
// binding later fills the same asset, so every holder sees the binding at once.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

class tMLBaseControl;
class tMLScreen;
class tMLAnimTransition;
enum tAction : int32_t;

// The index and name of each argument type that a signature can hold.
template <class T> struct tMLFuncArgType
{
    static_assert(std::is_pointer_v<T>, "a named function's arguments are the listed types or pointers");
    static constexpr uint32_t GetTypeIndex() { return 10; }
    static constexpr const char* GetTypeName() { return "ptr"; }
};
#define ML_FUNC_ARG_TYPE(type, index, name)                                                                            \
    template <> struct tMLFuncArgType<type>                                                                            \
    {                                                                                                                  \
        static constexpr uint32_t GetTypeIndex() { return index; }                                                     \
        static constexpr const char* GetTypeName() { return name; }                                                    \
    }
ML_FUNC_ARG_TYPE(void, 0, "void");
ML_FUNC_ARG_TYPE(bool, 1, "bool");
ML_FUNC_ARG_TYPE(unsigned long, 2, "uint32");
ML_FUNC_ARG_TYPE(long, 3, "sint32");
ML_FUNC_ARG_TYPE(float, 8, "zqfrac");
ML_FUNC_ARG_TYPE(tAction, 11, "tAction");
ML_FUNC_ARG_TYPE(tMLBaseControl*, 12, "tMLBaseControl*");
#undef ML_FUNC_ARG_TYPE

// The type ID and type name of a signature; places a signature does not have are void.
template <class R, class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void>
struct tMLFuncArgTypeCalc
{
    static constexpr uint32_t TypeID()
    {
        return 0x5A000000u | tMLFuncArgType<R>::GetTypeIndex() | tMLFuncArgType<A1>::GetTypeIndex() << 4 |
               tMLFuncArgType<A2>::GetTypeIndex() << 8 | tMLFuncArgType<A3>::GetTypeIndex() << 12 |
               tMLFuncArgType<A4>::GetTypeIndex() << 16 | tMLFuncArgType<A5>::GetTypeIndex() << 20;
    }
    // Built once per signature and kept for the program's life.
    static const char* TypeName()
    {
        static char s_Name[256];
        if (s_Name[0] == '\0')
            std::snprintf(s_Name, sizeof s_Name, "MLFuncGeneric %s (%s,%s,%s,%s,%s)", tMLFuncArgType<R>::GetTypeName(),
                          tMLFuncArgType<A1>::GetTypeName(), tMLFuncArgType<A2>::GetTypeName(),
                          tMLFuncArgType<A3>::GetTypeName(), tMLFuncArgType<A4>::GetTypeName(),
                          tMLFuncArgType<A5>::GetTypeName());
        return s_Name;
    }
};

// Frees a script name (kept apart so that the template does not need the heap's header).
void MLFunc_FreeName(char*& rpName);
char* MLFunc_CopyName(const char* pName);

// The holder of one signature's binding. Sig is the signature class (which supplies TypeID and TypeName).
template <class Sig, class R, class... A> class tMLFuncGeneric : public tZQAsset
{
  public:
    using tFn = R (*)(A...);
    using tFnWithVoid = R (*)(A..., void*);

    explicit tMLFuncGeneric(const char* pName)
        : tZQAsset(pName), m_pData(nullptr), m_pFunc(nullptr), m_pFuncWithVoid(nullptr), m_pcLuaFunctionName(nullptr)
    {
    }
    ~tMLFuncGeneric() override { MLFunc_FreeName(m_pcLuaFunctionName); }

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(Sig)); }
    static tZQAsset::tType& GetAssetType() { return tZQAssetTemplated<Sig>::GetAssetType(); }

    // The asset of that name and signature with a reference for the caller; with Create, made through the
    // registered type when missing (null when the signature's type is not registered).
    static Sig* Find(const char* pName, bool Create)
    {
        return static_cast<Sig*>(tZQAssetPool::Find(pName, Sig::TypeID(), Create));
    }

    // Finds or creates the asset and binds fn to it; rebinding a bound name is allowed but reported.
    static Sig* Create(const char* pName, tFnWithVoid fn)
    {
        Sig* pFunc = Find(pName, false);
        if (pFunc != nullptr)
            ZQASSERT(!pFunc->HasFunction(), "Warning creating tMLFunc when one already exists with a function pointer "
                                            "assigned!");
        else
            pFunc = Find(pName, true);
        if (pFunc == nullptr)
        {
            ZQASSERT(false, "Failed to create tMLFunc");
            return nullptr;
        }
        pFunc->SetFn(fn);
        return pFunc;
    }

    void SetFn(tFn fn)
    {
        MLFunc_FreeName(m_pcLuaFunctionName);
        m_pFunc = fn;
        m_pFuncWithVoid = nullptr;
    }
    void SetFn(tFnWithVoid fn)
    {
        MLFunc_FreeName(m_pcLuaFunctionName);
        m_pFunc = nullptr;
        m_pFuncWithVoid = fn;
    }
    // A script function: no script engine runs here, so calls do nothing.
    void SetFn(const char* pLuaName)
    {
        m_pFunc = nullptr;
        m_pFuncWithVoid = nullptr;
        MLFunc_FreeName(m_pcLuaFunctionName);
        m_pcLuaFunctionName = MLFunc_CopyName(pLuaName);
    }
    // Copies the other asset's first binding (plain, with data, script name) and its user data.
    void SetFn(const Sig* pOther)
    {
        MLFunc_FreeName(m_pcLuaFunctionName);
        m_pFunc = nullptr;
        m_pFuncWithVoid = nullptr;
        if (pOther == nullptr)
            return;
        if (pOther->m_pFunc != nullptr)
            m_pFunc = pOther->m_pFunc;
        else if (pOther->m_pFuncWithVoid != nullptr)
            m_pFuncWithVoid = pOther->m_pFuncWithVoid;
        else if (pOther->m_pcLuaFunctionName != nullptr)
            m_pcLuaFunctionName = MLFunc_CopyName(pOther->m_pcLuaFunctionName);
        m_pData = pOther->m_pData;
    }
    void SetData(void* pData) { m_pData = pData; }
    void* GetData() const { return m_pData; }
    bool HasFunction() const
    {
        return m_pFunc != nullptr || m_pFuncWithVoid != nullptr || m_pcLuaFunctionName != nullptr;
    }
    // The user data is not compared.
    bool IsSameFunctionAs(const Sig* pOther) const
    {
        if (pOther == nullptr || m_pFunc != pOther->m_pFunc || m_pFuncWithVoid != pOther->m_pFuncWithVoid)
            return false;
        if (m_pcLuaFunctionName == nullptr || pOther->m_pcLuaFunctionName == nullptr)
            return m_pcLuaFunctionName == pOther->m_pcLuaFunctionName;
        return std::strcmp(m_pcLuaFunctionName, pOther->m_pcLuaFunctionName) == 0;
    }
    void ClearLuaFunctionName() { MLFunc_FreeName(m_pcLuaFunctionName); }
    const char* GetLuaFunctionName() const { return m_pcLuaFunctionName; }

    // The plain callback, else the one with data (given the user data), else nothing: an unbound call is the
    // caller's fault and is reported; a script-bound one returns the zero value quietly.
    R Call(A... args)
    {
        if (m_pFunc != nullptr)
            return m_pFunc(args...);
        if (m_pFuncWithVoid != nullptr)
            return m_pFuncWithVoid(args..., m_pData);
        if (m_pcLuaFunctionName == nullptr)
            ZQASSERTF(false, ("4^;Calling MLFunc with no function setup to call (%s)", GetName()));
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

  protected:
    void* m_pData;
    tFn m_pFunc;
    tFnWithVoid m_pFuncWithVoid;
    char* m_pcLuaFunctionName; // owned

    template <class, class, class...> friend class tMLFuncGeneric;
};

template <class R, class A1, class A2>
class tMLFuncTwoParams : public tMLFuncGeneric<tMLFuncTwoParams<R, A1, A2>, R, A1, A2>
{
  public:
    using tMLFuncGeneric<tMLFuncTwoParams, R, A1, A2>::tMLFuncGeneric;
    static constexpr uint32_t TypeID() { return tMLFuncArgTypeCalc<R, A1, A2>::TypeID(); }
    static const char* TypeName() { return tMLFuncArgTypeCalc<R, A1, A2>::TypeName(); }
};

template <class R, class A1, class A2, class A3>
class tMLFuncThreeParams : public tMLFuncGeneric<tMLFuncThreeParams<R, A1, A2, A3>, R, A1, A2, A3>
{
  public:
    using tMLFuncGeneric<tMLFuncThreeParams, R, A1, A2, A3>::tMLFuncGeneric;
    static constexpr uint32_t TypeID() { return tMLFuncArgTypeCalc<R, A1, A2, A3>::TypeID(); }
    static const char* TypeName() { return tMLFuncArgTypeCalc<R, A1, A2, A3>::TypeName(); }
};

template <class R, class A1, class A2, class A3, class A4>
class tMLFuncFourParams : public tMLFuncGeneric<tMLFuncFourParams<R, A1, A2, A3, A4>, R, A1, A2, A3, A4>
{
  public:
    using tMLFuncGeneric<tMLFuncFourParams, R, A1, A2, A3, A4>::tMLFuncGeneric;
    static constexpr uint32_t TypeID() { return tMLFuncArgTypeCalc<R, A1, A2, A3, A4>::TypeID(); }
    static const char* TypeName() { return tMLFuncArgTypeCalc<R, A1, A2, A3, A4>::TypeName(); }
};

// The signatures the library uses.
using tMLSelectFn = tMLFuncFourParams<void, tMLBaseControl*, tMLBaseControl*, tAction, long>;
using tMLScreenEventFn = tMLFuncFourParams<void*, tMLScreen*, long, void*, void*>;
using tMLRenderFn = tMLFuncThreeParams<bool, tMLBaseControl*, unsigned long, float>;
using tMLMinSizeFn = tMLFuncTwoParams<long, tMLBaseControl*, long>;
// Looked up by name only: no type is registered for them, so a find never creates one.
using tMLTransitionFn = tMLFuncTwoParams<void, tMLBaseControl*, tMLAnimTransition*>;
using tMLTransitionDelayFn = tMLFuncThreeParams<void, tMLBaseControl*, long, unsigned long>;
