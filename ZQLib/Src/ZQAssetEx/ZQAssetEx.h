// Variable assets: assets whose whole content is a store of typed variables, loaded from an asset record whose data
// is a variable record (version 2). Each kind's type record carries a default variable set that every asset of the
// kind inherits until a load gives it values of its own: 'ASTX' none, 'AMTX' one 4x4 matrix "Matrix" ('MT44'),
// 'AVEC' one position "Position" ('POS4').
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQComm/ZQComm.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>

class tZQAssetEx : public tZQAsset, public tZQVars
{
  public:
    class tType : public tZQAsset::tType, public tZQVars
    {
      public:
        tType(uint32_t ID, const char* pName) : tZQAsset::tType(ID, pName) {}
        tZQAsset* DoCreate(const char* pAssetName) override;
    };

    // Registers the 'ASTX' type with the pool.
    static void Initialise();
    static uint32_t TypeID() { return ZQAsset_FourCC("ASTX"); }

    explicit tZQAssetEx(const char* pName);
    ~tZQAssetEx() override;

    const tZQAsset::tType* GetType() const override;
    tZQAssetEx* GetAssetEx() override { return this; }
    // The record's data is a variable record.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    long DoGetSize() override;
    // One line per variable, drawn from X, Y downwards.
    void Preview(float& X, float& Y) override;
    tZQVars* GetInheritedVars() const override { return nullptr; }

    static tType& GetAssetType();
};

class tZQAssetMatrix : public tZQAssetEx
{
  public:
    class tType : public tZQAssetEx::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pAssetName) override;
    };

    // Registers the 'AMTX' type with the pool.
    static void Initialise();
    static uint32_t TypeID() { return ZQAsset_FourCC("AMTX"); }
    static constexpr int32_t VAR_MATRIX = static_cast<int32_t>(ZQAsset_FourCC("MT44"));

    explicit tZQAssetMatrix(const char* pName);
    ~tZQAssetMatrix() override;
    const tZQAsset::tType* GetType() const override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    long DoGetSize() override;
    tZQVars* GetInheritedVars() const override;

    static tType& GetAssetType();
};

class tZQAssetVector : public tZQAssetEx
{
  public:
    class tType : public tZQAssetEx::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pAssetName) override;
    };

    // Registers the 'AVEC' type with the pool.
    static void Initialise();
    static uint32_t TypeID() { return ZQAsset_FourCC("AVEC"); }
    static constexpr int32_t VAR_POSITION = static_cast<int32_t>(ZQAsset_FourCC("POS4"));

    explicit tZQAssetVector(const char* pName);
    ~tZQAssetVector() override;
    const tZQAsset::tType* GetType() const override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    long DoGetSize() override;
    tZQVars* GetInheritedVars() const override;

    static tType& GetAssetType();
};

// The answer to a remote tool's request for the contents of an asset group ("!AssetGetGroup", whose handler is
// registered with the command layer at program start). The engine's command layer has no transport on this
// platform, so no request arrives.
class tZQAssetRemote
{
  public:
    static void Initialise();

    class tGroup
    {
      public:
        // The handler of "!AssetGetGroup": the command's data is a group path, resolved like
        // tZQAssetPool::GetGroup (relative to this thread's current group). The command goes back to its sender
        // with the group's reply block as its data (owned by the command), or with no data when no group has that
        // path.
        static void GetGroup(tZQComm::tCommand& rCommand, void* pUser);
        // Builds the reply block for a group (native byte order, claimed from the engine heap; the caller owns
        // it): a header, an entry per asset and per child group, and the group's path. Returns its size.
        static long Store(tZQAssetGroup* pGroup, void** ppData);
    };
};
