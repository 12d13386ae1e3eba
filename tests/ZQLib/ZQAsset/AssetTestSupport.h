// Shared by the asset tests: asset classes with chunk types whose loads record what they read, a recorder of the
// assertion reports, and asset files built from their text description with the ast tool's compiler.
#pragma once

#include "AstWriter.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// ---- Reports ---------------------------------------------------------------------------------------------------

class tReports
{
  public:
    // Installs this object as the receiver of the debug layer's reports. The observer is a plain
    // static function, so it finds the object through s_pCurrent, which is set before the observer
    // goes in. There is a single such pointer, so two of these objects must not live at the same
    // time.
    tReports()
    {
        s_pCurrent = this;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetReportObserver(OnReport);
        ZQDebug_SetScreenFn(Quiet);
    }
    ~tReports()
    {
        // The observer goes first, so that later steps cannot report into an object being taken
        // down. The stream must be detached here, in the destructor body, because m_Sink is
        // destroyed right after it.
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        s_pCurrent = nullptr;
    }
    // How many reports contain the text.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int n = 0;
        // Adds a bool as 0 or 1, so a message that holds the text twice still counts once. An
        // empty text matches every message.
        for (const std::string& m : m_Messages)
            n += m.find(text) != std::string::npos;
        return n;
    }
    // Hands out a copy made under the lock, so the caller can walk it while further reports come
    // in.
    std::vector<std::string> All() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Messages.clear();
    }

  private:
    static void OnReport(const tZQDebugReport& r)
    {
        if (s_pCurrent != nullptr)
        {
            // The same lock guards the readers, so a report raised on another thread cannot grow
            // the vector while Count walks it.
            std::lock_guard<std::mutex> lock(s_pCurrent->m_Mutex);
            s_pCurrent->m_Messages.push_back(r.pMessage);
        }
    }
    static long Quiet(const char*, tAssertLevel, bool) { return 0; }

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
    tDebugAssertStream m_Sink;
    static inline tReports* s_pCurrent = nullptr;
};

// ---- Test asset classes ----------------------------------------------------------------------------------------

constexpr uint32_t TYPE_TEST = ZQAsset_FourCC("TAST");                         // plain asset, finalised at once
constexpr uint32_t TYPE_DEFERRED = ZQAsset_FourCC("TDEF");                     // EndLoad asks for the graphics thread
constexpr uint32_t TYPE_REF = ZQAsset_FourCC("TREF");                          // referenceable
constexpr int32_t CHUNK_BYTES = static_cast<int32_t>(ZQAsset_FourCC("CBYT"));  // keeps its bytes
constexpr int32_t CHUNK_ERROR = static_cast<int32_t>(ZQAsset_FourCC("CERR"));  // sets the error text
constexpr int32_t CHUNK_SHARE3 = static_cast<int32_t>(ZQAsset_FourCC("CSH3")); // shared as a copy (3)
constexpr int32_t CHUNK_SHARE7 = static_cast<int32_t>(ZQAsset_FourCC("CSH7")); // shared and linked (7)

// Raised in the constructors and lowered in the destructors below. They are atomic because assets
// may be made and destroyed on different threads.
inline std::atomic<int> g_LiveAssets{0};
inline std::atomic<int> g_LiveChunks{0};

