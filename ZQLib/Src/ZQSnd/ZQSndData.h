// The sound definition file ("Corvane/WII.ZQF": the effect types, one per sound module, with their default
// variables) and the effect banks (".EID": named effects of those types with variables of their own).
//
// Both files are big-endian 32-bit words with offsets counted from the start of the file; a file whose magic is
// found byte-reversed was written little-endian and is read with every word reversed. The image is read whole
// and checked before anything of it is used: magic, version, every count, every offset and every string must lie
// within the image, each type must begin with the variables "VOL", "VOLCHAN", "VOLSCALE", "MINDIST" and
// "MAXDIST", and no effect may need more than 31 value slots. A file that fails a check is refused whole, with a
// message naming it. The tables are then built once as host objects: the image stays loaded only for its names
// and strings, which they point into.
//
// Value slots: the variables of an effect's type take slots 0 to nT-1 in their order; the effect's own variables
// that do not override a type variable follow from nT; an effect variable that overrides a type variable (same
// name) shares that variable's slot, kept in bits 24-31 of its flags with 0x100.
#pragma once

#include "ZQSnd/ZQSnd.h"

#include <cstdint>

class tZQSnd_Module;
class tZQSnd_ModEffect;
class tZQSnd_IHandle;
class tZQSndI;

union tZQSnd_VarValue
{
    float m_Frac;
    const char* m_pString; // with FLAG_STRING; null for none

    float GetFraction() const { return m_Frac; }
    void SetFraction(float value) { m_Frac = value; }
    const char* GetString() const { return m_pString; }
    void SetString(const char* text) { m_pString = text; }
};

class tZQSnd_Variable
{
  public:
    enum : uint32_t
    {
        FLAG_READONLY = 0x4,      // SetAttribute refuses it
        FLAG_SENDTOMODULE = 0x10, // passed to the module voice under m_ID whenever it changes
        FLAG_STRING = 0x20,       // the value is a string; its slot value is 0.0
        FLAG_OVERRIDE = 0x100,    // an effect variable overriding the type's variable of the same name
        OVERRIDE_SLOT_SHIFT = 24, // with FLAG_OVERRIDE: the overridden type variable's index
        LOAD_FLAGS = 0xFF000100u, // set while loading; files keep them 0
    };

    const char* GetName() const { return m_pName; }
    bool IsOverride() const { return (m_Flags & FLAG_OVERRIDE) != 0; }
    int32_t GetOverrideSlot() const { return static_cast<int32_t>(m_Flags >> OVERRIDE_SLOT_SHIFT); }
    bool IsString() const { return (m_Flags & FLAG_STRING) != 0; }
    // The value a handle's slot takes: the float, or 0.0 for a string.
    float GetSlotValue() const { return IsString() ? 0.0f : m_Value.m_Frac; }

    const char* m_pName;
    uint32_t m_Flags;
    int32_t m_ID; // the attribute ID the module knows the variable by
    tZQSnd_VarValue m_Value;
};

class tZQSnd_Variables
{
  public:
    // The match's slot within the block (variables before it that are not overrides) and the variable; -1 when no
    // name matches (compared without regard to case).
    int32_t FindVar(const char* name, tZQSnd_Variable*& found) const;
    int32_t GetNumVars() const { return m_NumVars; }

    int32_t m_NumVars;
    tZQSnd_Variable* m_Vars;
};

class tZQSnd_Type
{
  public:
    int32_t GetNumVars() const { return m_pVars->m_NumVars; }

    int32_t m_ID;              // the four-character code of the module that plays effects of this type
    tZQSnd_Module* m_pModule;  // that module, null when none is registered
    tZQSnd_Variables* m_pVars; // at least the five leading variables, at most 31
};

class tZQSnd_ZQFHeader
{
  public:
    static constexpr int32_t VERSION = 1;

    // Checks the image and builds the types; the image becomes the header's (freed with it), also when the file
    // is refused, which reports why and returns null. Modules are looked up in the manager's registry.
    static tZQSnd_ZQFHeader* Create(void* image, int32_t size, const char* path, tZQSndI* manager);
    ~tZQSnd_ZQFHeader();
    tZQSnd_ZQFHeader(const tZQSnd_ZQFHeader&) = delete;
    tZQSnd_ZQFHeader& operator=(const tZQSnd_ZQFHeader&) = delete;

    // The first type of that ID, if its module is registered; null otherwise.
    tZQSnd_Type* FindType(int32_t id) const;
    int32_t GetNumTypes() const { return m_NumTypes; }
    tZQSnd_Type* GetType(int32_t index) const { return index >= 0 && index < m_NumTypes ? &m_Types[index] : nullptr; }
    bool WasSwapped() const { return m_bSwapped; }

