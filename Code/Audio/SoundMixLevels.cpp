/*
 * Finds the volume factor for an effect name by walking blocks of elements under one mutex.
 * GetMixLevel takes the first matching element in list order, so the order of the lists decides
 * between overlapping names.
 */
#include "Code/Audio/SoundMixLevels.h"

#include "ZQThread/ZQThread.h"

#include <cstring>

namespace
{
tZQMutex& MixLevelMutex()
{
    static tZQMutex s_Mutex("AudioXMLMutex");
    return s_Mutex;
}

size_t LengthWithoutHash(const char* p)
{
    size_t n = std::strlen(p);
    if (n > 0 && p[n - 1] == '#')
        --n;
    return n;
}
} // namespace

bool tSoundMixLevels::NamesMatch(const char* pElement, const char* pName)
{
    if (pElement == nullptr || pName == nullptr)
        return false;
    const size_t a = LengthWithoutHash(pElement);
    const size_t b = LengthWithoutHash(pName);
    // "crowd_e#" counts 7 characters and "crowd_e12" counts 9, so 7 are compared and they match.
    // An empty element name compares 0 characters and matches everything.
    return std::strncmp(pElement, pName, a < b ? a : b) == 0;
}

float tSoundMixLevels::GetMixLevel(const char* pName)
{
    if (pName == nullptr || pName[0] == 0)
        return 0.0f;
    if (!MixLevelMutex().Lock(tZQMutex::WAIT_INFINITE))
        return 1.0f;
    float level = 1.0f;
    bool found = false;
    if (m_bInitialised)
        for (const tSoundMixLevels_Block* pBlock = m_pAudioLevelBlocks; pBlock != nullptr && !found;
             pBlock = pBlock->m_pNext)
        {
            // A block whose prefix fits but which holds no matching element does not end the
            // search; later blocks are still tried.
            if (std::strncmp(pBlock->m_Name, pName, std::strlen(pBlock->m_Name)) != 0)
                continue;
            for (const tSoundMixLevels_Element* pElement = pBlock->m_pElements; pElement != nullptr;
                 pElement = pElement->m_pNext)
                if (NamesMatch(pElement->m_Name, pName))
                {
                    level = pElement->m_fLevel;
                    found = true;
                    break;
                }
        }
    MixLevelMutex().Unlock();
    return level;
}
