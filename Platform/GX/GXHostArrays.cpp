/*
 * Numbers array addresses and turns the numbers back, using a map one way and a vector the other,
 * both changed together under one mutex.
 */
#include "Platform/GX/GXHostArrays.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Lists are built on the loading thread and run on the graphics thread.
std::mutex s_Mutex;
std::unordered_map<const void*, uint32_t> s_Handles;
std::vector<const void*> s_Arrays{nullptr}; // by handle; handle 0 is null
// Slots emptied by forgetting, refilled before the table grows.
std::vector<uint32_t> s_Free;
} // namespace

uint32_t GXHost_ArrayHandle(const void* pArray)
{
    if (pArray == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(s_Mutex);
    const auto found = s_Handles.find(pArray);
    if (found != s_Handles.end())
        return found->second;
    uint32_t handle;
    if (!s_Free.empty())
    {
        handle = s_Free.back();
        s_Free.pop_back();
        s_Arrays[handle] = pArray;
    }
    else
    {
        // The null entry already fills slot 0, so the first array gets 1.
        handle = static_cast<uint32_t>(s_Arrays.size());
        s_Arrays.push_back(pArray);
    }
    s_Handles[pArray] = handle;
    return handle;
}

const void* GXHost_ArrayPointer(uint32_t Handle)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Zero and freed handles find a null entry; the test catches numbers past the end.
    return Handle < s_Arrays.size() ? s_Arrays[Handle] : nullptr;
}

void GXHost_ForgetArray(const void* pArray)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    const auto found = s_Handles.find(pArray);
    if (found == s_Handles.end())
        return;
    s_Arrays[found->second] = nullptr;
    s_Free.push_back(found->second);
    // Erased last, because the lines above read the handle through this iterator.
    s_Handles.erase(found);
}
