// PENDING: stand-ins for the services of other subsystems that the sound manager calls, until those exist. Each
// names what it stands for; when the service lands, its call replaces the stand-in where the manager makes it,
// and the stand-in goes.
#pragma once

#include "ZODov/ZODov.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace ZQSndPending
{
// tZQAssetDebugList::RetType (the development build's asset browser): what a row's select function returns.
enum RetType : int32_t
{
    RETTYPE_BACK = 0,
    RETTYPE_QUIT = 1,
    RETTYPE_NONE = 2,
    RETTYPE_UPDATE = 3,
    RETTYPE_UPDATEBACK = 4,
    RETTYPE_UPDATEBACK2 = 5,
};

// tZQAssetDebugList: the development build's on-screen list. The manager hands it one row per effect (text and
// select function with its user data), sorts it by its first column and runs it. Headless there is no screen to
// run it on: Run shows nothing and keeps the list open, as a list left without input does.
struct tDebugRow
{
    RetType (*pSelect)(void* user);
    void* pUser;
    const char* pText;
};

class tDebugList
{
  public:
    explicit tDebugList(int32_t capacity)
        : m_pRows(static_cast<tDebugRow*>(ZQCLAIM(capacity > 0 ? capacity * static_cast<int32_t>(sizeof(tDebugRow))
                                                               : static_cast<int32_t>(sizeof(tDebugRow)),
                                                  tZODov::NORMAL))),
          m_Capacity(m_pRows ? capacity : 0)
    {
    }
    ~tDebugList() { tZODov::Release(m_pRows); }
    tDebugList(const tDebugList&) = delete;
    tDebugList& operator=(const tDebugList&) = delete;

    void AddRow(RetType (*select)(void*), void* user, const char* text)
    {
        if (m_Count < m_Capacity)
            m_pRows[m_Count++] = {select, user, text};
    }
    // By the first column (the text), ascending, ignoring case.
    void Sort()
    {
        for (int32_t i = 1; i < m_Count; ++i)
            for (int32_t j = i; j > 0 && strcasecmp(m_pRows[j - 1].pText, m_pRows[j].pText) > 0; --j)
            {
                const tDebugRow row = m_pRows[j];
                m_pRows[j] = m_pRows[j - 1];
                m_pRows[j - 1] = row;
            }
    }
    RetType Run() { return RETTYPE_NONE; }

    int32_t GetCount() const { return m_Count; }
    const tDebugRow& GetRow(int32_t i) const { return m_pRows[i]; }

  private:
    tDebugRow* m_pRows;
    int32_t m_Capacity;
    int32_t m_Count = 0;
};

// Seen by the tests: the rows of the last list the manager ran.
using tDebugListObserver = void (*)(const tDebugList& list);
inline tDebugListObserver& DebugListObserver()
{
    static tDebugListObserver s_Observer = nullptr;
    return s_Observer;
}

} // namespace ZQSndPending