// One class serves all four chunk types. What an instance does depends on the ID of the type that
// made it.
class tBytesChunk : public tZQAsset::tChunk
{
  public:
    tBytesChunk(int32_t id, tZQAsset& parent, const tType* pType) : tChunk(id, parent), m_pType(pType)
    {
        ++g_LiveChunks;
    }
    ~tBytesChunk() override { --g_LiveChunks; }
    const tType* GetType() const override { return m_pType; }
    bool Load(tZQAssetFile& File, long Size, long Version) override
    {
        // Noted before the refusal, so that a chunk of CHUNK_ERROR also shows which version it was
        // offered.
        m_Version = Version;
        if (m_pType->GetID() == CHUNK_ERROR)
        {
            tZQAssetErr::Set("test chunk refuses its data");
            return false;
        }
        // Sized before the read, because Get8s writes straight into the buffer. A Size of 0 leaves
        // it empty; a negative one would turn into a huge size_t.
        m_Bytes.assign(static_cast<size_t>(Size), 0);
        return File.Get8s(m_Bytes.data(), static_cast<int32_t>(Size));
    }
    unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override
    {
        // The answer tells the caller how to share the chunk: 7 for CHUNK_SHARE7, 3 for
        // CHUNK_SHARE3, and 0 for the other two types.
        return m_pType->GetID() == CHUNK_SHARE7 ? 7 : m_pType->GetID() == CHUNK_SHARE3 ? 3 : 0;
    }

    std::vector<uint8_t> m_Bytes;
    long m_Version = -1;

  private:
    const tType* m_pType;
};

class tBytesChunkType : public tZQAsset::tChunk::tType
{
  public:
    tBytesChunkType(int32_t id, const char* name) : tType(id, name) {}
    tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
    {
        return new tBytesChunk(LocalID, rParent, this);
    }
};

// Reads its data as words; counts its finalising.
class tTestAsset : public tZQAssetReferenceable
{
  public:
    class tTestType : public tZQAsset::tType
    {
      public:
        tTestType(uint32_t id, const char* name) : tZQAsset::tType(id, name)
        {
            // The chunk types are members, so they are already constructed when the body registers
            // their addresses, and they live as long as this type.
            RegisterChunkType(&m_Bytes);
            RegisterChunkType(&m_Error);
            RegisterChunkType(&m_Share3);
            RegisterChunkType(&m_Share7);
        }
        tZQAsset* DoCreate(const char* pName) override { return new tTestAsset(pName, this); }

      private:
        tBytesChunkType m_Bytes{CHUNK_BYTES, "Bytes"};
        tBytesChunkType m_Error{CHUNK_ERROR, "Error"};
        tBytesChunkType m_Share3{CHUNK_SHARE3, "Share3"};
        tBytesChunkType m_Share7{CHUNK_SHARE7, "Share7"};
    };

    tTestAsset(const char* pName, const tType* pType) : tZQAssetReferenceable(pName), m_pType(pType) { ++g_LiveAssets; }
    ~tTestAsset() override { --g_LiveAssets; }
    const tType* GetType() const override { return m_pType; }
    // Reads DataSize / 4 words, shifted by m_ReadExtra. With 8 bytes and m_ReadExtra at 2 it asks
    // for 4 words, running past its data; at -1 DataSize drops to 4 and it reads a single word.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override
    {
        ++m_Loads;
        if (DataSize > 0) // an append record without data keeps what the asset record gave
        {
            m_Words.clear();
            m_Version = Version;
        }
        if (m_ReadExtra < 0) // reads less than it was given
            DataSize += m_ReadExtra * 4;
        for (long i = 0; i < DataSize / 4 + (m_ReadExtra > 0 ? m_ReadExtra : 0); ++i)
        {
            uint32_t w;
            if (!File.Get32(&w))
                return false;
            m_Words.push_back(w);
        }
        // The forced failure comes after the reading, so m_Words is filled even when the start is
        // reported as failed.
        return !m_bFailStart;
    }
    bool EndLoad(bool ErrorOccured) override
    {
        // The error flag is only recorded. It does not change the answer, which depends on the
        // type alone.
        m_bEndError = ErrorOccured;
        return m_pType->GetID() != TYPE_DEFERRED;
    }
    void Finalise() override
    {
        ++m_Finalised;
        m_bFinalisedOnGraphics = tZQThread::IsGraphicsThread();
        tZQAsset::Finalise();
    }
    void Reset() override { ++m_Resets; }
    bool StartReference(tZQAsset&, unsigned long) override { return m_pType->GetID() == TYPE_REF; }
    bool LoadReferenceData(tZQAssetFile& File, long SetWord) override
    {
        // Recorded before the read, so a reference without data still shows its set word.
        m_SetWord = SetWord;
        uint32_t w = 0;
        if (!File.Get32(&w))
            return true; // no reference data
        m_Words.push_back(w);
        // The word 0xDEADDEAD makes the reference fail on purpose; it has been stored by then, so
        // a test can still see it.
        return w != 0xDEADDEAD;
    }

