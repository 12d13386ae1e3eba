#include "ZQSnd/ZQSndData.h"

#include "ZODov/ZODov.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSnd/ZQSndModule.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{
constexpr uint32_t kMagicZQF = 0x5A514600; // "ZQF" and a zero byte
constexpr uint32_t kMagicEID = 0x45494400; // "EID" and a zero byte
constexpr uint32_t kMagicTYPE = 0x54595045;
constexpr uint32_t kMagicVARS = 0x56415253;
constexpr uint32_t kHeaderBytesZQF = 16;
constexpr uint32_t kHeaderBytesEID = 20;
constexpr uint32_t kTypeBytes = 16;
constexpr uint32_t kEffectBytes = 20;
constexpr uint32_t kVarsHeaderBytes = 16;
constexpr uint32_t kVarBytes = 16;
constexpr int32_t kMaxSlots = tZQSnd_IHandle::MAX_SLOTS;
const char* const kLeadingNames[] = {"VOL", "VOLCHAN", "VOLSCALE", "MINDIST", "MAXDIST"};
const char* const kLeadingMessages[] = {"The first variable must be VOL", "The second variable must be VOLCHAN",
                                        "The third variable must be VOLSCALE", "The fourth variable must be MINDIST",
                                        "The fifth variable must be MAXDIST"};

// The image as the reader sees it: 32-bit words in the file's byte order, every access checked against the size.
class tImage
{
  public:
    tImage(const void* data, int32_t size)
        : m_pData(static_cast<const uint8_t*>(data)), m_Size(size > 0 ? static_cast<uint32_t>(size) : 0)
    {
    }

    // Reads the magic: true when it is `magic` in either byte order, and notes the order.
    bool Magic(uint32_t magic)
    {
        if (m_Size < 4)
            return false;
        m_bSwap = false;
        if (Raw(0) == magic)
            return true;
        m_bSwap = true;
        return Raw(0) == magic;
    }
    bool Swapped() const { return m_bSwap; }
    uint32_t Size() const { return m_Size; }

    // The bytes [offset, offset + bytes) lie in the image.
    bool Fits(uint64_t offset, uint64_t bytes) const { return offset <= m_Size && bytes <= m_Size - offset; }
    bool Word(uint32_t offset, uint32_t& out) const
    {
        if (!Fits(offset, 4))
            return false;
        out = Raw(offset);
        return true;
    }
    // A zero-terminated string starting at offset, within the image.
    const char* String(uint32_t offset) const
    {
        if (offset >= m_Size)
            return nullptr;
        const void* end = std::memchr(m_pData + offset, 0, m_Size - offset);
        return end ? reinterpret_cast<const char*>(m_pData + offset) : nullptr;
    }

  private:
    uint32_t Raw(uint32_t offset) const
    {
        const uint8_t* p = m_pData + offset;
        if (m_bSwap)
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                   static_cast<uint32_t>(p[3]) << 24;
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }

    const uint8_t* m_pData;
    uint32_t m_Size;
    bool m_bSwap = false;
};

