// A store of typed variables, each found by a case-insensitive name or by a 32-bit ID (in practice a
// four-character code). A store may inherit the variables of a parent store: it then holds its own copy of all
// inherited values in front of its own, and look-ups search the parent first.
//
// Storage: one block per store holding the values (inherited ones first, addressed as 32-bit words by a data
// index counted from the start of the block, so inherited variables keep their parent's indices), then the own
// descriptors and, for a loaded store, the record's string pool.
//
// Values of the string types (TYPE_CONSTPSTRING, TYPE_STRING and the elements of TYPE_CONSTPSTRINGARRAY) are
// 32-bit handles to their text, not addresses. Each word holding a handle owns a counted reference to it, so copy
// such words only through these operations, never by copying the block.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVars/ZQVarsReader.h"
#include "ZQVector/ZQVector.h"

#include <cstddef>
#include <cstdint>

struct tZQ2DBox;

class tZQVars
{
  public:
    class tVar
    {
      public:
        enum tType
        {
            TYPE_INVALID = 0,
            TYPE_CONSTPSTRING = 1, // text the store does not own
            TYPE_INTEGER = 2,
            TYPE_FLOAT = 3,
            TYPE_VECTOR2 = 4,
            TYPE_VECTOR3 = 5,
            TYPE_VECTOR4 = 6,
            TYPE_MATRIX22 = 7,
            TYPE_MATRIX33 = 8,
            TYPE_MATRIX43 = 9,
            TYPE_MATRIX44 = 10, // an msmatrix
            TYPE_DATA = 11,
            TYPE_INTEGERARRAY = 12,
            TYPE_CONSTPSTRINGARRAY = 13,
            TYPE_ZQ2DBOX = 14,
            TYPE_STRING = 15, // text the store owns
            TYPE_NUMOF = 16,
        };

        // One 32-bit word of the value block.
        union tValue
        {
            float m_Float;
            int32_t m_Integer;
            uint32_t m_Handle; // the string types: a text handle, 0 for none
        };

        // Size and alignment in words; a size of -1 is variable: a count word followed by that many elements.
        struct tTypeSize
        {
            int8_t Size;
            int8_t Alignment;
        };
        static const tTypeSize TypeSizes[TYPE_NUMOF];

        const char* GetName() const { return m_pName; }
        int32_t GetID() const { return m_ID; }
        uint16_t GetFlags() const { return m_Flags; }
        // The whole word, type bits included.
        void SetFlags(uint16_t Flags) { m_Flags = Flags; }
        tType GetVarType() const { return static_cast<tType>(m_Flags >> 12); }

        // Element 0 of an integer array, else the word.
        int32_t GetInteger(const tValue* pValues) const;
        int32_t GetInteger(const tValue* pValues, uint32_t Index) const;
        float GetFloat(const tValue* pValues) const;
        // Element 0 of a string array, else the text.
        const char* GetString(const tValue* pValues) const;
        const char* GetString(const tValue* pValues, uint32_t Index) const;
        // The four words of the box; null when the variable is not a box.
        tZQ2DBox* GetZQ2DBox(tValue* pValues) const;
        void GetMSMatrix(msmatrix* pmMatrix, const tValue* pValues) const;
        zqvector GetZQVector(const tValue* pValues) const;

        void SetInteger(tValue* pValues, int32_t Value) const;
        void SetInteger(tValue* pValues, int32_t Value, uint32_t Index) const;
        void SetFloat(tValue* pValues, float f) const;
        // Keeps the pointer: the text must outlive the variable's use of it.
        void SetString(tValue* pValues, const char* pValue, uint32_t Index) const;
        // TYPE_CONSTPSTRING keeps the pointer; TYPE_STRING keeps its own copy; null clears it.
        void SetString(tValue* pValues, const char* pValue) const;
        void SetMSMatrix(tValue* pValues, const msmatrix* pValue) const;

        // Reads the variable's value from a record into the block at its data index. pExtraData is the record's
        // string pool of ExtraBytes bytes; MaxWords is the room the value may take. Returns the words the value
        // occupies, or 0 when the read fails or the value does not fit the record.
        int32_t LoadValue(tZQVarsReader& File, tValue* pValues, const char* pExtraData, int32_t ExtraBytes,
                          int32_t MaxWords) const;

        const char* m_pName; // may be null
        int32_t m_ID;
        int16_t m_DataIndex;
        uint16_t m_Flags; // the type in bits 12 to 15, flag bits below
    };

