// Asset files from any bytes, loaded into a block through the pool with asset classes that read words, chunks
// that read bytes or refuse, a referenceable class, the variable assets and the lights; every loaded asset's chunks are
// then read back, the block released and the frame swaps run, so a stray pointer or a half-loaded asset shows up under
// the sanitizers.
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Feeds one fuzz input to the asset pool and reads back what it produced. Setup registers three
// tWordsType objects once per process. Each holds two chunk types and passes itself to the assets
// it creates, as tBytesType does to its chunks, so loading can branch on the type's ID. The entry
// function then loads, walks the block, reloads, releases and cleans up, in that order. Values
// read back go into the volatile s_Sink, so the compiler cannot drop the reads.
volatile size_t s_Sink;

class tBytes : public tZQAsset::tChunk
{
  public:
    // The type pointer is borrowed, so the type must outlive the chunk; the static types in Setup
    // hold theirs until the process ends.
    tBytes(int32_t id, tZQAsset& parent, const tType* pType) : tChunk(id, parent), m_pType(pType) {}
    const tType* GetType() const override { return m_pType; }
    bool Load(tZQAssetFile& File, long Size, long) override
    {
        // The refusal comes before m_Bytes is touched, so a refused chunk still counts as zero
        // bytes.
        if (m_pType->GetID() == static_cast<int32_t>(ZQAsset_FourCC("CERR")))
        {
            tZQAssetErr::Set("refused");
            return false;
        }
        // Sized first, because Get8s writes straight into the vector's storage.
        m_Bytes.resize(static_cast<size_t>(Size));
        return File.Get8s(m_Bytes.data(), static_cast<int32_t>(Size));
    }
    // The answer depends on bit 0 alone: flags 5 give 7, flags 4 give 3.
    unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long Flags) override { return Flags & 1 ? 7 : 3; }
    std::vector<uint8_t> m_Bytes;

  private:
    const tType* m_pType;
};

class tBytesType : public tZQAsset::tChunk::tType
{
  public:
    using tType::tType;
    tZQAsset::tChunk* DoCreate(int32_t id, tZQAsset& parent) override { return new tBytes(id, parent, this); }
};

class tWords : public tZQAssetReferenceable
{
  public:
    tWords(const char* pName, const tZQAsset::tType* pType) : tZQAssetReferenceable(pName), m_pType(pType) {}
    const tZQAsset::tType* GetType() const override { return m_pType; }
    bool StartLoad(tZQAssetFile& File, long DataSize, long) override
    {
        m_Words.clear();
        // The division rounds down, so a record of 10 bytes gives two words and its last two bytes
        // stay unread here.
        for (long i = 0; i < DataSize / 4; ++i)
        {
            uint32_t w;
            if (!File.Get32(&w))
                return false;
            m_Words.push_back(w);
        }
        return true;
    }
    // Fails for TDEF whatever the argument, so one registered type takes the path where loading
    // goes wrong at its end.
    bool EndLoad(bool) override { return m_pType->GetID() != ZQAsset_FourCC("TDEF"); }
    bool StartReference(tZQAsset&, unsigned long) override { return true; }
    bool LoadReferenceData(tZQAssetFile& File, long) override
    {
        // The text itself is thrown away; a failed read still counts as success once the file is
        // at its end.
        char text[64];
        return File.GetStringRounded(text, sizeof text) || File.EndOfFile();
    }
    std::vector<uint32_t> m_Words;

  private:
    const tZQAsset::tType* m_pType;
};

class tWordsType : public tZQAsset::tType
{
  public:
    tWordsType(uint32_t id, const char* name) : tType(id, name)
    {
        // Members are constructed before this body runs, so both chunk types are complete when
        // their addresses are handed over.
        RegisterChunkType(&m_Bytes);
        RegisterChunkType(&m_Error);
    }
    tZQAsset* DoCreate(const char* pName) override { return new tWords(pName, this); }

  private:
    tBytesType m_Bytes{static_cast<int32_t>(ZQAsset_FourCC("CBYT")), "Bytes"};
    tBytesType m_Error{static_cast<int32_t>(ZQAsset_FourCC("CERR")), "Error"};
};

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    // Static because registration takes the types by reference and later inputs use them again,
    // long after this call has returned.
    static tWordsType s_Test(ZQAsset_FourCC("TAST"), "Test");
    static tWordsType s_Deferred(ZQAsset_FourCC("TDEF"), "Deferred");
    static tWordsType s_Ref(ZQAsset_FourCC("TREF"), "Ref");
    tZQAssetPool::RegisterAssetType(s_Test);
    tZQAssetPool::RegisterAssetType(s_Deferred);
    tZQAssetPool::RegisterAssetType(s_Ref);
    tZQAssetEx::Initialise();
    tZQAssetMatrix::Initialise();
    tZQAssetVector::Initialise();
    tZQAssetPool::RegisterAssetType(tZQLight::GetAssetType());
    ZQTrig_Initialise();
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly 1,048,576 bytes is still accepted; one more is skipped.
    if (size > 1 << 20)
        return 0;
    Setup();
    tZQAssetPool::CreateGroup("//Fuzz", true);
    tNamedMemoryFiles::Register("fuzz.ast", data, static_cast<long>(size));
    tZQAssetBlock block;
    // The result is ignored on purpose: the loop below works from what the block holds, even after
    // a failed load.
    tZQAssetPool::Load("fuzz.ast", &block, false);
    for (long i = 0; i < block.GetNumIndicesInBlock(); ++i)
    {
        tZQAsset* pAsset = block.GetAsset(i);
        if (pAsset == nullptr)
            break;
        for (tZQAsset::tChunk* p = pAsset->GetFirstChunk(); p != nullptr; p = p->Next())
            s_Sink = s_Sink + static_cast<tBytes*>(p)->m_Bytes.size();
        if (tZQAssetEx* pEx = pAsset->GetAssetEx())
            s_Sink = s_Sink + static_cast<size_t>(pEx->GetNumVars());
        // A loaded light is ranked for an object and previewed, whatever its record held.
        if (pAsset->GetTypeID() == tZQLight::TypeID() && tZQLight::GetNumSceneLights() < tZQLight::MAX_SCENE_LIGHTS)
        {
            // The type ID check above is what makes this downcast valid.
            tZQLight* pLight = static_cast<tZQLight*>(pAsset);
            pLight->GetProcessAPI()->Process(nullptr, ZQCULL_UNSCISSORED);
            char line[256];
            for (int32_t n = 0; pLight->FormatPreviewLine(n, line, sizeof line); ++n)
                s_Sink = s_Sink + static_cast<size_t>(line[0]);
        }
    }
    tZQCullSphere sphere;
    sphere.m_Centre = zqvector(1.0f, 2.0f, 3.0f);
    sphere.m_Radius = 4.0f;
    // The array length and the count passed to GetLights are the same constant, so the two must
    // change together.
    tZQLight::tLightInfo* lights[tZQLight::MAX_REQUESTED_LIGHTS];
    s_Sink = s_Sink + static_cast<size_t>(tZQLight::GetLights(&sphere, tZQLight::MAX_REQUESTED_LIGHTS, lights, ~0u));
    tZQLight::ClearLights();
    // Loading the same file again reloads in place.
    tZQAssetPool::Load("fuzz.ast", &block, false);
    tZQAsset::FlushFinaliseList();
    block.Release();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    // Must follow the second load, which opens the name again; the fuzzer lends the data for this
    // call only.
    tNamedMemoryFiles::Forget("fuzz.ast");
    ReleaseEverythingLeftInThePool();
    return 0;
}