// Why a file was refused.
class tProblem
{
  public:
    void Set(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_bSet)
            return;
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_Text, sizeof m_Text, format, args);
        va_end(args);
        m_bSet = true;
    }
    const char* Text() const { return m_Text; }

  private:
    char m_Text[256] = {};
    bool m_bSet = false;
};

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads (storage null: only checks) the variable block at offset. Returns the number of variables, -1 when the
// block is damaged.
int32_t ReadVars(const tImage& image, uint32_t offset, tZQSnd_Variables* out, tZQSnd_Variable* storage,
                 tProblem& problem)
{
    uint32_t magic = 0, count = 0;
    if (!image.Word(offset, magic) || !image.Word(offset + 4, count) || !image.Fits(offset, kVarsHeaderBytes))
    {
        problem.Set("Variable block at %u lies outside the file", offset);
        return -1;
    }
    if (magic != kMagicVARS)
    {
        problem.Set("Invalid variable block");
        return -1;
    }
    const int32_t numVars = static_cast<int32_t>(count);
    if (numVars < 0 ||
        !image.Fits(static_cast<uint64_t>(offset) + kVarsHeaderBytes, static_cast<uint64_t>(count) * kVarBytes))
    {
        problem.Set("Variable block at %u: %d variables do not fit the file", offset, numVars);
        return -1;
    }
    for (int32_t i = 0; i < numVars; ++i)
    {
        const uint32_t at = offset + kVarsHeaderBytes + static_cast<uint32_t>(i) * kVarBytes;
        uint32_t nameOffset = 0, flags = 0, id = 0, value = 0;
        image.Word(at, nameOffset);
        image.Word(at + 4, flags);
        image.Word(at + 8, id);
        image.Word(at + 12, value);
        const char* name = image.String(nameOffset);
        if (!name)
        {
            problem.Set("Variable %d of the block at %u: its name lies outside the file", i, offset);
            return -1;
        }
        if (flags & tZQSnd_Variable::LOAD_FLAGS)
        {
            // These bits give a value slot; only loading sets them.
            problem.Set("Variable %s has the flags 0x%08X, which files keep clear", name,
                        static_cast<unsigned>(flags & tZQSnd_Variable::LOAD_FLAGS));
            return -1;
        }
        const char* text = nullptr;
        if ((flags & tZQSnd_Variable::FLAG_STRING) && value != 0)
        {
            text = image.String(value);
            if (!text)
            {
                problem.Set("Variable %s: its string lies outside the file", name);
                return -1;
            }
        }
        if (storage)
        {
            tZQSnd_Variable& var = storage[i];
            var.m_pName = name;
            var.m_Flags = flags;
            var.m_ID = static_cast<int32_t>(id);
            if (flags & tZQSnd_Variable::FLAG_STRING)
                var.m_Value.m_pString = text;
            else
                var.m_Value.m_Frac = FloatOf(value);
        }
    }
    if (out)
    {
        out->m_NumVars = numVars;
        out->m_Vars = storage;
    }
    return numVars;
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The tables of a file: objects of three kinds in one block.
template <typename tHead>
void* ClaimTables(int32_t heads, int32_t blocks, int32_t vars, tHead*& headOut, tZQSnd_Variables*& blocksOut,
                  tZQSnd_Variable*& varsOut)
{
    const size_t bytes = sizeof(tHead) * static_cast<size_t>(heads) +
                         sizeof(tZQSnd_Variables) * static_cast<size_t>(blocks) +
                         sizeof(tZQSnd_Variable) * static_cast<size_t>(vars);
    if (bytes > 0x7FFFFFF0)
        return nullptr;
    void* tables = ZQCLAIM(bytes > 0 ? static_cast<int32_t>(bytes) : 16, tZODov::NORMAL | 0x400);
    if (!tables)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(tables);
    headOut = reinterpret_cast<tHead*>(p);
    p += sizeof(tHead) * static_cast<size_t>(heads);
    blocksOut = reinterpret_cast<tZQSnd_Variables*>(p);
    p += sizeof(tZQSnd_Variables) * static_cast<size_t>(blocks);
    varsOut = reinterpret_cast<tZQSnd_Variable*>(p);
    for (int32_t i = 0; i < heads; ++i)
        new (&headOut[i]) tHead();
    for (int32_t i = 0; i < blocks; ++i)
        new (&blocksOut[i]) tZQSnd_Variables();
    for (int32_t i = 0; i < vars; ++i)
        new (&varsOut[i]) tZQSnd_Variable();
    return tables;
}
} // namespace

// ---- Variables --------------------------------------------------------------------------------------------------

int32_t tZQSnd_Variables::FindVar(const char* name, tZQSnd_Variable*& found) const
{
    int32_t slot = 0;
    for (int32_t i = 0; i < m_NumVars; ++i)
    {
        tZQSnd_Variable& var = m_Vars[i];
        if (strcasecmp(var.m_pName, name) == 0)
        {
            found = &var;
            return slot;
        }
        if (!var.IsOverride())
            ++slot;
    }
    return -1;
}

// ---- Definition file --------------------------------------------------------------------------------------------

