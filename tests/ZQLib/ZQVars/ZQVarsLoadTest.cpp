// Stores loaded from variable records: both byte orders, inheritance, and records that do not hold together.
#include "VarsTestSupport.h"

#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using tVar = tZQVars::tVar;

namespace
{
using ZQVarsLoad = tVarsTest;

// The string pool of the records below, with each text's offset.
struct tPool
{
    std::string bytes;
    std::map<std::string, int32_t> offsets;
    // The offset is the pool's size before the text is appended, so "Score" gets 0 and "Speed"
    // gets 6, after five letters and a terminator. Adding a text twice would store it twice and
    // leave the map with the later offset.
    int32_t Add(const std::string& s)
    {
        offsets[s] = static_cast<int32_t>(bytes.size());
        bytes += s;
        bytes += '\0';
        return offsets[s];
    }
    // at() throws for a text that was never added; the map's own [] would not work on a const
    // pool, and inserting would silently yield offset 0.
    int32_t operator[](const std::string& s) const { return offsets.at(s); }
};

tPool MakePool()
{
    tPool pool;
    for (const char* s : {"Score", "Speed", "Title", "Where", "Mat", "Nums", "Strs", "Blob", "Owned", "Box", "Vec",
                          "Hello", "Alpha", "Beta"})
        pool.Add(s);
    return pool;
}

// A record of every type, without inherited values: 11 variables in 40 words.
tVarsRecord FullRecord(bool big)
{
    // The pool is laid out before the record because the header states its size and the
    // descriptors hold offsets into it, although its bytes are written last.
    const tPool pool = MakePool();
    tVarsRecord r(big);
    // The -1 ends the list of inherited values, which is empty here; the own variables follow it
    // directly.
    r.Header(11, 40, static_cast<int32_t>(pool.bytes.size())).I32(-1);
    r.Var(pool["Score"], FourCC("Scor"), tVar::TYPE_INTEGER).I32(42);
    r.Var(pool["Speed"], FourCC("Sped"), tVar::TYPE_FLOAT, tZQVars::VARFLAG_READONLY).F32(1.5f);
    r.Var(pool["Title"], FourCC("Titl"), tVar::TYPE_CONSTPSTRING).I32(pool["Hello"]);
    r.Var(pool["Where"], FourCC("Wher"), tVar::TYPE_VECTOR3).F32(1).F32(2).F32(3);
    r.Var(pool["Mat"], FourCC("MT44"), tVar::TYPE_MATRIX44);
    for (int i = 0; i < 16; ++i)
        r.F32(float(i)); // zqmatrix order: M00, M01, ...
    // The first 4 is the word count, which exists only in the record. The stored value is the 4
    // words after it: the element count 3, then the elements. This is how the array adds 4, not 5,
    // to the 40 words.
    r.Var(pool["Nums"], FourCC("Nums"), tVar::TYPE_INTEGERARRAY).I32(4).I32(3).I32(10).I32(20).I32(-30);
    r.Var(pool["Strs"], FourCC("Strs"), tVar::TYPE_CONSTPSTRINGARRAY)
        .I32(3)
        .I32(2)
        .I32(pool["Alpha"])
        .I32(pool["Beta"]);
    // Plain data has a word count but no element count: both words that follow are content.
    r.Var(pool["Blob"], FourCC("Blob"), tVar::TYPE_DATA).I32(2).I32(1).I32(static_cast<int32_t>(0xDEADBEEF));
    r.Var(pool["Owned"], FourCC("Ownd"), tVar::TYPE_STRING).I32(0x12345678);
    r.Var(pool["Box"], FourCC("Box "), tVar::TYPE_ZQ2DBOX).F32(10).F32(20).F32(30).F32(40);
    r.Var(pool["Vec"], FourCC("Vec4"), tVar::TYPE_VECTOR4).F32(5).F32(6).F32(7).F32(8);
    r.Bytes(pool.bytes);
    return r;
}

// Loads a record through a memory reader, where big has to match the order the record was built
// in. Many callers pass a temporary record that is gone when the checks run, so names and texts
// compared afterwards cannot rely on its bytes.
bool Load(tZQVars& vars, const tVarsRecord& r, int32_t version = 2, bool big = true)
{
    tZQVarsMemReader reader(r.Data().data(), r.Data().size(), big);
    return vars.LoadVars(reader, r.Size(), version);
}

void ExpectFullRecord(const tZQVars& vars)
{
    ASSERT_EQ(vars.GetNumVars(), 11);
    EXPECT_EQ(vars.m_LocalVarSpace, 40);
    EXPECT_EQ(vars.GetInteger(FourCC("Scor")), 42);
    EXPECT_EQ(vars.GetFloat(FourCC("Sped")), 1.5f);
    // The type sits above bit 12 and the flags in the low 12 bits of the same word, so both are
    // compared at once.
    EXPECT_EQ(vars.FindVar(FourCC("Sped"))->GetFlags(), (tVar::TYPE_FLOAT << 12) | tZQVars::VARFLAG_READONLY);
    EXPECT_STREQ(vars.GetString(FourCC("Titl")), "Hello");
    EXPECT_STREQ(vars.GetVar(3)->GetName(), "Where");
    // Names are matched without regard to case, and the search returns the same descriptor as the
    // position does.
    EXPECT_EQ(vars.FindVar("WHERE"), vars.GetVar(3));
    const tVar::tValue* v = vars.GetValues();
    EXPECT_EQ(vars.GetVar(3)->m_DataIndex, 3); // loaded values follow each other without alignment
    // "Where" starts at word 3, after three one-word values, so its third component is word 5.
    EXPECT_EQ(v[5].m_Float, 3.0f);

    msmatrix m;
    vars.GetMSMatrix(&m, FourCC("MT44"));
    EXPECT_EQ(m.m44[0][1], 4.0f); // transposed: element (0, 1) is M10
    EXPECT_EQ(m.m44[1][0], 1.0f);
    EXPECT_EQ(m.gc.X, 12.0f); // M30, the translation
    EXPECT_EQ(m.m44[3][3], 15.0f);

    EXPECT_EQ(vars.GetInteger(FourCC("Nums"), 2u), -30);
    // Without an index, an array variable gives its element 0.
    EXPECT_EQ(vars.GetInteger(FourCC("Nums")), 10);
    EXPECT_STREQ(vars.GetString(FourCC("Strs"), 1u), "Beta");
    EXPECT_STREQ(vars.GetString(FourCC("Strs")), "Alpha");
    const tVar* blob = vars.FindVar(FourCC("Blob"));
    EXPECT_EQ(v[blob->m_DataIndex].m_Integer, 1);
    EXPECT_EQ(static_cast<uint32_t>(v[blob->m_DataIndex + 1].m_Integer), 0xDEADBEEFu);
    // A word from the file is no text the store owns: the owned string starts empty.
    EXPECT_EQ(vars.GetString(FourCC("Ownd")), nullptr);
    tVar::tValue* mv = vars.GetValues();
    const float* box = reinterpret_cast<const float*>(vars.FindVar(FourCC("Box "))->GetZQ2DBox(mv));
    EXPECT_EQ(box[3], 40.0f);
    EXPECT_EQ(vars.GetZQVector(FourCC("Vec4")).GetW(), 8.0f);
}
} // namespace

