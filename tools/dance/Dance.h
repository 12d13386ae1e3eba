// The dances of the demo songs, described in text (data/Dance/NAME.dance) and built into the game's dance files.
//
//   # a comment
//   dance TwinkleStar                  the song the dance belongs to (the dance file is "NAME.sng")
//   offset 0                           ms added to every move's start by the game
//   move wave 1 30 13 100 60           a move: name, ID, OK and perfect thresholds (hundredths), base score, frames
//   key 0 -1 0                         the remote's acceleration in g (x y z) at evenly spaced points of the move;
//   key 0.8 -0.5 0.3                   at least two; the trace eases between them
//   end
//   place wave 240 60                  a placement: move, start and duration in frames of 1/59.94 s
//
// Each move's trace (one sample a frame, the remote read as the game reads it) is its single example, the same for
// both hands. The same description gives the input script in which remote 0 performs the whole dance, held level
// between the moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dance
{
struct tAcc
{
    float x, y, z;
};

struct tMove
{
    std::string name;
    uint32_t id = 0;
    int ok = 30, perfect = 13, score = 100;
    int frames = 60;
    std::vector<tAcc> keys;
};

struct tPlacement
{
    std::string move;
    int32_t startFrame = 0;
    int32_t durationFrames = 0;
};

struct tDance
{
    std::string name;
    int32_t offsetMs = 0;
    std::vector<tMove> moves;
    std::vector<tPlacement> placements;
};

// Reads a description; false with the reason and its line ("line 4: ...") when it is not one.
bool Parse(const std::string& text, tDance& out, std::string& error);
// The move's acceleration in g, one value a frame.
std::vector<tAcc> Trace(const tMove& move);
// The dance file: a version-10 header, the gesture pool chunk (version 6) and the time line chunk (version 2).
std::string SngBytes(const tDance& dance);
// The input script of remote 0 performing the dance, one poll a frame at 60 frames a second, from poll 0.
std::string Script(const tDance& dance);
const tMove* FindMove(const tDance& dance, const std::string& name);
} // namespace dance
