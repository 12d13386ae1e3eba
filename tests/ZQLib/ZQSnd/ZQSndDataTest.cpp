// The sound definition file and effect banks as the manager reads them: both byte orders, the checks that refuse
// a damaged file whole, value slots and overrides, effect lookup by exact name and by family, and the bank's
// iterator and lists.
#include "SndTestSupport.h"

#include "Platform/DVD/DVD.h"
#include "ZQSnd/ZQSndData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace SndTest;

namespace
{
// Reads four bytes, most significant first, whatever the host's own order: 00 00 01 10 gives
// 0x110. The offset is not checked, so at + 3 must lie inside the vector.
uint32_t GetBE(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened before its shift. A plain uint8_t would promote to a signed int, and a
    // top byte of 0x80 or more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The counterpart of GetBE, used to damage one word of a compiled file in place. It never grows
// the vector, so the damage cases can only hit words that exist.
void PutBE(std::vector<uint8_t>& b, size_t at, uint32_t word)
{
    // The shifts run 24, 16, 8, 0, so 0x110 is stored as 00 00 01 10.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// Everything a loaded effect holds, as text, so two loads can be compared field by field.
std::string Describe(const tZQSnd_Effect& effect)
{
    std::ostringstream out;
    // An effect whose type was not found has a null GetType, shown as ID 0.
    out << effect.GetName() << " type=" << (effect.GetType() ? effect.GetType()->m_ID : 0);
    auto vars = [&](const tZQSnd_Variables* block)
    {
        for (int32_t i = 0; i < block->m_NumVars; ++i)
        {
            const tZQSnd_Variable& v = block->m_Vars[i];
            // Floats are compared by their bit pattern, so two loads agree only when every bit
            // does; printing them as decimals could hide a difference. For a string the bits stay
            // 0 and go unused, since the text itself is printed below.
            uint32_t bits = 0;
            if (!v.IsString())
                std::memcpy(&bits, &v.m_Value.m_Frac, sizeof bits);
            // Flags and ID are printed in hex, and std::dec then restores the stream for what
            // follows. A string variable without a string prints as (none).
            out << " [" << v.GetName() << " flags=" << std::hex << v.m_Flags << " id=" << v.m_ID << std::dec << " "
                << (v.IsString() ? std::string("s:") + (v.m_Value.m_pString ? v.m_Value.m_pString : "(none)")
                                 : "f:" + std::to_string(bits))
                << "]";
        }
    };
    vars(effect.GetVars());
    // The type's variables are described too, so a fault in swapping the definition file shows up
    // here as well as one in the bank.
    if (effect.GetType())
    {
        out << " / type";
        vars(effect.GetType()->m_pVars);
    }
    return out.str();
}

// ALPHA overrides a variable of its type (PITCH) and adds one of its own (EXTRA); BETA holds a
// string, a weighting and a string variable with no string. The tests below rely on this order,
// both of the effects and of the variables in them.
const char* const kBank = R"(
eid
effect ALPHA type=MCS
var PITCH float=-1.25
var EXTRA id=XTRA send float=0.1
effect BETA type=OGG
var OGGFILE string="Music\\Title"
var WEIGHTING float=2
var MISSING nostring
)";
} // namespace

// Ties the tests here to the shared fixture. Each test gets a fresh one, and its TearDown runs
// ShutDown, so a test may end with the manager up and its banks still loaded.
class ZQSndDataTest : public tSoundTest
{
};

TEST_F(ZQSndDataTest, BothByteOrdersLoadTheSameEffects)
{
    // Holds text instead of effect pointers, because the effects are gone after the ShutDown at
    // the end of each pass.
    std::map<std::string, std::vector<std::string>> loaded;
    for (const std::string order : {"big", "little"})
    {
        std::string definition = kDefinition;
        // Only the first "zqf" is replaced, which is the header line, so the two files differ in
        // nothing but their byte order.
        definition.replace(definition.find("zqf"), 3, "zqf order=" + order);
        std::string bank = kBank;
        bank.replace(bank.find("eid"), 3, "eid order=" + order);
        ASSERT_NE(StartUp(definition), nullptr);
        ASSERT_NE(m_pSnd->GetZQF(), nullptr) << order;
        // Checks that the two passes really took different paths: without it, equal results could
        // come from two files of the same order.
        EXPECT_EQ(m_pSnd->GetZQF()->WasSwapped(), order == "little");
        auto* eid = static_cast<tZQSnd_EIDHeader*>(LoadBank("Sound/Order", bank));
        ASSERT_NE(eid, nullptr) << order;
        EXPECT_EQ(eid->WasSwapped(), order == "little");
        ASSERT_EQ(eid->GetNumEffects(), 2);
        for (int32_t e = 0; e < eid->GetNumEffects(); ++e)
            loaded[order].push_back(Describe(*eid->GetEffectAt(e)));
        // The manager must go before the next pass, so that the next StartUp reads the definition
        // file written in the other order.
        ShutDown();
    }
    EXPECT_EQ(loaded["big"], loaded["little"]);
    // The values themselves, read through the bank: floats, strings, and the override found while loading.
    const std::string& alpha = loaded["big"][0];
    EXPECT_NE(alpha.find("[PITCH flags=5000100 "), std::string::npos) << alpha; // 0x100, slot 5 in bits 24-31
    EXPECT_NE(loaded["big"][1].find("s:Music\\Title"), std::string::npos) << loaded["big"][1];
    EXPECT_NE(loaded["big"][1].find("[MISSING"), std::string::npos);
}

TEST_F(ZQSndDataTest, ValueSlotsFollowTheTypeThenTheEffectsOwnVariables)
{
    StartUp();
    auto* eid = static_cast<tZQSnd_EIDHeader*>(LoadBank("Sound/Slots", kBank));
    ASSERT_NE(eid, nullptr);
    const tZQSnd_Effect* alpha = eid->GetEffectAt(0);
    tZQSnd_Variable* var = nullptr;
    // The MCS type has nine variables, so they take slots 0 to 8 in file order, VOL to QUIET.
    // PITCH in ALPHA overrides one of them and keeps slot 5; EXTRA is the first of ALPHA's own and
    // gets 9 + 0 = 9. "maxdist" shows that case is ignored, and an unknown name gives -1.
    struct
    {
        const char* name;
        int32_t slot; // what FindAttributeIndex gives a handle of ALPHA
    } cases[] = {{"VOL", 0}, {"maxdist", 4}, {"PITCH", 5}, {"QUIET", 8}, {"EXTRA", 9}, {"NOPE", -1}};
    tZQSnd_IHandle* handle = static_cast<tZQSnd_IHandle*>(m_pSnd->Claim("ALPHA", 1.0f, 0));
    ASSERT_NE(handle, nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(handle->FindAttributeIndex(c.name), c.slot) << c.name;
    // An override is found in the effect's own block; its slot is in its flags.
    ASSERT_GE(alpha->FindVar("pitch", var), 0);
    EXPECT_TRUE(var->IsOverride());
    EXPECT_EQ(var->GetOverrideSlot(), 5);
    // An exact comparison is fine here, as -1.25 has an exact binary form.
    EXPECT_EQ(var->m_Value.m_Frac, -1.25f);
    // The effect's own non-overriding variable: nT + its place among them.
    EXPECT_EQ(alpha->FindVar("EXTRA", var), 9);
    EXPECT_FALSE(var->IsOverride());
}

// A damaged definition file is refused whole: the manager runs without one, and no bank loads.
TEST_F(ZQSndDataTest, DamagedDefinitionFilesAreRefused)
{
    const std::vector<uint8_t> good = Compile(kDefinition);
    // The type records start at 16, after the header, and the word at offset 12 of a record is
    // where its variable block starts. In that block the count is at 4 and the variables follow
    // from 16, 16 bytes apiece: name offset at 0, flags at 4, value or string offset at 12. The
    // cases below are all built from these offsets.
    const size_t block0 = GetBE(good, 16 + 12);
    // Reads from the undamaged file, so the result does not depend on what a case has already
    // changed.
    auto nameOf = [&](int var) { return GetBE(good, block0 + 16 + 16 * static_cast<size_t>(var)); };
    struct tCase
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Each case changes one thing in a copy of the good file and names part of the report it must
    // cause. Variables are picked by their place in kDefinition: 5 is PITCH, 6 is LOCKED and 7 is
    // MCSFILE, the string. The limits are hit closely where possible: a block starting 8 bytes
    // before the end cannot hold its own 16-byte header, and a string offset equal to the file's
    // size is already one too far.
    std::vector<tCase> cases = {
        {"empty file", [](auto& b) { b.clear(); }, "ZQF files does not start with 'ZQF'"},
        {"other magic", [](auto& b) { b[2] = 'G'; }, "ZQF files does not start with 'ZQF'"},
        {"header cut short", [](auto& b) { b.resize(10); }, "header lies outside"},
        {"version 2", [](auto& b) { PutBE(b, 4, 2); }, "ZQF wrong version number"},
        {"too many types", [](auto& b) { PutBE(b, 12, 1000); }, "1000 types do not fit"},
        {"negative type count", [](auto& b) { PutBE(b, 12, 0x80000000u); }, "types do not fit"},
        {"type magic", [](auto& b) { b[16 + 16] = 'X'; }, "Invalid type"},
        {"variable block outside", [](auto& b) { PutBE(b, 16 + 12, static_cast<uint32_t>(b.size()) - 8); },
         "lies outside the file"},
        {"variable block magic", [&](auto& b) { b[block0] = 'W'; }, "Invalid variable block"},
        {"too many variables", [&](auto& b) { PutBE(b, block0 + 4, 0x10000000u); }, "do not fit the file"},
        {"name outside", [&](auto& b) { PutBE(b, block0 + 16 + 16 * 6, 0xFFFFFFF0u); }, "its name lies outside"},
        {"string outside", [&](auto& b) { PutBE(b, block0 + 16 + 16 * 7 + 12, static_cast<uint32_t>(b.size())); },
         "its string lies outside"},
        {"last string unterminated", [](auto& b) { b.back() = 'x'; }, "lies outside the file"},
        {"four variables", [&](auto& b) { PutBE(b, block0 + 4, 4); },
         "There must be at least 5 variables in each effect."},
        {"override flag in the file", [&](auto& b) { PutBE(b, block0 + 16 + 16 * 5 + 4, 0x110); },
         "which files keep clear"},
        {"slot bits in the file", [&](auto& b) { PutBE(b, block0 + 16 + 16 * 5 + 4, 0xFF000010u); },
         "which files keep clear"},
    };
    const char* const leading[] = {"The first variable must be VOL", "The second variable must be VOLCHAN",
                                   "The third variable must be VOLSCALE", "The fourth variable must be MINDIST",
                                   "The fifth variable must be MAXDIST"};
    // Variable v is given the name offset of the next one, and the last wraps round to VOL. With v
    // = 0 the file starts with VOLCHAN, so the first check must fail; v = 4 leaves the first four
    // right and reaches the fifth check.
    for (int v = 0; v < 5; ++v)
        cases.push_back({leading[v],
                         [&, v](auto& b) { PutBE(b, block0 + 16 + 16 * static_cast<size_t>(v), nameOf((v + 1) % 5)); },
                         leading[v]});
    std::string wide = "zqf\ntype MCS\nvar VOL\nvar VOLCHAN\nvar VOLSCALE\nvar MINDIST\nvar MAXDIST\n";
    // The five leading variables plus V5 to V31 make 32, one more than the 31 a sound holds.
    for (int i = 5; i < 32; ++i)
        wide += "var V" + std::to_string(i) + "\n";
    cases.push_back({"32 variables in a type", [&](auto& b) { b = Compile(wide); }, "a sound holds at most 31"});

    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damage never adds up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        m_Root.Write("Corvane/WII.ZQF", AsString(bytes));
        m_Reports.clear();
        // The empty definition keeps StartUp from writing a good file over the damaged one. The
        // manager itself must still come up.
        ASSERT_NE(StartUp(""), nullptr);
        EXPECT_EQ(m_pSnd->GetZQF(), nullptr);
        EXPECT_TRUE(Reported(c.message)) << (m_Reports.empty() ? "(nothing reported)" : m_Reports[0]);
        EXPECT_TRUE(Reported("Corvane/WII.ZQF"));
        // This bank is sound, so its refusal can only come from the missing definition file.
        EXPECT_EQ(LoadBank("Sound/Any", kBank), nullptr);
        EXPECT_TRUE(Reported("No sound definition file is loaded"));
        EXPECT_TRUE(m_pPlatform->MCS.Loads.empty());
        // Lets the next case's StartUp create a new manager and read the file again.
        ShutDown();
    }
}

TEST_F(ZQSndDataTest, ADefinitionFileThatCannotBeReadIsReported)
{
    ASSERT_NE(StartUp(""), nullptr);
    EXPECT_EQ(m_pSnd->GetZQF(), nullptr);
    EXPECT_TRUE(Reported("Failed to load a ZQF file: Corvane/WII.ZQF"));
}

// A damaged bank is refused whole: nothing of it is registered and no module loads any of its effects.
TEST_F(ZQSndDataTest, DamagedBanksAreRefused)
{
    StartUp();
    const std::vector<uint8_t> good = Compile(kBank);
    // A bank's effect records start at 20 and are 20 bytes apart, with the name offset at 4 and
    // the variable block's offset at 12. Effect 0 is ALPHA and effect 1 is BETA, so the two blocks
    // are found from 20 + 12 and 40 + 12.
    const size_t blockA = GetBE(good, 20 + 12);
    const size_t blockB = GetBE(good, 20 + 20 + 12);
    struct tCase
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // MCS fills slots 0 to 8, and 23 variables that override nothing bring the total to 9 + 23 =
    // 32.
    std::string wide = "eid\neffect WIDE type=MCS\n"; // MCS has 9 variables: 23 more need 32 slots
    for (int i = 0; i < 23; ++i)
        wide += "var OWN" + std::to_string(i) + "\n";
    std::string many = "eid\neffect MANY type=XYZ\n"; // no type: its own 32 variables alone
    for (int i = 0; i < 32; ++i)
        many += "var OWN" + std::to_string(i) + "\n";
    // The lambdas hold wide and many by reference and compile them only when their case runs, so
    // both strings must keep their text until the loop is over.
    const std::vector<tCase> cases = {
        {"empty file", [](auto& b) { b.clear(); }, "EID files does not start with 'EID'"},
        {"definition file's magic", [](auto& b) { b = Compile(kDefinition); }, "EID files does not start with 'EID'"},
        {"header cut short", [](auto& b) { b.resize(18); }, "header lies outside"},
        {"version 0", [](auto& b) { PutBE(b, 4, 0); }, "EID wrong version number (0)"},
        {"too many effects", [](auto& b) { PutBE(b, 16, 3000); }, "3000 effects do not fit"},
        {"negative effect count", [](auto& b) { PutBE(b, 16, 0xFFFFFFFFu); }, "effects do not fit"},
        {"name outside", [](auto& b) { PutBE(b, 20 + 20 + 4, 0x7FFFFFFFu); }, "The name of effect 1 lies outside"},
        {"variable block outside", [](auto& b) { PutBE(b, 20 + 12, static_cast<uint32_t>(b.size())); },
         "lies outside the file"},
        {"variable block magic", [&](auto& b) { b[blockB + 3] = 'Z'; }, "Invalid variable block"},
        {"too many variables", [&](auto& b) { PutBE(b, blockA + 4, 5000); }, "do not fit the file"},
        {"string outside", [&](auto& b) { PutBE(b, blockB + 16 + 12, 0xFFFFFFFFu); }, "its string lies outside"},
        {"override flag in the file", [&](auto& b) { PutBE(b, blockA + 16 + 4, 0x100); }, "which files keep clear"},
        {"32 slots", [&](auto& b) { b = Compile(wide); }, "Effect WIDE needs 32 variable slots"},
        {"32 variables", [&](auto& b) { b = Compile(many); }, "Effect MANY has 32 variables"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        m_Root.Write("Sound/Bad.EID", AsString(bytes));
        m_Reports.clear();
        // The manager stays up between cases, unlike in the definition file test, since only the
        // bank changes. LoadSoundBlock is called directly because LoadBank would write a compiled
        // description over the damaged bytes.
        EXPECT_EQ(m_pSnd->LoadSoundBlock("Sound/Bad"), nullptr);
        EXPECT_TRUE(Reported(c.message)) << (m_Reports.empty() ? "(nothing reported)" : m_Reports.back());
        EXPECT_TRUE(Reported("Sound/Bad.EID"));
        // No bank is linked in, so a refused one leaves nothing behind for a later lookup to find.
        EXPECT_EQ(m_pSnd->GetFirstBlock(), nullptr);
        EXPECT_TRUE(m_pPlatform->MCS.Loads.empty());
        EXPECT_TRUE(m_pPlatform->OGG.Loads.empty());
    }

    // At the limit: 9 type variables and 22 of its own fill the 31 slots.
    wide = "eid\neffect WIDE type=MCS\n";
    for (int i = 0; i < 22; ++i)
        wide += "var OWN" + std::to_string(i) + "\n";
    ASSERT_NE(LoadBank("Sound/Wide", wide), nullptr);
    tZQSnd_IHandle* handle = static_cast<tZQSnd_IHandle*>(m_pSnd->Claim("WIDE", 1.0f, 0));
    ASSERT_NE(handle, nullptr);
    // The 22nd of its own variables gets 9 + 21 = 30, the highest slot there is.
    EXPECT_EQ(handle->FindAttributeIndex("OWN21"), 30);
}

TEST_F(ZQSndDataTest, AnEffectOfAnUnknownTypeStaysInTheBankButIsNeverFound)
{
    StartUp();
    tZQSnd_Block* bank = LoadBank("Sound/Types", R"(
eid
effect KNOWN type=MCS
effect STRANGER type=XYZ
effect NOMODULE type=ABC
)");
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(Reported("FindType failed"));
    // The effects without a type keep their places, so indices into the bank still match the file.
    EXPECT_EQ(bank->GetNumEffects(), 3);
    EXPECT_STREQ(bank->GetEffect(1), "STRANGER");
    EXPECT_EQ(m_pSnd->FindEffect("STRANGER"), nullptr);
    EXPECT_NE(m_pSnd->FindEffect("KNOWN"), nullptr);
    // The module is asked for KNOWN alone, with the bank's path and its index in the bank.
    EXPECT_EQ(m_pPlatform->MCS.Loads, std::vector<std::string>{"KNOWN@Sound/Types.EID#0"});
    EXPECT_EQ(m_pSnd->Claim("STRANGER", 1.0f, 0), nullptr);
}

// A type whose module is not registered gives its effects no type either.
TEST_F(ZQSndDataTest, ATypeWithoutItsModuleIsNotFound)
{
    // ABC has valid variables but the fake platform registers only MCS and OGG. The type is
    // therefore kept and counted, with a null module, while FindType passes over it.
    StartUp(std::string(kDefinition) + "type ABC\nvar VOL\nvar VOLCHAN\nvar VOLSCALE\nvar MINDIST\nvar MAXDIST\n");
    ASSERT_NE(m_pSnd->GetZQF(), nullptr);
    ASSERT_EQ(m_pSnd->GetZQF()->GetNumTypes(), 3);
    EXPECT_EQ(m_pSnd->GetZQF()->GetType(2)->m_pModule, nullptr);
    EXPECT_EQ(m_pSnd->GetZQF()->FindType(ZQSnd_FourCC("ABC")), nullptr);
    EXPECT_EQ(m_pSnd->GetZQF()->FindType(ZQSnd_FourCC("MCS")), m_pSnd->GetZQF()->GetType(0));
    EXPECT_EQ(m_pSnd->GetZQF()->GetType(1)->m_pModule, &m_pPlatform->OGG);
}

TEST_F(ZQSndDataTest, NamesAreComparedWithWildcards)
{
    // A % stands for one digit and a # for whatever is left of the name, with the length counting
    // only what comes before the #. A maxLength of 5 lets STEP% match the front of STEP12, which
    // fails when the whole name counts. "#" matches with length 0, so a caller must look at bWild
    // as well: length 0 without it means no match.
    struct
    {
        const char* request;
        const char* name;
        int32_t maxLength;
        bool wild;
        int32_t length;
    } cases[] = {
        {"STEP%", "STEP1", -1, true, 5},  {"STEP%", "STEP12", -1, false, 0},
        {"STEP%", "STEP12", 5, true, 5},  {"STEP%", "STEPS", 5, false, 0},
        {"STEP%", "STEP", -1, false, 0},  {"FOOT#", "FOOTA", -1, true, 4},
        {"FOOT#", "FOOTA", 4, true, 4},   {"FOOT#", "FOO", 4, false, 0},
        {"foota", "FOOTA", -1, false, 5}, {"FOOTA", "foota", -1, false, 5},
        {"", "", -1, false, 0},           {"#", "ANY", -1, true, 0},
        {"ABC", "ABD", -1, false, 0},     {"AB%9", "AB12", -1, true, 4},
        {"AB%XYZ", "AB1", -1, false, 0},  {"AB%", "ABC", -1, false, 0},
        {"a_b", "A_B", -1, false, 3},     {"ABC", "ABCD", -1, false, 0},
    };
    for (const auto& c : cases)
    {
        // Exactly as long as it is, so reading past its end is caught.
        const size_t length = std::strlen(c.name) + 1;
        std::unique_ptr<char[]> name(new char[length]);
        std::memcpy(name.get(), c.name, length);
        const tZQSnd_IDMatch match = EffectIDCompare(c.request, name.get(), c.maxLength);
        EXPECT_EQ(match.bWild, c.wild) << c.request << " " << c.name;
        EXPECT_EQ(match.Length, c.length) << c.request << " " << c.name;
    }
}

TEST_F(ZQSndDataTest, APercentRequestPicksAmongTheDigitFamilyFromTheFirstWholeMatch)
{
    StartUp();
    // STEP1 is the first whole match in both banks and sets the length to 5. From there on STEP12
    // also counts, by its first five characters, but in the first bank it stands before STEP1 and
    // is left out. STEPS never counts, as S is no digit.
    struct
    {
        const char* bank;
        std::set<std::string> family;
    } cases[] = {
        {"eid\neffect STEP12 type=MCS\neffect STEP1 type=MCS\neffect STEPS type=MCS\neffect STEP2 type=MCS\n",
         {"STEP1", "STEP2"}},
        {"eid\neffect STEP1 type=MCS\neffect STEP12 type=MCS\neffect STEP2 type=MCS\n", {"STEP1", "STEP12", "STEP2"}},
    };
    // A fixed seed makes the draws the same on every run. With 300 of them for at most three
    // members, each one should turn up.
    ZQAlgebra_SetRand(7);
    for (const auto& c : cases)
    {
        tZQSnd_Block* bank = LoadBank("Sound/Steps", c.bank);
        ASSERT_NE(bank, nullptr);
        std::set<std::string> seen;
        for (int i = 0; i < 300; ++i)
        {
            const tZQSnd_Effect* effect = m_pSnd->FindEffect("step%");
            ASSERT_NE(effect, nullptr);
            seen.insert(effect->GetName());
        }
        EXPECT_EQ(seen, c.family) << c.bank;
        // The bank goes before the next case, so requests there cannot reach the effects of this
        // one.
        Unload(bank);
    }
}

TEST_F(ZQSndDataTest, AFamilyRequestChoosesByWeightAndMakesARepeatLessLikely)
{
    StartUp();
    tZQSnd_Block* block = LoadBank("Sound/Feet", R"(
eid
effect FOOTA type=MCS
var WEIGHTING float=2
effect FOOTB type=MCS
var WEIGHTING float=1
effect FOOTC type=MCS
effect FOOTBALL type=OGG
)");
    ASSERT_NE(block, nullptr);
    auto* bank = static_cast<tZQSnd_EIDHeader*>(block);
    auto weight = [&](int32_t e)
    {
        tZQSnd_Variable* var = nullptr;
        // NAN equals nothing, so a weighting that is missing fails the comparisons below.
        return bank->GetEffectAt(e)->FindVar("WEIGHTING", var) >= 0 ? var->m_Value.m_Frac : NAN;
    };
    EXPECT_EQ(m_pSnd->FindEffect("foota"), bank->GetEffectAt(0)) << "an exact request ignores case";

    // Draws the generator makes, replayed: r in [0, total) falls in one member's interval, in bank order.
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        // The weights are read anew for each seed, because every lookup may have moved them. They
        // begin as 2, 1, 1, 1 with a total of 5: r = 2.5 falls in FOOTB's interval [2, 3), after
        // which FOOTB has 0.5 and FOOTA 2.5.
        const float w[] = {weight(0), weight(1), 1.0f, 1.0f}; // FOOTC and FOOTBALL have no weighting
        const float total = w[0] + w[1] + 2.0f;
        ZQAlgebra_SetRand(seed);
        const float r = ZQAlgebra_RndF(total);
        // Stays at the last member if rounding leaves r outside every interval.
        int32_t expected = 3;
        float start = 0.0f;
        for (int32_t e = 0; e < 4; ++e)
        {
            if (r >= start && r < start + w[e])
            {
                expected = e;
                break;
            }
            start += w[e];
        }
        // Seeding again makes FindEffect draw the number just taken for r. This holds only while
        // the lookup's choice uses the first number after the seed.
        ZQAlgebra_SetRand(seed);
        const tZQSnd_Effect* chosen = m_pSnd->FindEffect("FOOT#");
        ASSERT_EQ(chosen, bank->GetEffectAt(expected)) << "seed " << seed << " r " << r;
        // Half the chosen one's weight goes to the others that have one (count 4 - 1 - 2 unweighted = 1).
        if (expected == 0)
        {
            EXPECT_EQ(weight(0), w[0] * 0.5f);
            EXPECT_EQ(weight(1), w[1] + (w[0] - w[0] * 0.5f));
        }
        else if (expected == 1)
        {
            EXPECT_EQ(weight(1), w[1] * 0.5f);
            EXPECT_EQ(weight(0), w[0] + (w[1] - w[1] * 0.5f));
        }
        else
        {
            // A member without a weighting has nothing to give away, so choosing it changes no
            // weight.
            EXPECT_EQ(weight(0), w[0]);
            EXPECT_EQ(weight(1), w[1]);
        }
        EXPECT_FLOAT_EQ(weight(0) + weight(1), 3.0f) << "the family's weights keep their sum";
    }
}

TEST_F(ZQSndDataTest, TheSpecimenFamilyFirstPicksFootA)
{
    StartUp();
    auto* bank = static_cast<tZQSnd_EIDHeader*>(LoadBank("Sound/Feet", R"(
eid
effect FOOTA type=MCS
var WEIGHTING float=2
effect FOOTB type=MCS
var WEIGHTING float=1
effect FOOTC type=MCS
)"));
    ASSERT_NE(bank, nullptr);
    uint32_t seed = 1;
    // Looks for a seed whose first draw lands in FOOTA's interval. The weights are 2, 1 and an
    // implied 1, so the total is 4 and FOOTA owns [0, 2).
    for (;; ++seed)
    {
        ZQAlgebra_SetRand(seed);
        if (ZQAlgebra_RndF(4.0f) < 2.0f)
            break;
    }
    // The trial draw used up the number, so the generator is set back before the lookup.
    ZQAlgebra_SetRand(seed);
    ASSERT_EQ(m_pSnd->FindEffect("FOOT#"), bank->GetEffectAt(0));
    tZQSnd_Variable* var = nullptr;
    bank->GetEffectAt(0)->FindVar("WEIGHTING", var);
    // FOOTA drops from 2 to 1, and the 1 it loses goes to FOOTB, the only other member with a
    // weighting, which rises from 1 to 2.
    EXPECT_EQ(var->m_Value.m_Frac, 1.0f);
    bank->GetEffectAt(1)->FindVar("WEIGHTING", var);
    EXPECT_EQ(var->m_Value.m_Frac, 2.0f);
}

TEST_F(ZQSndDataTest, DuplicatesResolveToTheFirstInABankAndTheNewestBank)
{
    StartUp();
    auto* older = static_cast<tZQSnd_EIDHeader*>(
        LoadBank("Sound/Old", "eid\neffect DUP type=MCS\nvar PITCH float=1\neffect DUP type=MCS\nvar PITCH float=2\n"
                              "effect SAME type=MCS\n"));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(m_pSnd->FindEffect("DUP"), older->GetEffectAt(0));
    auto* newer = static_cast<tZQSnd_EIDHeader*>(LoadBank("Sound/New", "eid\neffect SAME type=OGG\n"));
    ASSERT_NE(newer, nullptr);
    // The newer bank wins by name alone, although its SAME is of another type.
    EXPECT_EQ(m_pSnd->FindEffect("SAME"), newer->GetEffectAt(0));
    Unload(newer);
    // Deleting a bank must also unlink it, which uncovers the older effect of that name.
    EXPECT_EQ(m_pSnd->FindEffect("SAME"), older->GetEffectAt(2));
    EXPECT_EQ(m_pSnd->FindEffect("NOTHERE"), nullptr);
    EXPECT_EQ(m_pSnd->FindEffect(nullptr), nullptr);
}

TEST_F(ZQSndDataTest, BanksListTheirEffects)
{
    StartUp();
    tZQSnd_Block* first = LoadBank("Sound/One", "eid\neffect A type=MCS\neffect B type=OGG\neffect C type=MCS\n");
    tZQSnd_Block* second = LoadBank("Sound/Two", "eid\neffect D type=OGG\n");
    tZQSnd_Block* empty = LoadBank("Sound/None", "eid\n");
    ASSERT_TRUE(first && second && empty);

    std::vector<std::string> names;
    // The caller owns the iterator. It already stands on the first effect, so the name is read
    // before the first Next; a plain while loop would miss A.
    std::unique_ptr<tZQSnd_EffectIterator> it(first->GetEffectIterator());
    do
        names.push_back(it->GetName());
    while (it->Next());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(it->Next()) << "stays at the last effect";
    std::unique_ptr<tZQSnd_EffectIterator> none(empty->GetEffectIterator());
    // An empty bank still gives an iterator, but one with no name to read.
    EXPECT_EQ(none->GetName(), nullptr);
    EXPECT_FALSE(none->Next());

    EXPECT_STREQ(first->GetEffect(2), "C");
    EXPECT_EQ(first->GetEffect(3), nullptr);
    EXPECT_EQ(first->GetEffect(-1), nullptr);
    // The newest bank first.
    EXPECT_EQ(m_pSnd->GetFirstBlock(), empty);
    EXPECT_EQ(empty->GetNext(), second);
    EXPECT_EQ(second->GetNext(), first);
    EXPECT_EQ(first->GetNext(), nullptr);
    // Counts the effects of all banks, 0 + 1 + 3, and not the banks.
    EXPECT_EQ(m_pSnd->GetSoundBlockSize(), 4);
    // The global index runs through the banks newest first and in file order within each: the
    // empty bank adds nothing, D is 0, and A to C follow as 1 to 3.
    const char* const global[] = {"D", "A", "B", "C"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(m_pSnd->GetEffect(i)->GetName(), global[i]) << i;
    EXPECT_EQ(m_pSnd->GetEffect(4), nullptr);
}

// The game's own definition file and menu bank, as tools/snd built them from their descriptions.
TEST_F(ZQSndDataTest, TheDemoDataLoads)
{
    // Must come before StartUp, which reads the definition file from the data root; the empty
    // argument then keeps it from writing one.
    DVDHost_SetDataRoot(ZQ_DEMO_DATA);
    ASSERT_NE(StartUp(""), nullptr);
    ASSERT_NE(m_pSnd->GetZQF(), nullptr) << (m_Reports.empty() ? "" : m_Reports[0]);
    ASSERT_EQ(m_pSnd->GetZQF()->GetNumTypes(), 2);
    EXPECT_EQ(m_pSnd->GetZQF()->FindType(ZQSnd_FourCC("MCS"))->m_pModule, &m_pPlatform->MCS);
    EXPECT_EQ(m_pSnd->GetZQF()->FindType(ZQSnd_FourCC("OGG"))->m_pModule, &m_pPlatform->OGG);
    tZQSnd_Block* bank = m_pSnd->LoadSoundBlock("Sound/UI_MUSIC");
    ASSERT_NE(bank, nullptr) << (m_Reports.empty() ? "" : m_Reports.back());
    // Loaded without LoadBank, which would compile a description and write it, so the bank is
    // handed to the teardown by hand.
    m_Banks.push_back(bank);
    // The screens' transitions and title music, and the sounds the menu library plays by name.
    EXPECT_EQ(bank->GetNumEffects(), 27);
    EXPECT_NE(m_pSnd->FindEffect("NoMove"), nullptr);
    for (int i = 0; i < 20; ++i)
    {
        const tZQSnd_Effect* back = m_pSnd->FindEffect("UI_GENERIC_TRANSITION_BACK#");
        ASSERT_NE(back, nullptr);
        // rfind with position 0 can only match at the start, so this tests the prefix.
        EXPECT_EQ(std::string(back->GetName()).rfind("UI_GENERIC_TRANSITION_BACK", 0), 0u);
    }
    tZQSnd_Handle* title = m_pSnd->Play("UI_MUSIC_TITLE", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(title, nullptr);
    // Both start at values the checks would reject, so an attribute that was never written cannot
    // pass.
    float streamed = 0.0f, channel = -1.0f;
    EXPECT_TRUE(title->GetAttribute("STREAMED", &streamed));
    EXPECT_EQ(streamed, 1.0f);
    EXPECT_TRUE(title->GetAttribute("VOLCHAN", &channel));
    EXPECT_EQ(channel, 1.0f);
    // The message is evaluated only when the check fails, so m_Reports[0] is not read from an
    // empty list.
    EXPECT_TRUE(m_Reports.empty()) << m_Reports[0];
}