tZQSnd_ZQFHeader* tZQSnd_ZQFHeader::Create(void* imageData, int32_t size, const char* path, tZQSndI* manager)
{
    tImage image(imageData, size);
    tProblem problem;
    int32_t numTypes = 0;
    int32_t totalVars = 0;
    uint32_t word = 0;

    if (!image.Magic(kMagicZQF))
        problem.Set("ZQF files does not start with 'ZQF'");
    else if (!image.Fits(0, kHeaderBytesZQF))
        problem.Set("The header lies outside the file");
    else if (image.Word(4, word), static_cast<int32_t>(word) != VERSION)
        problem.Set("ZQF wrong version number");
    else
    {
        image.Word(12, word);
        numTypes = static_cast<int32_t>(word);
        if (numTypes < 0 || !image.Fits(kHeaderBytesZQF, static_cast<uint64_t>(word) * kTypeBytes))
            problem.Set("%d types do not fit the file", numTypes);
    }

    // The first pass checks everything and counts the variables.
    for (int32_t t = 0; t < numTypes; ++t)
    {
        const uint32_t at = kHeaderBytesZQF + static_cast<uint32_t>(t) * kTypeBytes;
        uint32_t magic = 0, varsOffset = 0;
        image.Word(at, magic);
        image.Word(at + 12, varsOffset);
        if (magic != kMagicTYPE)
        {
            problem.Set("Invalid type");
            break;
        }
        const int32_t numVars = ReadVars(image, varsOffset, nullptr, nullptr, problem);
        if (numVars < 0)
            break;
        if (numVars > kMaxSlots)
        {
            problem.Set("Type %d has %d variables; a sound holds at most %d", t, numVars, kMaxSlots);
            break;
        }
        totalVars += numVars;
    }

    tZQSnd_ZQFHeader* header = nullptr;
    void* tables = nullptr;
    tZQSnd_Type* types = nullptr;
    tZQSnd_Variables* blocks = nullptr;
    tZQSnd_Variable* vars = nullptr;
    if (!problem.Text()[0])
    {
        tables = ClaimTables(numTypes, numTypes, totalVars, types, blocks, vars);
        if (!tables)
            problem.Set("No memory for its %d types", numTypes);
    }
    if (!problem.Text()[0])
    {
        tZQSnd_Variable* next = vars;
        for (int32_t t = 0; t < numTypes && !problem.Text()[0]; ++t)
        {
            const uint32_t at = kHeaderBytesZQF + static_cast<uint32_t>(t) * kTypeBytes;
            uint32_t id = 0, varsOffset = 0;
            image.Word(at + 4, id);
            image.Word(at + 12, varsOffset);
            tZQSnd_Type& type = types[t];
            type.m_ID = static_cast<int32_t>(id);
            type.m_pModule = manager ? manager->FindModule(type.m_ID) : nullptr;
            type.m_pVars = &blocks[t];
            const int32_t numVars = ReadVars(image, varsOffset, &blocks[t], next, problem);
            next += numVars;
            if (numVars < 5)
            {
                problem.Set("There must be at least 5 variables in each effect.");
                break;
            }
            for (int32_t v = 0; v < 5; ++v)
                if (std::strcmp(blocks[t].m_Vars[v].m_pName, kLeadingNames[v]) != 0)
                {
                    problem.Set("%s", kLeadingMessages[v]);
                    break;
                }
        }
    }

    if (problem.Text()[0])
    {
        ZQASSERTF(false, ("%s: %s", path ? path : "(sound definition file)", problem.Text()));
        tZODov::Release(tables);
        tZODov::Release(imageData);
        return nullptr;
    }
    header = ZQNEW(tZODov::NORMAL) tZQSnd_ZQFHeader;
    if (!header)
    {
        tZODov::Release(tables);
        tZODov::Release(imageData);
        return nullptr;
    }
    header->m_Version = VERSION;
    header->m_NumTypes = numTypes;
    header->m_Types = types;
    header->m_pImage = imageData;
    header->m_pTables = tables;
    header->m_bSwapped = image.Swapped();
    return header;
}

tZQSnd_ZQFHeader::~tZQSnd_ZQFHeader()
{
    tZODov::Release(m_pTables);
    tZODov::Release(m_pImage);
}

