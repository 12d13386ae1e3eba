// Variable records from any bytes. The first byte chooses the byte order (bit 0: big-endian) and whether the
// store inherits from a parent that defines one variable of each kind the inherited list can name (bit 1). The
// rest is the record, its size the record's data size. Every variable that loads is then read back in full, so
// a stray text pointer, data index or count shows up under the sanitizers.
#include "ZQDebug/ZQDebug.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>
#include <cstring>

namespace
{
using tVar = tZQVars::tVar;

constexpr int32_t FourCC(const char (&s)[5])
{
    return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                                (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

class tChild : public tZQVars
{
  public:
    explicit tChild(tZQVars* pParent) : m_pParent(pParent) {}
    tZQVars* GetInheritedVars() const override { return m_pParent; }

  private:
    tZQVars* m_pParent;
};

tZQVars& Parent()
{
    static tZQVars* s_pParent = []
    {
        auto* parent = new tZQVars;
        const tZQVars::tVarCreationItemVariableSize items[] = {
            {tVar::TYPE_INTEGER, "Int", FourCC("Int "), 0, 0},
            {tVar::TYPE_STRING, "Str", FourCC("Str "), 0, 0},
            {tVar::TYPE_CONSTPSTRING, "Txt", FourCC("Txt "), 0, 0},
            {tVar::TYPE_CONSTPSTRINGARRAY, "Arr", FourCC("Arr "), 0, 3},
            {tVar::TYPE_MATRIX44, "M44", FourCC("M44 "), 0, 0},
            {tVar::TYPE_DATA, "Dat", FourCC("Dat "), 0, 2},
            {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        parent->CreateVarsFromList(items);
        parent->SetString(FourCC("Str "), "parent");
        parent->SetString(FourCC("Arr "), "a", 2u);
        return parent;
    }();
    return *s_pParent;
}

volatile size_t s_Sink;

void ReadBack(const tZQVars& vars)
{
    tVar::tValue* values = vars.GetValues();
    if (values == nullptr) // a refused record may leave no block, though the parent's variables still count
        return;
    for (int32_t i = 0; i < vars.GetNumVars(); ++i)
    {
        const tVar* var = vars.GetVar(i);
        if (var->GetName() != nullptr)
            s_Sink = s_Sink + std::strlen(var->GetName());
        switch (var->GetVarType())
        {
        case tVar::TYPE_CONSTPSTRING:
        case tVar::TYPE_STRING:
            if (const char* s = var->GetString(values))
                s_Sink = s_Sink + std::strlen(s);
            break;
        case tVar::TYPE_CONSTPSTRINGARRAY:
            for (int32_t e = 0; e < values[var->m_DataIndex].m_Integer; ++e)
                if (const char* s = var->GetString(values, static_cast<uint32_t>(e)))
                    s_Sink = s_Sink + std::strlen(s);
            break;
        case tVar::TYPE_INTEGERARRAY:
            for (int32_t e = 0; e < values[var->m_DataIndex].m_Integer; ++e)
                s_Sink = s_Sink + static_cast<size_t>(var->GetInteger(values, static_cast<uint32_t>(e)));
            break;
        case tVar::TYPE_MATRIX44:
        {
            msmatrix m;
            var->GetMSMatrix(&m, values);
            break;
        }
        default:
        {
            const int32_t size = tVar::TypeSizes[var->GetVarType()].Size;
            for (int32_t w = 0; w < size; ++w)
                s_Sink = s_Sink + static_cast<size_t>(values[var->m_DataIndex + w].m_Integer);
            break;
        }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x7FFFFFFF)
        return 0;
    const bool big = (data[0] & 1) != 0;
    tChild vars((data[0] & 2) ? &Parent() : nullptr);
    tZQVarsMemReader reader(data + 1, size - 1, big);
    vars.LoadVars(reader, static_cast<int32_t>(size - 1), 2);
    ReadBack(vars);
    // A second load over the first lets go of everything the first one held.
    tZQVarsMemReader again(data + 1, size - 1, big);
    vars.LoadVars(again, static_cast<int32_t>(size - 1), 2);
    ReadBack(vars);
    return 0;
}