    int32_t m_Version = 0;
    int32_t m_NumTypes = 0;
    tZQSnd_Type* m_Types = nullptr;

  private:
    tZQSnd_ZQFHeader() = default;

    void* m_pImage = nullptr;  // the file, for the names and strings
    void* m_pTables = nullptr; // the types, variable blocks and variables
    bool m_bSwapped = false;
};

class tZQSnd_Effect
{
  public:
    // The effect's own block first (slot: block result + nT), else the type's (0 to nT-1); -1 when neither has
    // the name. An override is found in the effect's own block: its slot is GetOverrideSlot().
    int32_t FindVar(const char* name, tZQSnd_Variable*& found) const;
    const char* GetName() const { return m_pName; }
    tZQSnd_ModEffect* GetModEffect() const { return m_pModEffect; }
    tZQSnd_Type* GetType() const { return m_pType; }
    tZQSnd_Variables* GetVars() const { return m_pVars; }
    // nT: the number of the type's variables (0 without a type).
    int32_t GetNumTypeVars() const { return m_pType ? m_pType->GetNumVars() : 0; }

    tZQSnd_ModEffect* m_pModEffect; // the module's loaded effect, null while not loaded
    const char* m_pName;
    tZQSnd_Type* m_pType; // null when no registered module plays its type: never played nor found
    tZQSnd_Variables* m_pVars;
    tZQSnd_IHandle* m_pCurHandle; // the handle made for the effect by Play
};

// An effect bank. Made by the manager's LoadSoundBlock; deleting it releases its handles and module effects,
// takes it off the manager's list and frees the image.
class tZQSnd_EIDHeader : public tZQSnd_Block
{
  public:
    static constexpr int32_t VERSION = 1;

    // Checks the image and builds the effects against the definition file; the image becomes the bank's (freed
    // with it), also when the file is refused, which reports why and returns null. The bank is not registered.
    static tZQSnd_EIDHeader* Create(void* image, int32_t size, const char* path, const tZQSnd_ZQFHeader* zqf);
    ~tZQSnd_EIDHeader() override;

    tZQSnd_EffectIterator* GetEffectIterator() override;
    const char* GetEffect(int32_t index) override;
    int32_t GetNumEffects() override;
    tZQSnd_Block* GetNext() override;

    // The exact match, or one of the family a '#' or '%' request names, chosen by weight; null when none of the
    // bank's loaded effects matches.
    tZQSnd_Effect* FindEffect(const char* name);
    tZQSnd_Effect* GetEffectAt(int32_t index) const
    {
        return index >= 0 && index < m_NumEffects ? &m_Effects[index] : nullptr;
    }
    bool WasSwapped() const { return m_bSwapped; }

    int32_t m_Version = 0;
    tZQSnd_EIDHeader* m_pNext = nullptr;
    tZQSndI* m_pZQSndI = nullptr; // the manager, once registered
    int32_t m_NumEffects = 0;
    tZQSnd_Effect* m_Effects = nullptr;

  private:
    tZQSnd_EIDHeader() = default;
    tZQSnd_EIDHeader(const tZQSnd_EIDHeader&) = delete;
    tZQSnd_EIDHeader& operator=(const tZQSnd_EIDHeader&) = delete;

    tZQSnd_Effect* GetWeightedEffect(const char* request, tZQSnd_Effect* first, uint32_t& count, uint32_t& unweighted,
                                     int32_t length);
    void AdjustWeightings(const char* request, tZQSnd_Effect* chosen, tZQSnd_Effect* first, uint32_t count,
                          uint32_t unweighted, int32_t length);

    void* m_pImage = nullptr;
    void* m_pTables = nullptr;
    bool m_bSwapped = false;
};

class tZQSnd_IEffectIterator : public tZQSnd_EffectIterator
{
  public:
    tZQSnd_IEffectIterator(tZQSnd_Effect* first, tZQSnd_Effect* last) : m_pEffect(first), m_pLastEffect(last) {}
    // Null for a bank without effects.
    const char* GetName() override;
    bool Next() override;

    tZQSnd_Effect* m_pEffect;
    tZQSnd_Effect* m_pLastEffect;
};

// Compares a request with an effect name (a-z as A-Z): '#' in the request ends it and names the family of its
// prefix; '%' matches one digit, after which the rest is not compared but both names must end together; a
// non-negative maxLength ends the comparison as a family match after that many characters. Wild is true for a
// family match; the length is where the comparison stopped, 0 for no match.
struct tZQSnd_IDMatch
{
    bool bWild;
    int32_t Length;
};
tZQSnd_IDMatch EffectIDCompare(const char* request, const char* name, int32_t maxLength);