tZQSnd_Type* tZQSnd_ZQFHeader::FindType(int32_t id) const
{
    for (int32_t t = 0; t < m_NumTypes; ++t)
        if (m_Types[t].m_ID == id)
            return m_Types[t].m_pModule ? &m_Types[t] : nullptr;
    return nullptr;
}

// ---- Effects ----------------------------------------------------------------------------------------------------

int32_t tZQSnd_Effect::FindVar(const char* name, tZQSnd_Variable*& found) const
{
    if (m_pVars)
    {
        const int32_t slot = m_pVars->FindVar(name, found);
        if (slot >= 0)
            return slot + GetNumTypeVars();
    }
    if (m_pType)
        return m_pType->m_pVars->FindVar(name, found);
    return -1;
}

tZQSnd_EIDHeader* tZQSnd_EIDHeader::Create(void* imageData, int32_t size, const char* path, const tZQSnd_ZQFHeader* zqf)
{
    tImage image(imageData, size);
    tProblem problem;
    int32_t numEffects = 0;
    int32_t totalVars = 0;
    int32_t version = 0;
    uint32_t word = 0;

    if (!zqf)
        problem.Set("No sound definition file is loaded, so no effect has a type");
    else if (!image.Magic(kMagicEID))
        problem.Set("EID files does not start with 'EID'");
    else if (!image.Fits(0, kHeaderBytesEID))
        problem.Set("The header lies outside the file");
    else if (image.Word(4, word), version = static_cast<int32_t>(word), version != VERSION)
        problem.Set("EID wrong version number (%d)", static_cast<int>(version));
    else
    {
        image.Word(16, word);
        numEffects = static_cast<int32_t>(word);
        if (numEffects < 0 || !image.Fits(kHeaderBytesEID, static_cast<uint64_t>(word) * kEffectBytes))
            problem.Set("%d effects do not fit the file", numEffects);
    }

    for (int32_t e = 0; e < numEffects && !problem.Text()[0]; ++e)
    {
        const uint32_t at = kHeaderBytesEID + static_cast<uint32_t>(e) * kEffectBytes;
        uint32_t nameOffset = 0, varsOffset = 0;
        image.Word(at + 4, nameOffset);
        image.Word(at + 12, varsOffset);
        if (!image.String(nameOffset))
        {
            problem.Set("The name of effect %d lies outside the file", e);
            break;
        }
        const int32_t numVars = ReadVars(image, varsOffset, nullptr, nullptr, problem);
        if (numVars < 0)
            break;
        if (numVars > kMaxSlots)
        {
            problem.Set("Effect %s has %d variables; a sound holds at most %d", image.String(nameOffset), numVars,
                        kMaxSlots);
            break;
        }
        totalVars += numVars;
    }

    void* tables = nullptr;
    tZQSnd_Effect* effects = nullptr;
    tZQSnd_Variables* blocks = nullptr;
    tZQSnd_Variable* vars = nullptr;
    if (!problem.Text()[0])
    {
        tables = ClaimTables(numEffects, numEffects, totalVars, effects, blocks, vars);
        if (!tables)
            problem.Set("No memory for its %d effects", numEffects);
    }
    if (!problem.Text()[0])
    {
        tZQSnd_Variable* next = vars;
        for (int32_t e = 0; e < numEffects; ++e)
        {
            const uint32_t at = kHeaderBytesEID + static_cast<uint32_t>(e) * kEffectBytes;
            uint32_t nameOffset = 0, typeID = 0, varsOffset = 0;
            image.Word(at + 4, nameOffset);
            image.Word(at + 8, typeID);
            image.Word(at + 12, varsOffset);
            tZQSnd_Effect& effect = effects[e];
            effect.m_pModEffect = nullptr;
            effect.m_pCurHandle = nullptr;
            effect.m_pName = image.String(nameOffset);
            effect.m_pVars = &blocks[e];
            next += ReadVars(image, varsOffset, &blocks[e], next, problem);
            effect.m_pType = zqf->FindType(static_cast<int32_t>(typeID));
            ZQASSERT(effect.m_pType, "6;FindType failed");

            // An own variable named like a type variable overrides it and shares its slot; the others take
            // slots of their own after the type's.
            int32_t slots = effect.GetNumTypeVars();
            for (int32_t v = 0; v < effect.m_pVars->m_NumVars; ++v)
            {
                tZQSnd_Variable& var = effect.m_pVars->m_Vars[v];
                tZQSnd_Variable* typeVar = nullptr;
                const int32_t index = effect.m_pType ? effect.m_pType->m_pVars->FindVar(var.m_pName, typeVar) : -1;
                if (index >= 0)
                    var.m_Flags |= tZQSnd_Variable::FLAG_OVERRIDE | static_cast<uint32_t>(index)
                                                                        << tZQSnd_Variable::OVERRIDE_SLOT_SHIFT;
                else
                    ++slots;
            }
            if (slots > kMaxSlots)
            {
                problem.Set("Effect %s needs %d variable slots; a sound holds at most %d", effect.m_pName, slots,
                            kMaxSlots);
                break;
            }
        }
    }

    if (problem.Text()[0])
    {
        ZQASSERTF(false, ("%s: %s", path ? path : "(sound bank)", problem.Text()));
        tZODov::Release(tables);
        tZODov::Release(imageData);
        return nullptr;
    }
    tZQSnd_EIDHeader* bank = ZQNEW(tZODov::NORMAL) tZQSnd_EIDHeader;
    if (!bank)
    {
        tZODov::Release(tables);
        tZODov::Release(imageData);
        return nullptr;
    }
    bank->m_Version = version;
    bank->m_NumEffects = numEffects;
    bank->m_Effects = numEffects > 0 ? effects : nullptr;
    bank->m_pImage = imageData;
    bank->m_pTables = tables;
    bank->m_bSwapped = image.Swapped();
    return bank;
}

