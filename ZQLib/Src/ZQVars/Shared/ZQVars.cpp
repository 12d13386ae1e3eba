// The store: its block, creation, loading, look-ups and the by-ID accessors.
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQVars/Shared/ZQVarsInternal.h"
#include "ZQVars/Shared/ZQVarsText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

using namespace ZQVarsInternal;

namespace
{
// Every claim of the store goes through here: normal memory, zero-filled, 16-byte alignment. A size beyond the
// heap's 32-bit sizes is a failed claim.
tValue* ClaimBlock(size_t bytes)
{
    // Checked before the cast below, which would otherwise turn a larger size into a wrong or
    // negative one.
    if (bytes > INT32_MAX)
        return nullptr;
    return static_cast<tValue*>(ZQCLAIM(static_cast<int32_t>(bytes), tZODov::NORMAL | tZODov::ZERO | 0x400));
}

// Not tZODov::CheckAddress: on this host it accepts only the emulated arenas, and the program image (literals,
// statics) and host memory lie outside them, yet texts stored by pointer come from there as often as from the
// heap. No test here tells such an address from a wild one, so every address passes.
bool TextAddressIsValid(const char*)
{
    return true;
}

// Folds only A to Z, without regard to locale; other bytes must match exactly.
bool SameNameNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

int32_t RoundUp(int32_t value, int32_t alignment)
{
    // Works for alignments that are not powers of two as well: 5 with alignment 4 gives 8, and an
    // alignment of 0 or 1 leaves the value alone.
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Data indices are signed 16-bit words.
constexpr int32_t MAX_SPACE = 0x7FFF;

// Reads of the record are held to its size, whoever reads (the store or a BackwardsCompatibility override).
class tRecordReader final : public tZQVarsReader
{
  public:
    tRecordReader(tZQVarsReader& File, int32_t Size) : m_File(File), m_Left(Size) {}

    // The budget is tested before the file is touched, so a refused read does not move the
    // underlying reader.
    bool Get16(int16_t* pValue) override { return Take(2) && m_File.Get16(pValue); }
    bool Get32(int32_t* pValue) override { return Take(4) && m_File.Get32(pValue); }
    bool Get32s(int32_t* pValues, int32_t Count) override
    {
        // Count is widened to 64 bits before the multiplication, so a huge count from the record
        // cannot wrap to a small byte size.
        return Count >= 0 && Take(int64_t{Count} * 4) && m_File.Get32s(pValues, Count);
    }
    bool Get8s(int8_t* pBytes, int32_t Count) override
    {
        return Count >= 0 && Take(Count) && m_File.Get8s(pBytes, Count);
    }

  private:
    // A refused request takes nothing from the budget, so a smaller read may still succeed
    // afterwards.
    bool Take(int64_t bytes)
    {
        if (bytes > m_Left)
            return false;
        m_Left -= bytes;
        return true;
    }

    tZQVarsReader& m_File;
    int64_t m_Left;
};
} // namespace

tZQVars::tZQVars() : m_NumLocalVars(0), m_LocalVarSpace(0), m_pVars(nullptr), m_pValues(nullptr), m_pCopiedFrom(nullptr)
{
}

tZQVars::~tZQVars()
{
    ReleaseVars();
}

// Called by LoadVars for an inherited ID that no parent defines. Returning true means the value
// has been consumed from File, because the loader reads the next ID right after it. The request
// climbs the parent chain and fails at a store without a parent.
bool tZQVars::BackwardsCompatibility(tZQVarsReader& File, int32_t Id)
{
    tZQVars* parent = GetInheritedVars();
    return parent != nullptr && parent->BackwardsCompatibility(File, Id);
}

// Null means no parent and ends the recursion of all the chain walks here.
tZQVars* tZQVars::GetInheritedVars() const
{
    return nullptr;
}

// Counted in value words, not bytes, over the whole chain: a parent needing 6 words and 4 own
// words give 10.
int32_t tZQVars::GetSpaceRequired() const
{
    const tZQVars* parent = GetInheritedVars();
    return m_LocalVarSpace + (parent != nullptr ? parent->GetSpaceRequired() : 0);
}

// The block holds the inherited values, then the own values, then the own descriptors, then the
// text pool of a loaded record. This is the byte offset of the descriptors, rounded up for their
// alignment: with 4-byte words and 8-byte alignment, 3 words end at 12 and the descriptors start
// at 16.
size_t tZQVars::DescriptorOffset() const
{
    const size_t valueBytes = static_cast<size_t>(GetSpaceRequired()) * sizeof(tValue);
    return (valueBytes + alignof(tVar) - 1) / alignof(tVar) * alignof(tVar);
}

// Leaves the variable count and the value space as they are, because InitVars calls this first and
// then sizes the new block from them. Callers that want an empty store reset both themselves.
void tZQVars::ReleaseVars()
{
    if (m_pValues != nullptr)
    {
        // Every variable whose value lies in this block: the own ones and those of the parent it was copied from.
        for (int32_t i = 0; i < m_NumLocalVars && m_pVars != nullptr; ++i)
            ReleaseText(m_pVars[i], m_pValues);
        // Inherited texts can only be found through the parent's descriptors, so the parent must
        // still exist here, with the layout it had when its values were copied.
        if (m_pCopiedFrom != nullptr)
        {
            const int32_t inherited = m_pCopiedFrom->GetNumVars();
            for (int32_t i = 0; i < inherited; ++i)
                ReleaseText(*m_pCopiedFrom->GetVar(i), m_pValues);
        }
        // The own descriptors lie in this block too, so every text has to be released before it
        // goes.
        tZODov::Release(m_pValues);
    }
    m_pValues = nullptr;
    m_pVars = nullptr;
    m_pCopiedFrom = nullptr;
}

// Builds the block for the counts already set in m_NumLocalVars and m_LocalVarSpace. ExtraSpace is
// the room in bytes after the values, and the caller must include the descriptors in it. On a
// failed claim the store has no block but keeps its counts, which the callers then deal with.
bool tZQVars::InitVars(int32_t ExtraSpace)
{
    // The old block's descriptors and values go with it.
    ReleaseVars();
    const tZQVars* parent = GetInheritedVars();
    const size_t total = DescriptorOffset() + static_cast<size_t>(std::max(ExtraSpace, 0));
    // No values, descriptors or pool: success without a block, so m_pValues may be null in a valid
    // store.
    if (total == 0)
        return true;
    m_pValues = ClaimBlock(total);
    if (m_pValues == nullptr)
        return false;
    m_pVars =
        m_NumLocalVars > 0 ? reinterpret_cast<tVar*>(reinterpret_cast<char*>(m_pValues) + DescriptorOffset()) : nullptr;
    if (parent != nullptr)
    {
        parent->CopyVars(m_pValues);
        // Set only once the copied words are in place, since ReleaseVars and ZeroVars take it as
        // the sign that this block holds inherited values to release.
        m_pCopiedFrom = parent;
        const int32_t inherited = parent->GetNumVars();
        for (int32_t i = 0; i < inherited; ++i)
            TakeText(*parent->GetVar(i), m_pValues);
    }
    return true;
}

// Writes the chain's values root first and returns the position after the last word. With 4 words
// in the root and 6 here, the root fills words 0 to 3 and this store copies its own words 4 to 9
// behind them. That order lets one data index serve in the block of every store further down the
// chain.
tVar::tValue* tZQVars::CopyVars(tVar::tValue* pValues) const
{
    const tZQVars* parent = GetInheritedVars();
    const int32_t inherited = parent != nullptr ? parent->GetSpaceRequired() : 0;
    if (parent != nullptr)
        pValues = parent->CopyVars(pValues);
    // A store without a block copies nothing, yet the returned position still moves past its
    // words, so later levels land where their data indices expect them.
    if (m_LocalVarSpace > 0 && m_pValues != nullptr)
        std::memcpy(pValues, m_pValues + inherited, sizeof(tValue) * static_cast<size_t>(m_LocalVarSpace));
    return pValues + m_LocalVarSpace;
}

// Prepares NumVars blank descriptors and Bytes of own value space; CreateVar then fills the
// descriptors in. Any earlier contents are gone even when this fails.
bool tZQVars::CreateVars(int32_t NumVars, int32_t Bytes)
{
    ReleaseVars();
    m_NumLocalVars = 0;
    m_LocalVarSpace = 0;
    const tZQVars* parent = GetInheritedVars();
    const int32_t inherited = parent != nullptr ? parent->GetSpaceRequired() : 0;
    // Partial words round up, so 10 bytes take 3 words. The sum is made in 64 bits so that a size
    // near the 32-bit limit cannot wrap past the check below.
    const int64_t words = (int64_t{Bytes} + 3) / 4;
    const bool fits = NumVars >= 0 && NumVars <= MAX_SPACE && Bytes >= 0 && inherited + words <= MAX_SPACE;
    ZQASSERT(fits, "tZQVars::CreateVars\nToo many variables or too much space for a store");
    if (!fits)
        return false;
    m_NumLocalVars = static_cast<int16_t>(NumVars);
    m_LocalVarSpace = static_cast<int16_t>(words);
    // DescriptorOffset covers only the values, so the descriptors' own bytes are asked for as
    // extra space.
    if (!InitVars(NumVars * static_cast<int32_t>(sizeof(tVar))))
    {
        m_NumLocalVars = 0;
        m_LocalVarSpace = 0;
        return false;
    }
    for (int32_t i = 0; i < m_NumLocalVars; ++i)
    {
        m_pVars[i].m_pName = nullptr;
        m_pVars[i].m_ID = 0;
        m_pVars[i].m_Flags = 0;
        // Each blank descriptor starts at the first own word. CreateVar reads this index as the
        // old position of the value and shifts the later ones as it goes.
        m_pVars[i].m_DataIndex = static_cast<int16_t>(inherited);
    }
    return true;
}

namespace
{
// The own words a list needs, laid out from where the own values start so that alignment matches CreateVar's.
template <typename Item> int32_t ListWords(const Item* pItems, int32_t inherited, int32_t* pCount)
{
    // Starting from the inherited words matters for padding: with 5 inherited words, an item of
    // size 4 and alignment 4 goes from 5 to 8 and ends at 12, so the list needs 7 own words, not
    // 4.
    int32_t position = inherited;
    int32_t count = 0;
    // A null name ends the list, so an item without a name cannot be part of it.
    for (const Item* item = pItems; item->pName != nullptr; ++item, ++count)
    {
        const tVar::tTypeSize& ts = tVar::TypeSizes[item->Type & 0xF];
        position = RoundUp(position, ts.Alignment);
        int32_t size = ts.Size;
        // A negative table size marks a type whose size each variable sets for itself.
        if (size < 0)
        {
            if constexpr (std::is_same_v<Item, tZQVars::tVarCreationItemVariableSize>)
            {
                // One word for the element count, then the elements; CreateVar reserves the same.
                size = item->Size + 1;
            }
            else
            {
                ZQASSERT(false, "tZQVars::CreateVarsFromList\nCant handle negative sized variables");
                size = 1; // an empty array
            }
        }
        position += size;
    }
    *pCount = count;
    return position - inherited;
}
} // namespace

// Measures the list first, then creates the variables in order. The first one that fails ends the
// loop with false, and those created before it stay in the store.
bool tZQVars::CreateVarsFromList(const tVarCreationItem* pItems)
{
    const tZQVars* parent = GetInheritedVars();
    int32_t count = 0;
    const int32_t words = ListWords(pItems, parent != nullptr ? parent->GetSpaceRequired() : 0, &count);
    bool result = CreateVars(count, words * 4);
    for (int32_t i = 0; result && i < count; ++i)
    {
        const tVarCreationItem& item = pItems[i];
        // No value and a size of 0: an array type gets just its count word, the single word
        // ListWords allowed for it.
        result = CreateVar(i, item.Type, item.pName, item.ID, item.Flags, nullptr, 0) != nullptr;
    }
    return result;
}

// As above, but each item brings its own element count for array types.
bool tZQVars::CreateVarsFromList(const tVarCreationItemVariableSize* pItems)
{
    const tZQVars* parent = GetInheritedVars();
    int32_t count = 0;
    const int32_t words = ListWords(pItems, parent != nullptr ? parent->GetSpaceRequired() : 0, &count);
    bool result = CreateVars(count, words * 4);
    for (int32_t i = 0; result && i < count; ++i)
    {
        const tVarCreationItemVariableSize& item = pItems[i];
        result = CreateVar(i, item.Type, item.pName, item.ID, item.Flags, nullptr, item.Size) != nullptr;
    }
    return result;
}

// Gives descriptor Index a type, name and ID, and moves the value words so that its value follows
// that of Index - 1. Variables should therefore be created in ascending order. The checks come
// before any change, so a refused call leaves the store as it was.
tVar* tZQVars::CreateVar(int32_t Index, tVar::tType Type, const char* pName, int32_t ID, uint16_t Flags,
                         const tVar::tValue* pValue, int32_t NewSize)
{
    const bool inRange = Index >= 0 && Index < m_NumLocalVars && m_pVars != nullptr;
    ZQASSERTL(inRange, ASSERT_FATAL, "8^QJ;Index out of range");
    if (!inRange)
        return nullptr;
    Type = static_cast<tVar::tType>(Type & 0xF);
    // Blank descriptors from CreateVars have ID 0, so the duplicate search below would find one of
    // those.
    ZQASSERT(ID != 0, "8^QJ;Asset ID of zero is not recommended (duplicate variable assertion may be erroneous)");
    // Duplicates are reported but not refused here. FindVar returns the first match and asks the
    // parent first, so an inherited variable hides an own one with the same ID or name.
    ZQASSERTF(FindVar(ID) == nullptr, ("8^QJ;Duplicate variable ID found named %s", pName != nullptr ? pName : "NULL"));
    ZQASSERTF(pName == nullptr || FindVar(pName) == nullptr,
              ("8^QJ;Duplicate variable Name found named %s", pName != nullptr ? pName : "NULL"));

    tVar& var = m_pVars[Index];
    const int32_t total = GetSpaceRequired();
    const int32_t d0 = var.m_DataIndex;
    const tVar::tType oldType = var.GetVarType();
    const int32_t s0 = std::max<int32_t>(tVar::TypeSizes[oldType].Size, 0);

    const bool variable = IsVariableSize(Type);
    // For array types this is the count word plus NewSize elements, a negative size counting as 0:
    // NewSize 3 takes 4 words.
    const int32_t s1 = variable ? std::max(NewSize, 0) + 1 : tVar::TypeSizes[Type].Size;
    int32_t d1 = d0;
    if (Index > 0)
    {
        const tVar& prev = m_pVars[Index - 1];
        // SlotWords needs the block as well as the descriptor, so the previous variable must
        // already have its value words in place.
        d1 = prev.m_DataIndex + SlotWords(prev, m_pValues);
    }
    d1 = RoundUp(d1, tVar::TypeSizes[Type].Alignment);

    // Everything is checked before anything moves: the new value and every later one must stay inside the
    // store's value space.
    const int32_t delta = (d1 + s1) - (d0 + s0);
    // delta is how far the end of this value moves, and all later values move with it. If a
    // one-word value at index 5 becomes three words at 5, its end goes from 6 to 8, delta is 2,
    // and a following value at 6 moves to 8.
    bool fits = d1 + s1 <= total;
    for (int32_t i = Index + 1; fits && i < m_NumLocalVars; ++i)
        fits = m_pVars[i].m_DataIndex + delta >= 0 &&
               m_pVars[i].m_DataIndex + delta + SlotWords(m_pVars[i], m_pValues) <= total;
    ZQASSERTL(fits, ASSERT_FATAL, "Memory overflow in variable storage");
    if (!fits)
        return nullptr;

    // The texts of the old value go before its words are moved or reused.
    ReleaseText(var, m_pValues);

    // Only the pointer is stored, so the name must live as long as the variable.
    var.m_pName = pName;
    var.m_ID = ID;
    // The type sits in the top four bits and the caller's flags in the lower twelve: type 3 with
    // flags 0x0005 is stored as 0x3005. Flag bits above the twelfth are dropped.
    var.m_Flags = static_cast<uint16_t>((Flags & 0x0FFF) | (Type << 12));

    tValue* values = m_pValues;
    if (d1 != d0 || s1 != s0)
    {
        const int32_t oldEnd = d0 + s0, newEnd = d1 + s1;
        // The number of words after the value that fit both at their old and at their new place.
        // With 20 words in total, an old end of 6 and a new end of 8, that is 12: words 6 to 17
        // move to 8 to 19.
        const int32_t count = total - std::max(oldEnd, newEnd);
        if (count > 0)
        {
            // The ranges may overlap, so this has to be memmove.
            std::memmove(values + newEnd, values + oldEnd, sizeof(tValue) * static_cast<size_t>(count));
            // Words left behind by the move are copies (text handles among them): clear them.
            for (int32_t w = oldEnd; w < oldEnd + count; ++w)
                if (w < newEnd || w >= newEnd + count)
                    values[w].m_Integer = 0;
        }
        if (pValue != nullptr)
        {
            // pValue must supply all s1 words, for an array type including the count word, which
            // is overwritten below.
            std::memcpy(values + d1, pValue, sizeof(tValue) * static_cast<size_t>(s1));
        }
        else if (HoldsText(Type))
        {
            // Leftover bits in a text word would be taken for a handle, so they must be zero.
            std::memset(values + d1, 0, sizeof(tValue) * static_cast<size_t>(s1));
        }
        if (variable)
            values[d1].m_Integer = NewSize;
        // The words after this value have moved by delta, so the descriptors that point at them
        // follow.
        for (int32_t i = Index + 1; i < m_NumLocalVars; ++i)
            m_pVars[i].m_DataIndex = static_cast<int16_t>(m_pVars[i].m_DataIndex + delta);
        var.m_DataIndex = static_cast<int16_t>(d1);
        // TakeText gets only the descriptor and the block, so the type and the new data index must
        // be set before this call.
        if (pValue != nullptr)
            TakeText(var, values);
    }
    else if (HoldsText(Type))
    {
        // The same words: whatever non-text value they held is no handle.
        if (pValue == nullptr)
            std::memset(values + d1, 0, sizeof(tValue) * static_cast<size_t>(s1));
    }
    return &var;
}

// Reads a record made of a 12-byte header, the inherited values that differ as ID and value pairs
// ended by -1, the own variables, and last the text pool. The old contents are released before
// anything is read, so a refused record does not bring them back.
bool tZQVars::LoadVars(tZQVarsReader& File, int32_t DataSize, int32_t Version)
{
    ReleaseVars();
    m_NumLocalVars = 0;
    m_LocalVarSpace = 0;
    if (Version != 2 || DataSize < 0)
        return false;

    tRecordReader in(File, DataSize);
    int16_t numVars = 0, space = 0;
    int32_t stringBytes = 0, id = 0;
    // The fourth header field is already the first inherited ID, or -1 when there is none.
    if (!in.Get16(&numVars) || !in.Get16(&space) || !in.Get32(&stringBytes) || !in.Get32(&id))
        return false;

    // The counts must describe a record that fits its data: each own variable takes at least four words, the
    // pool its bytes, and every value must be addressable by a 16-bit data index.
    tZQVars* parent = GetInheritedVars();
    const int32_t inherited = parent != nullptr ? parent->GetSpaceRequired() : 0;
    // The four words are name offset, ID, flags and at least one word of value. Two variables with
    // 20 bytes of text need at least 12 + 32 + 20 = 64 bytes.
    const int64_t least = 12 + int64_t{numVars} * 16 + stringBytes;
    const bool sane =
        numVars >= 0 && space >= 0 && stringBytes >= 0 && least <= DataSize && inherited + space <= MAX_SPACE;
    ZQASSERTF(sane, ("Variable record does not fit its data (%d variables, %d words, %d string bytes in %d bytes)",
                     numVars, space, stringBytes, DataSize));
    if (!sane)
        return false;

    m_NumLocalVars = numVars;
    m_LocalVarSpace = space;
    // One byte more than the pool: whatever the record holds, its last text ends.
    if (!InitVars(numVars * static_cast<int32_t>(sizeof(tVar)) + stringBytes + 1))
    {
        m_NumLocalVars = 0;
        return false;
    }
    // The pool follows the descriptors. It is still all zeros while the values load, as its bytes
    // come last in the record.
    char* pool = reinterpret_cast<char*>(m_pValues) + DescriptorOffset() + sizeof(tVar) * static_cast<size_t>(numVars);

    // Until a descriptor has its value it does not count.
    const int16_t wanted = m_NumLocalVars;
    m_NumLocalVars = 0;
    // Variables completed before a failure stay counted, so that the next ReleaseVars still
    // releases their texts.
    auto fail = [&]
    {
        if (m_NumLocalVars == 0)
            m_pVars = nullptr;
        return false;
    };

    while (id != -1)
    {
        ZQASSERT(parent != nullptr, "Attempted to load variable asset that contains inherited variables when asset "
                                    "does not inherit any variables");
        if (parent == nullptr)
            return fail();
        // The descriptor belongs to the parent, but the value is written to this store's copy; the
        // parent keeps its own value.
        if (const tVar* var = parent->FindVar(id))
        {
            // The value takes at most the room its variable has in this block.
            const int32_t room = std::min(SlotWords(*var, m_pValues), inherited - var->m_DataIndex);
            if (var->LoadValue(in, m_pValues, pool, stringBytes, room) < 1)
            {
                ZQASSERTF(false, ("Inherited variable %08x: its value does not fit the record or its room",
                                  static_cast<unsigned>(id)));
                return fail();
            }
        }
        else if (!BackwardsCompatibility(in, id))
        {
            // Without knowing the value's size the loader cannot find the next ID, so the load
            // ends here.
            ZQASSERT(false, "Value found for an inherited parameter which no longer exists");
            return fail();
        }
        if (!in.Get32(&id))
            return fail();
    }

    const int32_t end = inherited + space;
    // Own values start after the inherited ones, and each begins where the word count returned for
    // the one before it ends. With 4 inherited words and a first value of 1 word, the data indices
    // are 4 and 5.
    int32_t position = inherited;
    for (int16_t i = 0; i < wanted; ++i)
    {
        int32_t nameOffset = 0, varId = 0, flags = 0;
        if (!in.Get32(&nameOffset) || !in.Get32(&varId) || !in.Get32(&flags))
            return fail();
        // An offset inside the pool is enough for the name to end, thanks to the extra zero byte
        // behind the pool.
        const bool named = nameOffset >= 0 && nameOffset < stringBytes;
        ZQASSERTF(named,
                  ("Variable %08x names text outside the record (%d)", static_cast<unsigned>(varId), nameOffset));
        if (!named)
            return fail();
        tVar& var = m_pVars[i];
        var.m_pName = pool + nameOffset;
        var.m_ID = varId;
        var.m_Flags = static_cast<uint16_t>(flags & 0xFFFF);
        var.m_DataIndex = static_cast<int16_t>(position);
        const int32_t words = var.LoadValue(in, m_pValues, pool, stringBytes, end - position);
        if (words < 1)
        {
            ZQASSERTF(false, ("Variable %08x: its value does not fit the record or the stated space",
                              static_cast<unsigned>(varId)));
            return fail();
        }
        position += words;
        // Counted only now that its value is complete; a failure at the next variable leaves
        // exactly i + 1 to release.
        m_NumLocalVars = static_cast<int16_t>(i + 1);
    }
    m_pVars = wanted > 0 ? m_pVars : nullptr;

    // Names and pool texts set up above become readable only with this read.
    if (stringBytes > 0 && !in.Get8s(reinterpret_cast<int8_t*>(pool), stringBytes))
        return false;
    return true;
}

// Searches the parent chain first, then the own variables. The result may be a descriptor owned by
// a parent, and its data index is valid in this store's block too, because inherited values have
// the same place there.
tVar* tZQVars::FindVar(int32_t ID) const
{
    if (const tZQVars* parent = GetInheritedVars())
    {
        if (tVar* var = parent->FindVar(ID))
            return var;
    }
    for (int32_t i = 0; i < m_NumLocalVars && m_pVars != nullptr; ++i)
    {
        if (m_pVars[i].m_ID == ID)
            return &m_pVars[i];
    }
    return nullptr;
}

tVar* tZQVars::FindVar(const char* pVarName) const
{
    // A null name matches nothing, not even a variable that has no name.
    if (pVarName == nullptr)
        return nullptr;
    if (const tZQVars* parent = GetInheritedVars())
    {
        if (tVar* var = parent->FindVar(pVarName))
            return var;
    }
    for (int32_t i = 0; i < m_NumLocalVars && m_pVars != nullptr; ++i)
    {
        if (m_pVars[i].m_pName != nullptr && SameNameNoCase(m_pVars[i].m_pName, pVarName))
            return &m_pVars[i];
    }
    return nullptr;
}

int32_t tZQVars::GetNumVars() const
{
    const tZQVars* parent = GetInheritedVars();
    return m_NumLocalVars + (parent != nullptr ? parent->GetNumVars() : 0);
}

// Numbers the own variables first and the parent's after them, the reverse of the order of their
// values in the block. With 3 own variables, index 4 is the parent's variable 1.
tVar* tZQVars::GetVar(int32_t Index) const
{
    const bool inRange = Index >= 0 && Index < GetNumVars();
    ZQASSERTF(inRange, ("AssetEx GetVar index (%d) out of range (%d)", Index, m_NumLocalVars));
    if (!inRange)
        return nullptr;
    if (Index < m_NumLocalVars)
        return &m_pVars[Index];
    // The range check above counts the parents' variables, so an index that gets here implies a
    // parent.
    return GetInheritedVars()->GetVar(Index - m_NumLocalVars);
}

// Clears own and inherited values but keeps the descriptors, which lie behind the value words.
// Texts are released first, while their handles can still be read.
void tZQVars::ZeroVars()
{
    if (m_pValues == nullptr)
        return;
    for (int32_t i = 0; i < m_NumLocalVars && m_pVars != nullptr; ++i)
        ReleaseText(m_pVars[i], m_pValues);
    if (m_pCopiedFrom != nullptr)
    {
        const int32_t inherited = m_pCopiedFrom->GetNumVars();
        for (int32_t i = 0; i < inherited; ++i)
            ReleaseText(*m_pCopiedFrom->GetVar(i), m_pValues);
    }
    std::memset(m_pValues, 0, sizeof(tValue) * static_cast<size_t>(GetSpaceRequired()));
}

// Shared by the by-ID accessors. bGetter changes only the report. A store without a block finds
// nothing, even if a parent knows the ID, because there are no words here to read or write.
tVar* tZQVars::FindOrReport(int32_t ID, bool bGetter) const
{
    tVar* var = m_pValues != nullptr ? FindVar(ID) : nullptr;
    if (bGetter)
    {
        ZQASSERTF(var != nullptr, ("8;Variable %08x does not exist", static_cast<unsigned>(ID)));
    }
    else
    {
        ZQASSERT(var != nullptr, "8;Variable does not exist");
    }
    return var;
}

// The value is read from this store's block even when a parent owns the descriptor. A missing
// variable gives 0 after the report, which the caller cannot tell from a stored 0.
int32_t tZQVars::GetInteger(int32_t ID) const
{
    const tVar* var = FindOrReport(ID, true);
    return var != nullptr ? var->GetInteger(m_pValues) : 0;
}

int32_t tZQVars::GetInteger(int32_t ID, uint32_t Index) const
{
    // Index is passed on to the variable without a check here.
    const tVar* var = FindOrReport(ID, true);
    return var != nullptr ? var->GetInteger(m_pValues, Index) : 0;
}

int32_t tZQVars::GetInteger(const char* pVarName) const
{
    // Does not go through FindOrReport, which looks up IDs only, so the test for a missing block
    // is repeated.
    const tVar* var = m_pValues != nullptr ? FindVar(pVarName) : nullptr;
    ZQASSERTF(var != nullptr, ("8;Variable \"%s\" does not exist", pVarName != nullptr ? pVarName : "NULL"));
    return var != nullptr ? var->GetInteger(m_pValues) : 0;
}

float tZQVars::GetFloat(int32_t ID) const
{
    const tVar* var = FindOrReport(ID, true);
    return var != nullptr ? var->GetFloat(m_pValues) : 0.0f;
}

const char* tZQVars::GetString(int32_t ID) const
{
    const tVar* var = FindOrReport(ID, true);
    // Null stands for a missing variable, so callers must be ready for it.
    return var != nullptr ? var->GetString(m_pValues) : nullptr;
}

const char* tZQVars::GetString(int32_t ID, uint32_t Index) const
{
    const tVar* var = FindOrReport(ID, true);
    return var != nullptr ? var->GetString(m_pValues, Index) : nullptr;
}

zqvector tZQVars::GetZQVector(int32_t ID) const
{
    const tVar* var = FindOrReport(ID, true);
    return var != nullptr ? var->GetZQVector(m_pValues) : zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

void tZQVars::GetMSMatrix(msmatrix* pmMatrix, int32_t ID) const
{
    // When the variable is missing, pmMatrix is left untouched.
    if (const tVar* var = FindOrReport(ID, true))
        var->GetMSMatrix(pmMatrix, m_pValues);
}

// Changes only this store's copy: the parent keeps its value, and so do stores that copied from
// this one earlier. A missing ID changes nothing.
void tZQVars::SetInteger(int32_t ID, int32_t Value)
{
    if (const tVar* var = FindOrReport(ID, false))
        var->SetInteger(m_pValues, Value);
}

void tZQVars::SetInteger(int32_t ID, int32_t Value, uint32_t Index)
{
    if (const tVar* var = FindOrReport(ID, false))
        var->SetInteger(m_pValues, Value, Index);
}

namespace
{
const char* CheckedText(const char* pValue)
{
    // Null passes through, so a null text reaches the variable as null.
    if (pValue == nullptr || TextAddressIsValid(pValue))
        return pValue;
    ZQASSERTF(false, ("tZQVars::SetString-> Caught invalid address %08X",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(pValue))));
    return "ADDRESS_ERROR";
}
} // namespace

void tZQVars::SetString(int32_t ID, const char* pValue)
{
    // Checked before the look-up, so a bad address is reported even when the ID does not exist.
    pValue = CheckedText(pValue);
    if (const tVar* var = FindOrReport(ID, false))
        var->SetString(m_pValues, pValue);
}

void tZQVars::SetString(int32_t ID, const char* pValue, uint32_t Index)
{
    pValue = CheckedText(pValue);
    if (const tVar* var = FindOrReport(ID, false))
        var->SetString(m_pValues, pValue, Index);
}

void tZQVars::SetMSMatrix(int32_t ID, const msmatrix* pValue)
{
    if (const tVar* var = FindOrReport(ID, false))
        var->SetMSMatrix(m_pValues, pValue);
}
