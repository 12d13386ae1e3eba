/*
 * These tests drive callback lists through a log string. Each walk passes the log as data, a
 * recording callback appends one character to it, and the finished string shows which entries ran
 * and in what order. Plain adding, stopping and removing come first, then callbacks that change
 * the list while it is being walked, call another list or wait for another thread. The last test
 * looks at the chain that links all living lists, where a new list goes to the front and leaves
 * when it is destroyed.
 */
#include "ZQCallback/ZQCallback.h"

#include "ZQThread/ZQThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Each callback appends its tag (the user pointer) to the log passed as data and returns its own result.
struct tEntry
{
    char tag;
    long result;
};

long Record(void* data, void* user)
{
    const tEntry* entry = static_cast<const tEntry*>(user);
    *static_cast<std::string*>(data) += entry->tag;
    return entry->result;
}

// Only Five returns something other than zero, so it is the one entry here that ends a walk early.
tEntry A{'A', 0}, B{'B', 0}, C{'C', 0}, Five{'5', 5};
} // namespace

TEST(ZQCallBack, EmptyListReturnsZero)
{
    tZQCallBack list("empty");
    std::string log;
    EXPECT_EQ(list.CallFns(&log), 0);
    EXPECT_EQ(log, "");
}

TEST(ZQCallBack, LastAddedIsCalledFirstAndGetsDataAndContext)
{
    tZQCallBack list("order");
    ASSERT_TRUE(list.AddFn(Record, &A));
    ASSERT_TRUE(list.AddFn(Record, &B));
    ASSERT_TRUE(list.AddFn(Record, &C));
    std::string log;
    EXPECT_EQ(list.CallFns(&log), 0);
    EXPECT_EQ(log, "CBA");
    EXPECT_FALSE(list.IsCalling());
}

TEST(ZQCallBack, NonZeroResultStopsTheWalk)
{
    tZQCallBack list("stop");
    list.AddFn(Record, &A);
    // Five is added last and so runs first. Its result 5 ends the walk and becomes the return
    // value, and A never gets to write, which is why the log is "5" and not "5A".
    list.AddFn(Record, &Five);
    std::string log;
    EXPECT_EQ(list.CallFns(&log), 5);
    EXPECT_EQ(log, "5");
    EXPECT_FALSE(list.IsCalling());
}

TEST(ZQCallBack, RemoveFnNeedsFunctionAndContextToMatch)
{
    tZQCallBack list("remove");
    list.AddFn(Record, &A);
    list.AddFn(Record, &B);
    // The same function and context may be added twice. The call order is now A, B, A.
    list.AddFn(Record, &A);
    list.RemoveFn(Record, &C); // same function, other context: nothing
    std::string log;
    list.CallFns(&log);
    EXPECT_EQ(log, "ABA");
    // This takes out the newest A, the one called first. Had the oldest gone instead, the log
    // would read "AB".
    list.RemoveFn(Record, &A); // the first match only
    log.clear();
    list.CallFns(&log);
    EXPECT_EQ(log, "BA");
    list.RemoveAllFns();
    log.clear();
    EXPECT_EQ(list.CallFns(&log), 0);
    EXPECT_EQ(log, "");
}

namespace
{
// Removes an entry of the list while the list is being called.
struct tRemover
{
    tZQCallBack* list;
    void* victim; // context of the entry to remove (Record entries) or null for this entry
    bool removeAll;
    char tag;
};

// The tag is written before anything is removed, so R shows in the log even when the entry removes
// itself or empties the list.
long Remove(void* data, void* user)
{
    tRemover* r = static_cast<tRemover*>(user);
    *static_cast<std::string*>(data) += r->tag;
    if (r->removeAll)
        r->list->RemoveAllFns();
    else if (r->victim)
        r->list->RemoveFn(Record, r->victim);
    else
        r->list->RemoveFn(Remove, r);
    return 0;
}
} // namespace