tZQSnd_EIDHeader::~tZQSnd_EIDHeader()
{
    tZQSndI* manager = m_pZQSndI;
    if (manager)
        manager->GetLock().Lock(tZQMutex::WAIT_INFINITE);
    if (manager && m_NumEffects > 0)
        manager->ReleaseAllHandlesUsingEffectRange(&m_Effects[0], &m_Effects[m_NumEffects - 1]);
    for (int32_t e = 0; e < m_NumEffects; ++e)
    {
        if (tZQSnd_ModEffect* modEffect = m_Effects[e].m_pModEffect)
        {
            m_Effects[e].m_pModEffect = nullptr;
            modEffect->Release();
        }
    }
    if (manager)
    {
        manager->UnregisterEID(this);
        manager->CollectGarbage();
        manager->GetLock().Unlock();
    }
    tZODov::Release(m_pTables);
    tZODov::Release(m_pImage);
}

tZQSnd_EffectIterator* tZQSnd_EIDHeader::GetEffectIterator()
{
    if (m_NumEffects <= 0)
        return ZQNEW(tZODov::NORMAL) tZQSnd_IEffectIterator(nullptr, nullptr);
    return ZQNEW(tZODov::NORMAL) tZQSnd_IEffectIterator(&m_Effects[0], &m_Effects[m_NumEffects - 1]);
}

const char* tZQSnd_EIDHeader::GetEffect(int32_t index)
{
    const tZQSnd_Effect* effect = GetEffectAt(index);
    return effect ? effect->m_pName : nullptr;
}

int32_t tZQSnd_EIDHeader::GetNumEffects()
{
    return m_NumEffects;
}

tZQSnd_Block* tZQSnd_EIDHeader::GetNext()
{
    return m_pNext;
}

const char* tZQSnd_IEffectIterator::GetName()
{
    return m_pEffect ? m_pEffect->m_pName : nullptr;
}

bool tZQSnd_IEffectIterator::Next()
{
    if (!m_pEffect || m_pEffect >= m_pLastEffect)
        return false;
    ++m_pEffect;
    return true;
}

// ---- Finding an effect by name ----------------------------------------------------------------------------------

