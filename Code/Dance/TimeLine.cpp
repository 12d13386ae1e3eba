/*
 * Keeps a song's move placements sorted by start time, judges players against them and converts
 * the list to and from a time line chunk. Loading inserts through CreateInstance, which maintains
 * the order the searches rely on. Match is meant to be called repeatedly as time advances: around
 * a placement's end it keeps the lowest error per player slot, and after that window it turns the
 * error into a rating and a score. IsEmpty and IsEndOfMove also change the current edit placement,
 * so they are more than queries.
 */
#include "Code/Dance/TimeLine.h"

#include "Code/Dance/DanceEd.h"
#include "Code/Dance/DanceReport.h"
#include "Code/Dance/RawData.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cmath>
#include <cstdio>

// Milliseconds on either side of a placement's end in which it is judged: one ending at 5000 is
// compared from 4800 up to 5199, and its result is reported from 5200.
long tTimeLine::m_Margin = 200;

namespace
{
// One set of hooks serves all time lines. Either pointer may be null: Match then judges one hand,
// or sees no buttons pressed.
tDanceJudgeHooks s_Hooks;

constexpr double FRAMES_PER_SECOND = 59.94;
// Placement times beyond this many ms (about twelve days) are not a song's.
constexpr double TIME_LIMIT = 1073741824.0;

// Buttons of the test profile that stand in for a performance (engine action bits).
constexpr unsigned long BUTTON_LEFT = 0x1, BUTTON_RIGHT = 0x2, BUTTON_UP = 0x4, BUTTON_DOWN = 0x8;
constexpr unsigned long BUTTON_1 = 0x10, BUTTON_2 = 0x20, BUTTON_3 = 0x40, BUTTON_4 = 0x80;

void Put(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}
} // namespace

void tTimeLine::SetJudgeHooks(const tDanceJudgeHooks& Hooks)
{
    s_Hooks = Hooks;
}

void tTimeLine::Reset()
{
    // The time line owns its placements, so pointers from CreateInstance or the searches dangle
    // after this. The edit pointer is cleared for the same reason.
    for (tInstance* pInstance : m_Instances)
        delete pInstance;
    m_Instances.clear();
    m_pEditInstance = nullptr;
    m_NumInstances = 0;
}

tTimeLine::tInstance* tTimeLine::CreateInstance(long Time)
{
    tInstance* pInstance = ZQNEW(tZODov::NORMAL) tInstance();
    pInstance->m_StartTime = Time;
    // Stops at the first placement that does not start earlier, so a new one goes ahead of those
    // with the same start: adding 2000 to 1000, 2000, 2000 inserts at index 1.
    size_t at = 0;
    while (at < m_Instances.size() && m_Instances[at]->m_StartTime < Time)
        ++at;
    m_Instances.insert(m_Instances.begin() + static_cast<long>(at), pInstance);
    ++m_NumInstances;
    m_pEditInstance = pInstance;
    return pInstance;
}

tTimeLine::tInstance* tTimeLine::GetInstance(long Time) const
{
    // A time in a gap yields the placement that follows it, and a time equal to an end already
    // belongs to the next one.
    for (tInstance* pInstance : m_Instances)
        if (Time < pInstance->GetEnd())
            return pInstance;
    return GetLastInstance();
}

tTimeLine::tInstance* tTimeLine::GetNext(const tInstance* pInstance) const
{
    // Adding 1 to i, instead of subtracting 1 from the unsigned size, keeps the test right for an
    // empty list. The last placement and an unknown pointer both give null.
    for (size_t i = 0; i + 1 < m_Instances.size(); ++i)
        if (m_Instances[i] == pInstance)
            return m_Instances[i + 1];
    return nullptr;
}

tTimeLine::tInstance* tTimeLine::GetPrev(const tInstance* pInstance) const
{
    for (size_t i = 1; i < m_Instances.size(); ++i)
        if (m_Instances[i] == pInstance)
            return m_Instances[i - 1];
    return nullptr;
}

bool tTimeLine::IsEmpty(long Time)
{
    // A gap ahead of a later placement does not count as empty; Time must have reached the end of
    // every placement.
    for (tInstance* pInstance : m_Instances)
    {
        if (Time < pInstance->GetEnd())
        {
            m_pEditInstance = nullptr;
            return false;
        }
    }
    m_pEditInstance = GetLastInstance();
    return true;
}

bool tTimeLine::IsEndOfMove(long Time)
{
    for (tInstance* pInstance : m_Instances)
    {
        const long end = pInstance->GetEnd();
        if (Time < end)
            return false;
        // A move counts as just ended for 20 ms: with an end at 5000, times 5000 to 5019 select it
        // for editing.
        if (Time < end + 20)
        {
            m_pEditInstance = pInstance;
            return true;
        }
    }
    return false;
}