TEST_F(ZQVarsLoad, BothByteOrdersLoadAlike)
{
    tZQVars big, little;
    ASSERT_TRUE(Load(big, FullRecord(true), 2, true));
    ASSERT_TRUE(Load(little, FullRecord(false), 2, false));
    ExpectFullRecord(big);
    ExpectFullRecord(little);
    // Compares descriptor by descriptor, so a field swapped wrongly in one byte order shows even
    // where no value check above reads it.
    for (int32_t i = 0; i < big.GetNumVars(); ++i)
    {
        const tVar* a = big.GetVar(i);
        const tVar* b = little.GetVar(i);
        EXPECT_EQ(a->m_ID, b->m_ID);
        EXPECT_EQ(a->m_Flags, b->m_Flags);
        EXPECT_EQ(a->m_DataIndex, b->m_DataIndex);
        EXPECT_STREQ(a->GetName(), b->GetName());
    }
}

TEST_F(ZQVarsLoad, OwnedTextSetAfterLoadingIsReleasedWithTheStore)
{
    tZQVars vars;
    ASSERT_TRUE(Load(vars, FullRecord(true)));
    // The text set here has a reference in the text table. If the reload overwrote the handle
    // without releasing it, the fixture's TearDown would find the live count too high.
    vars.SetString(FourCC("Ownd"), "given later");
    EXPECT_STREQ(vars.GetString(FourCC("Ownd")), "given later");
    // A reload lets go of everything the old block held.
    ASSERT_TRUE(Load(vars, FullRecord(true)));
    EXPECT_EQ(vars.GetString(FourCC("Ownd")), nullptr);
}