TEST(ZQCallBack, RemovalDuringTheWalkNeverReachesAFreedEntry)
{
    struct tCase
    {
        const char* what;
        bool removeSelf;
        tEntry* victim;
        bool removeAll;
        const char* firstCall;
        const char* secondCall;
    } const cases[] = {
        // The list is, in call order: C, remover (R), B, A.
        {"its own entry", true, nullptr, false, "CRBA", "CBA"},
        {"the entry that follows", false, &B, false, "CRA", "CRA"},
        {"an entry already called", false, &C, false, "CRBA", "RBA"},
        {"every entry", false, nullptr, true, "CR", ""},
    };
    for (const tCase& c : cases)
    {
        tZQCallBack list("walk");
        tRemover remover = {&list, c.victim, c.removeAll, 'R'};
        list.AddFn(Record, &A);
        list.AddFn(Record, &B);
        list.AddFn(Remove, &remover);
        list.AddFn(Record, &C);
        if (c.removeSelf)
            remover.victim = nullptr;
        std::string log;
        EXPECT_EQ(list.CallFns(&log), 0) << c.what;
        // In the second case R unlinks B while the walk stands on R, so the walk must go on to A
        // and give "CRA". C has run before R in every case, so removing it shows only in the
        // second walk.
        EXPECT_EQ(log, c.firstCall) << c.what;
        log.clear();
        list.CallFns(&log);
        EXPECT_EQ(log, c.secondCall) << c.what;
    }
}

namespace
{
struct tNested
{
    tZQCallBack* other;
    tZQCallBack* self;
};

long CallOtherAndAdd(void* data, void* user)
{
    tNested* n = static_cast<tNested*>(user);
    n->other->CallFns(data);    // the lock is recursive for this thread
    n->self->AddFn(Record, &C); // an entry added now is not called in this walk
    return 0;
}

struct tBlocking
{
    tZQCallBack* list;
    tZQEvent added{"added"};
};

// Adding needs the list's lock, so the signal is reached only if the walking thread has let go of
// it.
void AddFromAnotherThread(void* data)
{
    tBlocking* b = static_cast<tBlocking*>(data);
    b->list->AddFn(Record, &B);
    b->added.Signal();
}

long WaitForAnotherThread(void* data, void* user)
{
    tBlocking* b = static_cast<tBlocking*>(user);
    tZQThread* thread = tZQThread::Create(AddFromAnotherThread, b, 0, "Adder");
    b->added.WaitOnSignal(); // would never return if the list's lock were held across this call
    b->added.GetMutex().Unlock();
    thread->Release();
    *static_cast<std::string*>(data) += 'W';
    return 0;
}
} // namespace

TEST(ZQCallBack, CallbacksMayCallOtherListsAndAddEntries)
{
    tZQCallBack list("outer"), other("inner");
    tNested nested = {&other, &list};
    other.AddFn(Record, &A);
    list.AddFn(CallOtherAndAdd, &nested);
    std::string log;
    list.CallFns(&log);
    // The "A" comes from the inner list, which got the same log passed on. C now stands at the
    // front of the outer list, ahead of the entry being walked.
    EXPECT_EQ(log, "A");
    log.clear();
    list.RemoveFn(CallOtherAndAdd, &nested);
    list.CallFns(&log);
    EXPECT_EQ(log, "C");
}

TEST(ZQCallBack, LockIsReleasedAroundEachCallback)
{
    tZQCallBack list("blocking");
    tBlocking b;
    b.list = &list;
    list.AddFn(WaitForAnotherThread, &b);
    std::string log;
    list.CallFns(&log);
    // B was added in the middle of this walk and is missing here. It stays in the list and is
    // called by the next walk.
    EXPECT_EQ(log, "W");
    log.clear();
    list.RemoveFn(WaitForAnotherThread, &b);
    list.CallFns(&log);
    EXPECT_EQ(log, "B");
}

TEST(ZQCallBack, ListsAreChainedByName)
{
    EXPECT_STREQ(g_ZQCB_FrameSwap.GetName(), "FrameSwap");
    EXPECT_STREQ(g_ZQCB_MountExtendedFileSystems.GetName(), "MountExtendedFileSystems");
    int globals = 0;
    bool sawShutdown = false;
    for (tZQCallBack* p = tZQCallBack::GetFirstList(); p; p = p->GetNextList())
    {
        ++globals;
        sawShutdown |= std::strcmp(p->GetName(), "Shutdown") == 0;
    }
    // The count is exact, so adding or removing a global list means changing it. A list from an
    // earlier test that stayed chained after its destruction would also raise it.
    EXPECT_EQ(globals, 57);
    EXPECT_TRUE(sawShutdown);
    {
        tZQCallBack unnamed(nullptr);
        EXPECT_STREQ(unnamed.GetName(), "unknown");
        EXPECT_EQ(tZQCallBack::GetFirstList(), &unnamed);
        unnamed.AddFn(Record, &A); // freed by the destructor
    }
    // The old front is back, which shows that the destructor unlinked the unnamed list. The name
    // depends on the order in which the global lists are constructed.
    EXPECT_STREQ(tZQCallBack::GetFirstList()->GetName(), "ScreenReady") << "the last global constructed";
}
