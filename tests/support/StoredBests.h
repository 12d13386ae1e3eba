// The best scores a program run stored in its save file, read as the file lies on the storage, for the tests that
// sing songs through whole programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline uint32_t StoredBigWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The lead best scores of the ten player profiles for a song (its catalogue ID) at a difficulty (0 easy, 1 medium,
// 2 hard): the 64-byte description, the buffer's 16-byte header (check word, data size, versions, pre-cookie), then
// the chunks, each a 12-byte header (ID, size, version) and its bytes; the player profiles' chunk (ID 20) holds ten
// records of 14141 bytes, each with its scores (big-endian words) from byte 49, indexed by song, part (backing 0,
// lead 1) and difficulty. Empty, with the problem said, when the file holds no such chunk.
inline std::vector<long> StoredLeadBests(const std::string& file, long songID, long difficulty, std::string* problem)
{
    constexpr size_t DESCRIPTION = 64, HEADER = 16, CHUNK_HEADER = 12, RECORD = 14141, SCORES = 49;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < DESCRIPTION + HEADER)
    {
        *problem = file + ": " + std::to_string(bytes.size()) + " bytes";
        return {};
    }
    const size_t data = DESCRIPTION + HEADER, dataEnd = data + StoredBigWord(bytes, DESCRIPTION + 4);
    if (dataEnd > bytes.size())
    {
        *problem = file + ": the data section runs past the file";
        return {};
    }
    for (size_t at = data; at + CHUNK_HEADER <= dataEnd;)
    {
        const uint32_t id = StoredBigWord(bytes, at), size = StoredBigWord(bytes, at + 4);
        if (at + CHUNK_HEADER + size > dataEnd)
            break;
        if (id == 20)
        {
            if (size != 10 * RECORD)
                break;
            std::vector<long> bests;
            const size_t index = static_cast<size_t>((songID * 2 + 1) * 3 + difficulty);
            for (size_t profile = 0; profile < 10; ++profile)
                bests.push_back(static_cast<int32_t>(
                    StoredBigWord(bytes, at + CHUNK_HEADER + profile * RECORD + SCORES + 4 * index)));
            return bests;
        }
        at += CHUNK_HEADER + size;
    }
    *problem = file + ": no player profiles' chunk of ten records";
    return {};
}