long tTimeLine::GetNumOccurances(long Time, const tGestureSet* pSet) const
{
    long count = 0;
    // Stops at the first placement still running at Time; the final placement lies outside the
    // loop's range.
    for (size_t i = 0; i + 1 < m_Instances.size() && Time >= m_Instances[i]->GetEnd(); ++i)
        if (m_Instances[i]->m_pGestureSet == pSet)
            ++count;
    return count;
}

float tTimeLine::Match(long Time, tRawData* pRaw, tInstance** ppInstance, long Slot)
{
    *ppInstance = nullptr;
    float result = 1.0f;
    long lastMatchTime = 0;
    bool bNewBest = false;
    if (Slot < 0 || Slot >= NUM_SLOTS || pRaw == nullptr)
        return result;
    const bool bBothHands = s_Hooks.pHasSecondController != nullptr && s_Hooks.pHasSecondController(Slot);
    // Each placement past its window overwrites the result, so the caller gets the latest one, or
    // 1.0 and null if there is none.
    for (tInstance* pInstance : m_Instances)
    {
        tInstance::tSlot& slot = pInstance->m_Slots[Slot];
        const long end = pInstance->GetEnd();
        // Clears the next placement so that it enters its window with error 1.0. The loop can stop
        // here because the list is in start order.
        if (Time < end - m_Margin)
        {
            slot.m_MatchError = 1.0f;
            slot.m_MatchTime = 0;
            slot.m_AddedToScore = false;
            break;
        }
        tGestureSet* pSet = pInstance->m_pGestureSet;
        if (pSet == nullptr)
            continue;
        if (Time < end + m_Margin)
        {
            // If an earlier placement improved during this call, a later one with an overlapping
            // window gives up the error it had gathered and starts again.
            if (bNewBest)
                slot.m_MatchError = 1.0f;
            // Converts milliseconds to samples at a rounded 60 a second: 2000 ms is 120. The
            // second count runs from the previous placement's best match, so 5000 after 3500 gives
            // 90.
            const unsigned long frames = static_cast<unsigned long>(pInstance->m_Duration * 60 / 1000);
            const unsigned long since = static_cast<unsigned long>((Time - lastMatchTime) * 60 / 1000);
            float e = pRaw->Match2(0, pSet, 10.0f, frames, since);
            // Dividing by 2.2 instead of 2 favours two-handed play: errors of 0.33 and 0.33 give
            // 0.3.
            if (bBothHands)
                e = (e + pRaw->Match2(1, pSet, 10.0f, frames, since)) / 2.2f;
            if (e < slot.m_MatchError)
            {
                bNewBest = true;
                slot.m_MatchTime = Time;
                slot.m_MatchError = e;
            }
        }
        else
        {
            *ppInstance = pInstance;
            result = slot.m_MatchError;
            const unsigned long buttons =
                s_Hooks.pTestProfileButtons != nullptr ? s_Hooks.pTestProfileButtons(Slot) : 0;
            // Test buttons replace the measured error, and the first group that matches wins. With
            // an OK rating of 60 and a perfect rating of 20, the groups give 0.6, 0.4, 0.2 and 0.
            if (buttons & (BUTTON_LEFT | BUTTON_1))
                result = pSet->m_OKRating / 100.0f;
            else if (buttons & (BUTTON_UP | BUTTON_2))
                result = (pSet->m_OKRating + pSet->m_PerfectRating) / 200.0f;
            else if (buttons & (BUTTON_RIGHT | BUTTON_3))
                result = pSet->m_PerfectRating / 100.0f;
            else if (buttons & (BUTTON_DOWN | BUTTON_4))
                result = 0.0f;
            slot.m_Rating = pSet->GetRating(result);
            slot.m_PreBonusScore = pSet->GetScore(result);
            // Two hands earn 1.9 times the score, with the fraction dropped: 55 becomes 104.
            if (bBothHands)
                slot.m_PreBonusScore = static_cast<long>(slot.m_PreBonusScore * 1.9f);
        }
        lastMatchTime = slot.m_MatchTime;
    }
    return result;
}

