// Reference counts, release and deferred release, chunks, references between assets and chunks, the finalise list.
#include "AssetTestSupport.h"

#include "ZQThread/ZQThread.h"

namespace
{
using ModelTest = tAssetTest;

// Runs the registered frame-swap callbacks by hand, which lets a test step the deferred releases
// one frame at a time.
void FrameSwap()
{
    g_ZQCB_FrameSwap.CallFns(nullptr);
}

// Finds the asset or creates it, together with the groups on its path. The caller owns one
// reference and has to give it back, usually through Release.
tTestAsset* Make(const char* pPath, uint32_t type = TYPE_TEST)
{
    return static_cast<tTestAsset*>(tZQAssetPool::Find(pPath, type, true));
}
} // namespace

TEST_F(ModelTest, ReleaseFreesOnlyWhenFlaggedAndUnreferenced)
{
    tTestAsset* pA = Make("//M/a");
    pA->IncRef();
    pA->Release(); // count 2 -> 1, flagged
    EXPECT_EQ(pA->GetReferenceCount(), 1);
    EXPECT_TRUE(pA->FlaggedForRelease());
    // This takes the count from 1 to 0. Since Release has already flagged the asset, DecRef frees
    // it and returns true, and the group "//M" goes with its last asset.
    EXPECT_TRUE(pA->DecRef());
    EXPECT_EQ(tZQAssetPool::GetGroup("//M"), nullptr);

    // 0 without Release: alive; a later Release reports the negative count and frees it.
    tTestAsset* pB = Make("//M/b");
    // The count reaches 0 here too, but without the flag the asset stays in its group. The Release
    // that follows takes the count to -1, which is reported, and then frees it.
    EXPECT_FALSE(pB->DecRef());
    EXPECT_EQ(tZQAssetPool::GetGroup("//M")->GetNumAssets(), 1);
    pB->Release();
    EXPECT_EQ(m_Reports.Count("Warning asset b has negative reference count"), 1);
    EXPECT_EQ(tZQAssetPool::GetGroup("//M"), nullptr);
}

TEST_F(ModelTest, SafeReleaseFreesDuringTheThirdFrameSwap)
{
    FrameSwap(); // the handler is registered by the first SafeRelease; the queue position is whatever it is
    tTestAsset* pA = Make("//S/a");
    pA->IncRef();
    const int live = g_LiveAssets.load();
    // SafeRelease queues a release and leaves the count alone, so it is still 2 after two swaps.
    // Both queued releases run in the third swap, 2 to 1 to 0, and the asset is freed there.
    pA->SafeRelease();
    pA->SafeRelease(); // count 2: two queued releases
    FrameSwap();
    FrameSwap();
    EXPECT_EQ(g_LiveAssets.load(), live);
    EXPECT_EQ(pA->GetReferenceCount(), 2);
    FrameSwap();
    EXPECT_EQ(g_LiveAssets.load(), live - 1);

    // An asset queued twice with a single reference: the first queued release frees it, the second entry goes with
    // it instead of reaching a freed asset.
    tTestAsset* pB = Make("//S/b");
    pB->SafeRelease();
    pB->SafeRelease();
    for (int i = 0; i < 3; ++i)
        FrameSwap();
    // live was taken with the first asset alive and the second not yet made, so live - 1 means
    // that both are gone.
    EXPECT_EQ(g_LiveAssets.load(), live - 1);
    EXPECT_EQ(m_Reports.Count("whilst it was still in the SafeRelease queue"), 1);

    // DecRef to 0 of a queued asset takes it out of the queue.
    tTestAsset* pC = Make("//S/c");
    pC->IncRef();
    pC->SafeRelease();
    // The flag is set by hand because DecRef frees at 0 only for a flagged asset. The second
    // DecRef then frees it at once, ahead of its queued release, and the swaps below show that the
    // queue no longer reaches it.
    pC->SetFlags(pC->GetFlags() | tZQAsset::FLAG_RELEASE);
    pC->DecRef();
    pC->DecRef();
    EXPECT_EQ(m_Reports.Count("whilst it was still in the SafeRelease queue"), 2);
    for (int i = 0; i < 3; ++i)
        FrameSwap();
    EXPECT_EQ(g_LiveAssets.load(), live - 1);
}