    // Writing a read-only variable is reported; a write-break variable reports every write with its value.
    enum : uint16_t
    {
        VARFLAG_READONLY = 0x0004,
        VARFLAG_WRITEBREAK = 0x0100,
    };

    // A creation list ends with an item whose pName is null.
    struct tVarCreationItem
    {
        tVar::tType Type;
        const char* pName;
        int32_t ID;
        uint16_t Flags;
    };
    struct tVarCreationItemVariableSize
    {
        tVar::tType Type;
        const char* pName;
        int32_t ID;
        uint16_t Flags;
        uint16_t Size; // the element count of a variable-size type
    };

    tZQVars();
    virtual ~tZQVars();
    tZQVars(const tZQVars&) = delete;
    tZQVars& operator=(const tZQVars&) = delete;

    // Called while loading when the record holds a value for an inherited ID that no longer exists. The base asks
    // the parent, and answers false without one; an override consumes the obsolete value and returns true.
    virtual bool BackwardsCompatibility(tZQVarsReader& File, int32_t Id);
    // The store whose variables this one inherits, or null.
    virtual tZQVars* GetInheritedVars() const;

    // Own space plus the parent's, in words.
    int32_t GetSpaceRequired() const;
    bool CreateVars(int32_t NumVars, int32_t Bytes);
    bool CreateVarsFromList(const tVarCreationItem* pItems);
    bool CreateVarsFromList(const tVarCreationItemVariableSize* pItems);
    // Fills descriptor Index and places its value after the previous descriptor's. pValue, when given, holds
    // the value's words (for the string types, handles of which the variable takes its own references). Null
    // when the index is out of range or the value does not fit the store.
    tVar* CreateVar(int32_t Index, tVar::tType Type, const char* pName, int32_t ID, uint16_t Flags,
                    const tVar::tValue* pValue, int32_t NewSize);
    // Replaces the block by one of GetSpaceRequired() words plus ExtraSpace bytes for the descriptors and the
    // string pool, zero-filled, with the parent's values copied in.
    bool InitVars(int32_t ExtraSpace);
    // Writes the parent's values and then this store's own into pValues; returns the word after the last one.
    tVar::tValue* CopyVars(tVar::tValue* pValues) const;
    // Loads a variable record of DataSize bytes. Only version 2 is read. A record that does not hold together
    // (counts, offsets or sizes outside the record) is refused; the store keeps what was read before.
    bool LoadVars(tZQVarsReader& File, int32_t DataSize, int32_t Version);

    // The parent's variable first, then the own descriptors in order.
    tVar* FindVar(int32_t ID) const;
    tVar* FindVar(const char* pVarName) const;
    int32_t GetNumVars() const;
    // 0 to m_NumLocalVars - 1 are the own descriptors; higher indices continue in the parent.
    tVar* GetVar(int32_t Index) const;
    tVar::tValue* GetValues() const { return m_pValues; }
    // Every value becomes 0 (texts are let go); the descriptors stay.
    void ZeroVars();

    int32_t GetInteger(int32_t ID) const;
    int32_t GetInteger(int32_t ID, uint32_t Index) const;
    int32_t GetInteger(const char* pVarName) const;
    float GetFloat(int32_t ID) const;
    const char* GetString(int32_t ID) const;
    const char* GetString(int32_t ID, uint32_t Index) const;
    zqvector GetZQVector(int32_t ID) const;
    void GetMSMatrix(msmatrix* pmMatrix, int32_t ID) const;
    void SetInteger(int32_t ID, int32_t Value);
    void SetInteger(int32_t ID, int32_t Value, uint32_t Index);
    void SetString(int32_t ID, const char* pValue);
    void SetString(int32_t ID, const char* pValue, uint32_t Index);
    void SetMSMatrix(int32_t ID, const msmatrix* pValue);

    int16_t m_NumLocalVars;
    int16_t m_LocalVarSpace; // words
    tVar* m_pVars;
    tVar::tValue* m_pValues; // the storage block (owned)

  private:
    // Lets go of every text reference the block holds and releases the block.
    void ReleaseVars();
    tVar* FindOrReport(int32_t ID, bool bGetter) const;
    size_t DescriptorOffset() const;

    // The parent whose values were copied into the block: the inherited words' layout. Kept because the
    // destructor cannot ask the (already destroyed) derived class.
    const tZQVars* m_pCopiedFrom;
};