TEST_F(ZQVarsLoad, WrongVersionLeavesNoDescriptors)
{
    tZQVars vars;
    ASSERT_TRUE(Load(vars, FullRecord(true)));
    // A refused version does not leave the earlier content in place: the store was full before
    // this call and must be empty after it.
    EXPECT_FALSE(Load(vars, FullRecord(true), 1));
    EXPECT_EQ(vars.m_NumLocalVars, 0);
    EXPECT_EQ(vars.m_pVars, nullptr);
    EXPECT_EQ(vars.GetNumVars(), 0);
}

namespace
{
// A parent defining an integer, an owned string, a two-element text array and a matrix.
struct tParentFixture
{
    tZQVars parent;
    tParentFixture()
    {
        // The fields are type, name, ID, flags and element count, and the TYPE_INVALID entry ends
        // the list. The text array takes 3 words, its count and two elements, which is the room a
        // child has for an inherited value of it.
        const tZQVars::tVarCreationItemVariableSize items[] = {
            {tVar::TYPE_INTEGER, "Level", FourCC("Levl"), 0, 0},
            {tVar::TYPE_STRING, "Title", FourCC("Titl"), 0, 0},
            {tVar::TYPE_CONSTPSTRINGARRAY, "Names", FourCC("Nams"), 0, 2},
            {tVar::TYPE_MATRIX44, "Matrix", FourCC("MT44"), 0, 0},
            {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        parent.CreateVarsFromList(items);
        parent.SetInteger(FourCC("Levl"), 1);
        parent.SetString(FourCC("Titl"), "default");
        parent.SetString(FourCC("Nams"), "p0", 0u);
        parent.SetString(FourCC("Nams"), "p1", 1u);
    }
};

// A child store that still knows how to skip one value its parent no longer defines.
class tObsoleteAware : public tChildVars
{
  public:
    using tChildVars::tChildVars;
    int m_Consumed = 0;
    // The loader has read the ID but not the value when it calls this for an ID the parent lacks.
    // The override must consume exactly the bytes of that value, here one word, so that the next
    // read lands on the following ID. Other IDs go to the base class, and returning false makes
    // the load fail.
    bool BackwardsCompatibility(tZQVarsReader& File, int32_t Id) override
    {
        if (Id != FourCC("Old!"))
            return tZQVars::BackwardsCompatibility(File, Id);
        int32_t obsolete;
        ++m_Consumed;
        return File.Get32(&obsolete);
    }
};

// Inherited values for Levl, Nams and MT44, then an own integer with the parent's ID 'Levl'.
tVarsRecord ChildRecord(bool big, bool withObsolete)
{
    tVarsRecord r(big);
    // One own variable, one word of own space and a pool of 12 bytes. An inherited value carries
    // just its ID and its data; the type has to come from the parent's descriptor.
    r.Header(1, 1, 12).I32(FourCC("Levl")).I32(7);
    if (withObsolete)
        r.I32(FourCC("Old!")).I32(99);
    // Word count 3, element count 2, then the pool offsets 0 and 6 for "Child" and "Tenor".
    r.I32(FourCC("Nams")).I32(3).I32(2).I32(0).I32(6);
    r.I32(FourCC("MT44"));
    for (int i = 0; i < 16; ++i)
        r.F32(float(100 + i));
    r.I32(-1);
    r.Var(0, FourCC("Levl"), tVar::TYPE_INTEGER).I32(55);
    // The explicit length 12 is needed: built from the literal alone, the string would stop at the
    // first terminator and lose "Tenor".
    r.Bytes(std::string("Child\0Tenor\0", 12));
    return r;
}
} // namespace

TEST_F(ZQVarsLoad, InheritedValuesGoIntoTheChildsCopy)
{
    tParentFixture p;
    for (bool big : {true, false})
    {
        tChildVars child(&p.parent);
        ASSERT_TRUE(Load(child, ChildRecord(big, false), 2, big));
        EXPECT_EQ(child.GetInteger(FourCC("Levl")), 7); // the parent's variable hides the own one of that ID
        // Positions count the own variables first and the inherited ones after them. The inherited
        // descriptor is the parent's object itself, used together with the child's values.
        EXPECT_EQ(child.GetVar(child.m_NumLocalVars), p.parent.GetVar(0));
        // The own "Levl" is hidden from searches by ID, so its value is reached by position.
        EXPECT_EQ(child.GetVar(0)->GetInteger(child.GetValues()), 55);
        EXPECT_STREQ(child.GetVar(0)->GetName(), "Child");
        EXPECT_STREQ(child.GetString(FourCC("Nams"), 0u), "Child");
        EXPECT_STREQ(child.GetString(FourCC("Nams"), 1u), "Tenor");
        EXPECT_STREQ(child.GetString(FourCC("Titl")), "default"); // not in the record: the parent's copy
        msmatrix m;
        child.GetMSMatrix(&m, FourCC("MT44"));
        // The record's fifth float, 100 + 4, is M10 and lands at (0, 1), as the matrix is
        // transposed on reading.
        EXPECT_EQ(m.m44[0][1], 104.0f);
        // The parent keeps its own values.
        EXPECT_EQ(p.parent.GetInteger(FourCC("Levl")), 1);
        EXPECT_STREQ(p.parent.GetString(FourCC("Nams"), 1u), "p1");
    }
}

TEST_F(ZQVarsLoad, ObsoleteInheritedValues)
{
    tParentFixture p;
    {
        tChildVars child(&p.parent);
        // The assertion counter is global and keeps growing, so only the difference from a
        // snapshot is meaningful.
        const long before = g_TotalAssertFails;
        EXPECT_FALSE(Load(child, ChildRecord(true, true)));
        EXPECT_EQ(g_TotalAssertFails, before + 1);
        EXPECT_EQ(child.m_NumLocalVars, 0);
    }
    tObsoleteAware aware(&p.parent);
    ASSERT_TRUE(Load(aware, ChildRecord(true, true)));
    EXPECT_EQ(aware.m_Consumed, 1);
    // Reading 7 here and loading to the end shows that the skipped value left the reader in step
    // with the rest of the record.
    EXPECT_EQ(aware.GetInteger(FourCC("Levl")), 7);

    // Without a parent, an inherited value has nowhere to go.
    tZQVars orphan;
    const long before = g_TotalAssertFails;
    EXPECT_FALSE(Load(orphan, ChildRecord(true, false)));
    EXPECT_GT(g_TotalAssertFails, before);
}

TEST_F(ZQVarsLoad, EveryTruncationIsRefused)
{
    tParentFixture p;
    for (bool withParent : {false, true})
    {
        // The two records cover different paths: the child's 136 bytes include inherited values,
        // the full record's 390 bytes include the own types. Each proper prefix of both is tried,
        // from empty to one byte short.
        const tVarsRecord full = withParent ? ChildRecord(true, false) : FullRecord(true);
        for (int32_t n = 0; n < full.Size(); ++n)
        {
            // The bytes and the record size both end early, so nothing past them can be read.
            std::vector<uint8_t> cut(full.Data().begin(), full.Data().begin() + n);
            tChildVars vars(withParent ? &p.parent : nullptr);
            tZQVarsMemReader reader(cut.data(), cut.size(), true);
            EXPECT_FALSE(vars.LoadVars(reader, n, 2)) << n;
            // And a record whose stated size is right but whose file ends early.
            tChildVars again(withParent ? &p.parent : nullptr);
            // Here the stated size promises more than the reader holds, so the refusal has to come
            // from the failed read and not from the size check.
            tZQVarsMemReader shortFile(cut.data(), cut.size(), true);
            EXPECT_FALSE(again.LoadVars(shortFile, full.Size(), 2)) << n;
        }
    }
}

TEST_F(ZQVarsLoad, RecordsThatDoNotHoldTogetherAreRefused)
{
    tParentFixture p;
    struct tCase
    {
        const char* what;
        bool withParent;
        tVarsRecord record;
    };
    // Big-endian, to match the default of Load.
    auto rec = [] { return tVarsRecord(true); };
    std::vector<tCase> cases;
    cases.push_back({"negative variable count", false, rec().Header(-1, 0, 0).I32(-1)});
    cases.push_back({"negative space", false, rec().Header(0, -4, 0).I32(-1)});
    cases.push_back({"negative pool", false, rec().Header(0, 0, -1).I32(-1)});
    // The size is positive, so a sign check alone lets it through; it has to be compared with the
    // bytes the record really has.
    cases.push_back({"a pool larger than the record", false, rec().Header(0, 0, 0x7FFFFFF0).I32(-1)});
    // A descriptor takes 12 bytes, so 1000 of them need 12000, while this whole record is 12 bytes
    // long.
    cases.push_back({"more variables than the record holds", false, rec().Header(1000, 1000, 0).I32(-1)});
    // A pool of 4 bytes has offsets 0 to 3, so 4 is the first one outside.
    cases.push_back(
        {"a name outside the pool", false,
         rec().Header(1, 1, 4).I32(-1).Var(4, 1, tVar::TYPE_INTEGER).I32(0).Bytes(std::string("abc\0", 4))});
    cases.push_back(
        {"a negative name offset", false,
         rec().Header(1, 1, 4).I32(-1).Var(-1, 1, tVar::TYPE_INTEGER).I32(0).Bytes(std::string("abc\0", 4))});
    cases.push_back(
        {"a text outside the pool", false,
         rec().Header(1, 1, 4).I32(-1).Var(0, 1, tVar::TYPE_CONSTPSTRING).I32(9).Bytes(std::string("abc\0", 4))});
    // The counts and the first offset are valid; just the second element, 4, lies outside, so each
    // element needs its own check.
    cases.push_back({"an array text outside the pool", false,
                     rec()
                         .Header(1, 3, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_CONSTPSTRINGARRAY)
                         .I32(3)
                         .I32(2)
                         .I32(0)
                         .I32(4)
                         .Bytes(std::string("abc\0", 4))});
    // Two integers need 2 words and the header grants 1. Each value fits by itself, so the check
    // has to consider the space already used.
    cases.push_back({"values beyond the stated space", false,
                     rec()
                         .Header(2, 1, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_INTEGER)
                         .I32(0)
                         .Var(0, 2, tVar::TYPE_INTEGER)
                         .I32(0)
                         .Bytes(std::string("abc\0", 4))});
    cases.push_back({"a matrix in a space of 4 words", false,
                     rec()
                         .Header(1, 4, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_MATRIX44)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .Bytes(std::string("abc\0", 4))});
    // An array needs at least one word for its element count, so a word count of 0 leaves nowhere
    // to put it.
    cases.push_back({"a word count of 0", false,
                     rec()
                         .Header(1, 1, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_INTEGERARRAY)
                         .I32(0)
                         .I32(0)
                         .Bytes(std::string("abc\0", 4))});
    // Multiplied by 4 in 32 bits, this word count wraps to -4, so a check made on the byte size
    // after such a product could pass.
    cases.push_back({"a huge word count", false,
                     rec()
                         .Header(1, 2, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_DATA)
                         .I32(0x7FFFFFFF)
                         .I32(1)
                         .I32(0)
                         .Bytes(std::string("abc\0", 4))});
    // Two words hold the count and one element. Accepting 50 would make later index checks allow
    // elements far outside the value.
    cases.push_back({"an element count that is not the word count less one", false,
                     rec()
                         .Header(1, 2, 4)
                         .I32(-1)
                         .Var(0, 1, tVar::TYPE_INTEGERARRAY)
                         .I32(2)
                         .I32(50)
                         .I32(0)
                         .Bytes(std::string("abc\0", 4))});
    cases.push_back(
        {"a variable of no type", false,
         rec().Header(1, 1, 4).I32(-1).Var(0, 1, tVar::TYPE_INVALID).I32(0).Bytes(std::string("abc\0", 4))});
    // The parent's values take at least 21 words (1 + 1 + 3 + 16), and 0x7FF0 is 32752, so the
    // total of 32773 passes 32767, the largest signed 16-bit number.
    cases.push_back(
        {"a data index beyond 16 bits", true,
         rec().Header(1, 0x7FF0, 4).I32(-1).Var(0, 1, tVar::TYPE_INTEGER).I32(0).Bytes(std::string("abc\0", 4))});
    // The parent's array has 2 elements in 3 words. This value brings 3 elements in 4 words and
    // would run into whatever follows in the child's block.
    cases.push_back({"an inherited array larger than the parent's", true,
                     rec()
                         .Header(0, 0, 4)
                         .I32(FourCC("Nams"))
                         .I32(4)
                         .I32(3)
                         .I32(0)
                         .I32(0)
                         .I32(0)
                         .I32(-1)
                         .Bytes(std::string("abc\0", 4))});

    for (tCase& c : cases)
    {
        // A fresh store for each case, so that nothing kept from one refused record can influence
        // the next.
        tChildVars vars(c.withParent ? &p.parent : nullptr);
        EXPECT_FALSE(Load(vars, c.record)) << c.what;
        // Whatever was kept stays consistent: the own descriptors that count all have their values.
        for (int32_t i = 0; i < vars.m_NumLocalVars; ++i)
            EXPECT_NE(vars.GetVar(i)->GetVarType(), tVar::TYPE_INVALID) << c.what;
    }
    // The parent's values are untouched by any of it.
    EXPECT_STREQ(p.parent.GetString(FourCC("Nams"), 1u), "p1");
}

// Own variables count only once their value is complete. The first stays usable although the load
// as a whole fails, and the second, with its text offset 40 in a pool of 4 bytes, can be found
// neither by position nor by ID.
TEST_F(ZQVarsLoad, RecordsKeepWhatWasReadBeforeTheFault)
{
    tVarsRecord r(true);
    r.Header(2, 2, 4).I32(-1);
    r.Var(0, 1, tVar::TYPE_INTEGER).I32(5);
    r.Var(0, 2, tVar::TYPE_CONSTPSTRING).I32(40); // outside the pool
    r.Bytes(std::string("abc\0", 4));
    tZQVars vars;
    EXPECT_FALSE(Load(vars, r));
    EXPECT_EQ(vars.m_NumLocalVars, 1);
    EXPECT_EQ(vars.GetInteger(1), 5);
    EXPECT_EQ(vars.FindVar(2), nullptr);
}