tZQSnd_IDMatch EffectIDCompare(const char* request, const char* name, int32_t maxLength)
{
    bool digitsSeen = false;
    for (int32_t i = 0;;)
    {
        const char a = Upper(request[i]);
        const char b = Upper(name[i]);
        if (a == '#')
            return {true, i};
        if (a == '\0')
            return b == '\0' ? tZQSnd_IDMatch{digitsSeen, i} : tZQSnd_IDMatch{false, 0};
        // A name that ends before the request cannot end with it; nothing past its end is read.
        if (b == '\0')
            return {false, 0};
        if (a == '%')
        {
            if (b < '0' || b > '9')
                return {false, 0};
            digitsSeen = true;
        }
        if (a != b && !digitsSeen)
            return {false, 0};
        ++i;
        if (maxLength >= 0 && i >= maxLength)
            return {true, i};
    }
}

tZQSnd_Effect* tZQSnd_EIDHeader::FindEffect(const char* request)
{
    if (!request)
        return nullptr;
    for (int32_t e = 0; e < m_NumEffects; ++e)
    {
        tZQSnd_Effect* effect = &m_Effects[e];
        if (!effect->m_pModEffect)
            continue;
        const tZQSnd_IDMatch match = EffectIDCompare(request, effect->m_pName, -1);
        if (match.Length == 0)
            continue;
        if (!match.bWild)
            return effect;
        uint32_t count = 0, unweighted = 0;
        tZQSnd_Effect* chosen = GetWeightedEffect(request, effect, count, unweighted, match.Length);
        AdjustWeightings(request, chosen, effect, count, unweighted, match.Length);
        return chosen;
    }
    return nullptr;
}

tZQSnd_Effect* tZQSnd_EIDHeader::GetWeightedEffect(const char* request, tZQSnd_Effect* first, uint32_t& count,
                                                   uint32_t& unweighted, int32_t length)
{
    tZQSnd_Effect* const end = m_Effects + m_NumEffects;
    float sum = 0.0f;
    tZQSnd_Effect* last = first;
    for (tZQSnd_Effect* effect = first; effect < end; ++effect)
    {
        if (!EffectIDCompare(request, effect->m_pName, length).bWild)
            continue;
        last = effect;
        ++count;
        tZQSnd_Variable* weighting = nullptr;
        if (effect->FindVar("WEIGHTING", weighting) >= 0)
            sum += weighting->GetSlotValue();
        else
            ++unweighted;
    }
    const float total = sum + static_cast<float>(unweighted);
    const float r = ZQAlgebra_RndF(total);
    float start = 0.0f;
    for (tZQSnd_Effect* effect = first; effect < end; ++effect)
    {
        if (!EffectIDCompare(request, effect->m_pName, length).bWild)
            continue;
        tZQSnd_Variable* weighting = nullptr;
        const float weight = effect->FindVar("WEIGHTING", weighting) >= 0 ? weighting->GetSlotValue() : 1.0f;
        if (r >= start && r < start + weight)
            return effect;
        start += weight;
    }
    return last;
}

void tZQSnd_EIDHeader::AdjustWeightings(const char* request, tZQSnd_Effect* chosen, tZQSnd_Effect* first,
                                        uint32_t count, uint32_t unweighted, int32_t length)
{
    tZQSnd_Variable* weighting = nullptr;
    if (chosen->FindVar("WEIGHTING", weighting) < 0 || weighting->IsString())
        return;
    const float w = weighting->m_Value.m_Frac;
    weighting->m_Value.m_Frac = 0.5f * w;
    const float share = w - 0.5f * w;
    // The others that share it: every member but the chosen one, less those without a weighting. None: the
    // half taken off stays off.
    const uint32_t sharers = count - 1 - unweighted;
    if (!(share > 0.0f) || sharers == 0)
        return;
    const float part = share / static_cast<float>(sharers);
    tZQSnd_Effect* const end = m_Effects + m_NumEffects;
    for (tZQSnd_Effect* effect = first; effect < end; ++effect)
    {
        if (effect == chosen || !EffectIDCompare(request, effect->m_pName, length).bWild)
            continue;
        tZQSnd_Variable* other = nullptr;
        if (effect->FindVar("WEIGHTING", other) >= 0 && !other->IsString())
            other->m_Value.m_Frac += part;
    }
}