bool tTimeLine::Load(tZQAssetFile& Handle, long offset)
{
    Reset();
    const long version = tDanceEd::SkipChunksUntil(Handle, CHUNK_TLB, false);
    ZQASSERTL(version <= NEWEST_VERSION, ASSERT_DEFAULT, "TLB chunk too new");
    if (version < 0)
    {
        SongData_Report("Time line '%s' has no time line chunk", Dance_FileName(Handle));
        return false;
    }
    // A placement takes at least its ID, its duration, an empty string and what its version adds.
    const long minBytes = 4 + 4 + 1 + (version >= 1 ? 4 : 0) + (version >= 2 ? 1 : 0);
    const char* pWhy = nullptr;
    int32_t count = 0;
    if (!Handle.Get32(&count))
        pWhy = "it ends before its count";
    else if (count > (Handle.GetSize() - Handle.GetCurrentPtr()) / minBytes)
        pWhy = "its count is more than its bytes hold";
    // Carries over between placements because version 0 stores no start times: each move begins
    // where the previous one ended, the first at 0.
    double time = 0.0;
    for (long n = 0; pWhy == nullptr && n < count && !Handle.EndOfFile(); ++n)
    {
        uint32_t id = 0;
        int32_t start = 0, duration = 0;
        char unused[64];
        uint8_t swap = 0;
        if (!Handle.Get32(&id) || (version >= 1 && !Handle.Get32(&start)))
        {
            pWhy = "a placement is cut short";
            break;
        }
        // Computed in double so that a large frame number cannot overflow; adding 0.5 rounds to
        // the nearest millisecond. 60 frames with an offset of 500 give 1501.
        if (version >= 1)
            time = std::trunc(0.5 + 1000.0 * start / FRAMES_PER_SECOND + static_cast<double>(offset));
        if (!Handle.Get32(&duration) || !Handle.GetString(unused, sizeof unused) ||
            (version >= 2 && !Handle.Get8(&swap)))
        {
            pWhy = "a placement is cut short";
            break;
        }
        const double length = std::trunc(0.5 + 1000.0 * duration / FRAMES_PER_SECOND);
        // Tested while still double, before the casts to long below.
        if (std::fabs(time) > TIME_LIMIT || std::fabs(length) > TIME_LIMIT)
        {
            pWhy = "a placement's time is out of range";
            break;
        }
        tInstance* pInstance = CreateInstance(static_cast<long>(time));
        // Without a pool the placement keeps its time but has no gesture set, and Match passes
        // over it.
        pInstance->m_pGestureSet = m_pGesturePool != nullptr ? m_pGesturePool->GetFromID(id) : nullptr;
        pInstance->m_Duration = static_cast<long>(length);
        pInstance->m_SwapHands = swap != 0;
        time += length;
    }
    if (pWhy != nullptr)
    {
        SongData_Report("Time line '%s' is damaged: %s", Dance_FileName(Handle), pWhy);
        // Drops the placements read before the damage, so a failed load leaves the time line
        // empty.
        Reset();
        return false;
    }
    return true;
}

bool tTimeLine::Load(const char* Filename)
{
    char name[300];
    std::snprintf(name, sizeof name, "%s.tlb", Filename != nullptr ? Filename : "");
    tZQAssetFile file;
    if (!file.Open(name))
        return false;
    file.SetPathName(name);
    const bool bLoaded = Load(file, 0);
    file.Close();
    return bLoaded;
}

std::vector<unsigned char> tTimeLine::SaveToBytes() const
{
    std::vector<unsigned char> out;
    Put(out, CHUNK_TLB, 4);
    Put(out, NEWEST_VERSION, 4);
    Put(out, static_cast<uint32_t>(m_Instances.size()), 4);
    for (const tInstance* pInstance : m_Instances)
    {
        // All ones stands for a placement without a gesture set.
        Put(out, pInstance->m_pGestureSet != nullptr ? pInstance->m_pGestureSet->m_ID : 0xFFFFFFFFu, 4);
        // Reverses the conversion in Load: 1001 ms gives 59.99994, which rounds back to 60 frames.
        Put(out, static_cast<uint32_t>(std::lround(pInstance->m_StartTime * FRAMES_PER_SECOND / 1000.0)), 4);
        Put(out, static_cast<uint32_t>(std::lround(pInstance->m_Duration * FRAMES_PER_SECOND / 1000.0)), 4);
        // The zero byte is the empty string that Load reads and discards.
        out.push_back(0);
        out.push_back(pInstance->m_SwapHands ? 1 : 0);
    }
    return out;
}

bool tTimeLine::Save(const char* Filename) const
{
    char name[300];
    std::snprintf(name, sizeof name, "%s.tlb", Filename != nullptr ? Filename : "");
    const unsigned long handle = ZQFile_Create(name);
    if (handle == 0)
        return false;
    const std::vector<unsigned char> bytes = SaveToBytes();
    const long written = ZQFile_WriteBytes(handle, bytes.data(), static_cast<long>(bytes.size()));
    ZQFile_CloseCreate(handle);
    // The file is closed even after a short write, which then returns false.
    return written == static_cast<long>(bytes.size());
}