    // Holds the words of StartLoad, followed by those LoadReferenceData adds.
    std::vector<uint32_t> m_Words;
    long m_Version = -1;
    long m_SetWord = -1;
    int m_Loads = 0;
    int m_Finalised = 0;
    int m_Resets = 0;
    bool m_bEndError = false;
    bool m_bFinalisedOnGraphics = false;
    bool m_bFailStart = false;
    // Counted in words, not bytes, and set before the load: above 0 reads too much, below 0 too
    // little.
    int m_ReadExtra = 0;

  private:
    const tType* m_pType;
};

// A function-local static is built on first use and lasts until the program ends, so pointers kept
// by assets stay valid. Being inline, it is one object for all files that include this header.
inline tTestAsset::tTestType& TestType()
{
    static tTestAsset::tTestType s_Type(TYPE_TEST, "TestAsset");
    return s_Type;
}
inline tTestAsset::tTestType& DeferredType()
{
    static tTestAsset::tTestType s_Type(TYPE_DEFERRED, "DeferredAsset");
    return s_Type;
}
inline tTestAsset::tTestType& RefType()
{
    static tTestAsset::tTestType s_Type(TYPE_REF, "RefAsset");
    return s_Type;
}

inline void RegisterTestTypes()
{
    tZQAssetPool::RegisterAssetType(TestType());
    tZQAssetPool::RegisterAssetType(DeferredType());
    tZQAssetPool::RegisterAssetType(RefType());
}

// ---- Asset files -----------------------------------------------------------------------------------------------

inline std::vector<uint8_t> Compile(const std::string& text)
{
    // A failed compile fails the test with the compiler's message but does not stop it, so the
    // caller gets whatever is in bytes then.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(AstCompile(text, bytes, error)) << error;
    return bytes;
}

// An asset file that the reader opens by name while it lives.
class tAssetFileImage
{
  public:
    tAssetFileImage(const std::string& name, std::vector<uint8_t> bytes) : m_Name(name), m_Bytes(std::move(bytes))
    {
        // Passes on the address and size that m_Bytes has now. Growing or shrinking the vector
        // through Bytes() afterwards would not reach this registration.
        tNamedMemoryFiles::Register(m_Name.c_str(), m_Bytes.data(), static_cast<long>(m_Bytes.size()));
    }
    tAssetFileImage(const std::string& name, const std::string& text) : tAssetFileImage(name, Compile(text)) {}
    ~tAssetFileImage() { tNamedMemoryFiles::Forget(m_Name.c_str()); }
    const char* Path() const { return m_Name.c_str(); }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

  private:
    std::string m_Name;
    std::vector<uint8_t> m_Bytes;
};

// Every test starts from the root group and leaves no asset or group behind.
class tAssetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterTestTypes();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetSecondarySearchGroup(nullptr);
        // A baseline instead of zero, as other assets of these classes may be alive already.
        // TearDown looks only for a difference.
        m_LiveAssets = g_LiveAssets.load();
    }
    void TearDown() override
    {
        // Deferred releases still queued run out.
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        // Both queues are run before the count is compared, so an asset merely waiting in one of
        // them is not taken for a leak.
        tZQAsset::FlushFinaliseList();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        EXPECT_EQ(g_LiveAssets.load(), m_LiveAssets) << "assets left alive";
    }

    // Built before SetUp and destroyed after TearDown, so it also catches what those two report.
    // Each test gets a new fixture and starts with no messages.
    tReports m_Reports;

  private:
    int m_LiveAssets = 0;
};