TEST_F(ModelTest, FinaliseRunsOnTheGraphicsThreadOnly)
{
    tTestAsset* pA = Make("//F/a", TYPE_DEFERRED);
    tZQAsset::AddToFinaliseList(pA);
    EXPECT_TRUE(tZQAsset::IsAssetInFinaliseList(pA));
    struct tResult
    {
        // Starts as true, so a false afterwards proves that the worker ran and was refused.
        bool bFlushed = true;
    } result;
    tZQThread* pThread = tZQThread::Create(
        [](void* p) { static_cast<tResult*>(p)->bFlushed = tZQAsset::FlushFinaliseList(); }, &result, 0, "Worker");
    ASSERT_NE(pThread, nullptr);
    // The result lives on this stack frame and is read on the next line, so the test relies on
    // Release returning after the thread has finished.
    pThread->Release();
    EXPECT_FALSE(result.bFlushed);
    EXPECT_EQ(m_Reports.Count("Cannot finalise assets in a thread other than graphics owner"), 1);
    // The refused flush must leave the asset both unfinalised and listed, so that the flush on
    // this thread can still do the work.
    EXPECT_EQ(pA->m_Finalised, 0);
    EXPECT_TRUE(tZQAsset::IsAssetInFinaliseList(pA));
    EXPECT_TRUE(tZQAsset::FlushFinaliseList());
    EXPECT_EQ(pA->m_Finalised, 1);
    EXPECT_TRUE(pA->m_bFinalisedOnGraphics);
    EXPECT_TRUE(pA->IsValid());
    EXPECT_FALSE(tZQAsset::IsAssetInFinaliseList(pA));

    // An asset freed while listed leaves the list.
    tZQAsset::AddToFinaliseList(pA);
    pA->Release();
    EXPECT_EQ(m_Reports.Count("Resetting an asset named a that is in the finalise list"), 1);
    // The freed asset is off the list by now, so this flush has nothing stale to touch.
    EXPECT_TRUE(tZQAsset::FlushFinaliseList());
}

TEST_F(ModelTest, ChunksAreFoundCreatedAndDeletedWhenOld)
{
    tTestAsset* pA = Make("//C/a");
    tZQAsset::tChunk* p1 = pA->CreateChunk(CHUNK_BYTES, 1);
    tZQAsset::tChunk* p2 = pA->CreateChunk(CHUNK_BYTES, 2);
    // Shares id 1 with the first chunk but not its type: a chunk is identified by type and id
    // together, so the lookups below tell the two apart.
    tZQAsset::tChunk* p3 = pA->CreateChunk(CHUNK_SHARE3, 1);
    EXPECT_EQ(pA->CreateChunk(static_cast<int32_t>(ZQAsset_FourCC("NOPE")), 1), nullptr);
    EXPECT_EQ(pA->FindChunk(2, CHUNK_BYTES, false), p2);
    EXPECT_EQ(pA->FindChunk(1, CHUNK_SHARE3, false), p3);
    EXPECT_EQ(pA->FindChunk(3, CHUNK_BYTES, false), nullptr);
    // The same lookup that has just returned null creates the chunk when the last argument is
    // true.
    tZQAsset::tChunk* p4 = pA->FindChunk(3, CHUNK_BYTES, true);
    ASSERT_NE(p4, nullptr);
    // Given a type, the iterator skips the other types and follows the order of creation; without
    // one, as further down, it walks every chunk.
    tZQAssetChunkIteratorBase bytes(pA, CHUNK_BYTES);
    EXPECT_EQ(bytes.GetNext(), p1);
    EXPECT_EQ(bytes.GetNext(), p2);
    EXPECT_EQ(bytes.GetNext(), p4);
    EXPECT_EQ(bytes.GetNext(), nullptr);
    // Marks all four chunks as old, takes the mark off one, then deletes those still marked, so
    // just the second chunk is left.
    pA->MarkChunksAsOld();
    p2->MarkAsCurrent();
    pA->DeleteOldChunks();
    tZQAssetChunkIteratorBase all(pA);
    EXPECT_EQ(all.GetNext(), p2);
    EXPECT_EQ(all.GetNext(), nullptr);
    pA->DeleteChunk(p2);
    EXPECT_EQ(pA->GetFirstChunk(), nullptr);
    tZQAsset::tChunk* pNew = pA->CreateChunk(CHUNK_BYTES, 9);
    EXPECT_EQ(pNew, pA->GetFirstChunk()) << "the tail was reset with the list";
    pA->Release();
}

