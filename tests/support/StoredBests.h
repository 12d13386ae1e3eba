// The best scores a program run stored in its save file, read as the file lies on the storage, for the tests that
// sing songs through whole programs.
#pragma once

#include "tests/support/ProgramWalk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The lead best scores of the ten player profiles for a song (its catalogue ID) at a difficulty (0 easy, 1 medium,
// 2 hard): each profile's scores are big-endian words from byte 49 of its record, indexed by song, part (backing 0,
// lead 1) and difficulty. Empty, with the problem said, when the file holds no player profiles' chunk.
inline std::vector<long> StoredLeadBests(const std::string& file, long songID, long difficulty, std::string* problem)
{
    constexpr size_t SCORES = 49;
    const size_t index = static_cast<size_t>((songID * 2 + 1) * 3 + difficulty);
    std::vector<long> bests;
    for (const std::vector<uint8_t>& record : SavedPlayerProfiles(file, problem))
        bests.push_back(static_cast<int32_t>(SaveWord(record, SCORES + 4 * index)));
    return bests;
}