TEST_F(ModelTest, ReferencedAssetsLiveUntilTheirReferencesGo)
{
    tTestAsset* pSource = Make("//R/src", TYPE_REF);
    pSource->CreateChunk(CHUNK_SHARE7, 1);
    pSource->CreateChunk(CHUNK_SHARE3, 2);
    pSource->CreateChunk(CHUNK_BYTES, 3); // refuses: ends the walk with a failure
    tZQAsset* pNew = tZQAssetPool::Reference("//R/copy", TYPE_REF, *pSource, 0x81);
    EXPECT_EQ(pNew, nullptr) << "a chunk that refuses fails the reference";
    EXPECT_EQ(m_Reports.Count("Failed to reference chunk"), 1);
    // The copy was created before its chunks were tried, so it remains in the pool after the
    // failure. The DecRef below gives back this lookup's reference, and the second Reference call
    // fills this same object.
    tTestAsset* pFailed = static_cast<tTestAsset*>(tZQAssetPool::Find("//R/copy", TYPE_REF, false));
    ASSERT_NE(pFailed, nullptr);
    pFailed->DecRef();
    // With the refusing chunk gone, the same call can succeed.
    pSource->DeleteChunk(pSource->FindChunk(3, CHUNK_BYTES, false));

    tZQAsset* pRef = tZQAssetPool::Reference("//R/copy", TYPE_REF, *pSource, 0x81);
    ASSERT_EQ(pRef, pFailed);
    tTestAsset* pCopy = static_cast<tTestAsset*>(pRef);
    EXPECT_EQ(pCopy->ReferenceOf(), pSource);
    EXPECT_EQ(pSource->GetReference(), pCopy);
    EXPECT_EQ(pCopy->GetRefFlags(), 0x81);
    EXPECT_TRUE(pCopy->IsValid());
    tZQAsset::tChunk* pLinked = pCopy->FindChunk(1, CHUNK_SHARE7, false);
    tZQAsset::tChunk* pCopied = pCopy->FindChunk(2, CHUNK_SHARE3, false);
    ASSERT_TRUE(pLinked && pCopied);
    // The two chunk types answer a reference differently: one links to the source's chunk, the
    // other becomes an independent copy that references nothing.
    EXPECT_EQ(pLinked->ReferenceOf(), pSource->FindChunk(1, CHUNK_SHARE7, false));
    EXPECT_EQ(pCopied->ReferenceOf(), nullptr);

    // The source released while referenced stays.
    const int live = g_LiveAssets.load();
    // The source's count reaches 0, but the copy still depends on it, so freeing is put off and
    // reported. When the copy goes, the source follows, hence two assets fewer and an empty group
    // removed.
    pSource->Release();
    EXPECT_EQ(m_Reports.Count("DoRelease Failed, refcount == 0 - Unreleased dependency"), 1);
    EXPECT_EQ(g_LiveAssets.load(), live);
    // Its referencing asset going takes it along.
    pCopy->Release();
    EXPECT_EQ(g_LiveAssets.load(), live - 2);
    EXPECT_EQ(tZQAssetPool::GetGroup("//R"), nullptr);
}

TEST_F(ModelTest, AReferencedChunkKeepsItsReleasedAsset)
{
    tTestAsset* pSource = Make("//K/src", TYPE_REF);
    pSource->CreateChunk(CHUNK_SHARE7, 1);
    tTestAsset* pA = Make("//K/a", TYPE_REF);
    // A chunk of another asset references the source's chunk directly.
    ASSERT_TRUE(pSource->GetFirstChunk()->Reference(*pA, *pSource, 0));
    tZQAsset::tChunk* pCounterpart = pA->GetFirstChunk();
    ASSERT_NE(pCounterpart, nullptr);
    const int live = g_LiveAssets.load();
    pSource->Release();
    EXPECT_EQ(g_LiveAssets.load(), live) << "its chunk is referenced";
    pA->DeleteChunk(pCounterpart);
    EXPECT_EQ(g_LiveAssets.load(), live - 1) << "the last referencing chunk released it";
    pA->Release();
}

TEST_F(ModelTest, SelfReferenceGoesWithItsSource)
{
    tTestAsset* pSource = Make("//Q/src", TYPE_REF);
    tZQAssetReferenceable* pSelf = pSource->SelfReference(nullptr, 0);
    ASSERT_NE(pSelf, nullptr);
    EXPECT_TRUE(pSelf->GetFlags() & tZQAsset::FLAG_SELF_REFERENCE);
    // Gives up the test's own reference. The object stays alive even so, which is why releasing
    // the source below removes two assets and not one.
    pSelf->DecRef();
    const int live = g_LiveAssets.load();
    pSource->Release();
    EXPECT_EQ(g_LiveAssets.load(), live - 2);
}

TEST_F(ModelTest, ReferenceToANonReferenceableClassFails)
{
    tTestAsset* pSource = Make("//N/src", TYPE_TEST); // StartReference refuses for this type
    EXPECT_EQ(tZQAssetPool::Reference("//N/copy", TYPE_TEST, *pSource, 0), nullptr);
    EXPECT_EQ(m_Reports.Count("What should we do if reference failed?"), 1);
    // As with a refusing chunk, the failed copy stays in the pool, not valid, and has to be
    // released by the test.
    tZQAsset* pCopy = tZQAssetPool::Find("//N/copy", TYPE_TEST, false);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_FALSE(pCopy->IsValid());
    pCopy->Release();
    pSource->Release();
}

TEST_F(ModelTest, PathAndSize)
{
    tTestAsset* pA = Make("//P/Q/leaf");
    char path[64];
    // The path comes out in lower case with backslashes: 6 characters of groups and separators, 4
    // of the name and the terminator make 11.
    EXPECT_EQ(pA->GetPath(path, sizeof path, nullptr), 7 + 4);
    EXPECT_STREQ(path, "\\\\p\\q\\leaf");
    // Eight bytes hold seven characters and the terminator, so the path is cut after the first
    // letter of the name and still ends properly.
    char small[8];
    pA->GetPath(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "\\\\p\\q\\l");
    pA->Release();
}
