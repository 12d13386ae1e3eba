/*
 * Reads a text description of a dance and makes two things from it: the song data as bytes, and a
 * script of a remote's input that performs the placed moves. Parse() comes first and checks the
 * ranges, names and key counts on which the others rely. Trace() turns a move's keys into one
 * sample a frame, and both SngBytes() and Script() use it, so the stored example and the played
 * input come from one curve. Both look moves up by name and use the result untested, so they need
 * a dance that Parse() accepted.
 */
#include "Dance.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace dance
{
namespace
{
void Word(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void Float(std::string& out, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    Word(out, bits);
}

// The game's sample of a remote's acceleration (g): the axes as the dance recorder takes them, in thousandths.
void Sample(const tAcc& a, float s[3])
{
    // The (0, -1, 0) that Script() sends between moves becomes 1000 on the third axis.
    s[0] = 1000.0f * a.x;
    s[1] = -1000.0f * a.z;
    s[2] = -1000.0f * a.y;
}

void StreamRecord(std::string& out, const std::vector<tAcc>& trace)
{
    float peak = 0.0f;
    float sum[3] = {};
    // Two passes are needed, as the peak stands in the header and also scales each sample. For (0,
    // -1, 0) and (0, -2, 0) the peak is 2000, the third mean 1500 and the third values 0.5 and 1.
    for (const tAcc& a : trace)
    {
        float s[3];
        Sample(a, s);
        peak = std::fmax(peak, std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
        for (int i = 0; i < 3; ++i)
            sum[i] += std::fabs(s[i]);
    }
    Word(out, static_cast<uint32_t>(trace.size()));
    Word(out, 0);
    Float(out, peak);
    for (float v : sum)
        Float(out, trace.empty() ? 0.0f : v / static_cast<float>(trace.size()));
    Float(out, 0.0f);
    // An empty or all-zero trace has peak 0; a scale of 1 avoids dividing by it.
    const float scale = peak > 0.0f ? 1.0f / peak : 1.0f;
    for (const tAcc& a : trace)
    {
        float s[3];
        Sample(a, s);
        Float(out, s[0] * scale);
        Float(out, s[1] * scale);
        Float(out, s[2] * scale);
        Float(out, 0.0f);
    }
}

bool Fail(std::string& error, int line, const std::string& why)
{
    error = "line " + std::to_string(line) + ": " + why;
    return false;
}
} // namespace

const tMove* FindMove(const tDance& dance, const std::string& name)
{
    for (const tMove& m : dance.moves)
        if (m.name == name)
            return &m;
    return nullptr;
}

bool Parse(const std::string& text, tDance& out, std::string& error)
{
    out = tDance();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    tMove* pMove = nullptr;
    while (std::getline(in, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        std::string rest;
        if (word == "dance")
        {
            if (!(words >> out.name))
                return Fail(error, number, "dance needs a name");
        }
        else if (word == "offset")
        {
            if (!(words >> out.offsetMs))
                return Fail(error, number, "offset needs ms");
        }
        else if (word == "move")
        {
            // Besides nesting, this guards pMove: it points into out.moves, and a push_back while
            // it is set could move the elements.
            if (pMove != nullptr)
                return Fail(error, number, "move inside a move");
            tMove m;
            if (!(words >> m.name >> m.id >> m.ok >> m.perfect >> m.score >> m.frames))
                return Fail(error, number, "move needs name, ID, OK, perfect, score and frames");
            // The writers depend on these limits: 31 characters leave a zero in the 32-byte name
            // field, OK and perfect fit one byte, score two, and 2 frames or more keep Trace()
            // from dividing by zero.
            if (m.name.size() > 31 || m.ok < 0 || m.ok > 255 || m.perfect < 0 || m.perfect > m.ok || m.score < 0 ||
                m.score > 65535 || m.frames < 2 || m.frames >= 600)
                return Fail(error, number, "move values out of range");
            if (FindMove(out, m.name) != nullptr)
                return Fail(error, number, "a second move '" + m.name + "'");
            out.moves.push_back(m);
            pMove = &out.moves.back();
        }
        else if (word == "key")
        {
            tAcc a{};
            if (pMove == nullptr || !(words >> a.x >> a.y >> a.z))
                return Fail(error, number, "key needs x y z inside a move");
            pMove->keys.push_back(a);
        }
        else if (word == "end")
        {
            // Two keys give Trace() at least one span to interpolate.
            if (pMove == nullptr || pMove->keys.size() < 2)
                return Fail(error, number, "end of a move without two keys");
            pMove = nullptr;
        }
        else if (word == "place")
        {
            tPlacement p;
            if (!(words >> p.move >> p.startFrame >> p.durationFrames))
                return Fail(error, number, "place needs move, start and duration");
            if (FindMove(out, p.move) == nullptr)
                return Fail(error, number, "no move '" + p.move + "'");
            if (p.startFrame < 0 || p.durationFrames <= 0)
                return Fail(error, number, "place needs a start of 0 or more and a duration");
            out.placements.push_back(p);
        }
        else
            return Fail(error, number, "unknown word '" + word + "'");
        if (words >> rest)
            return Fail(error, number, "unexpected '" + rest + "'");
    }
    if (pMove != nullptr)
        return Fail(error, number, "move without end");
    if (out.name.empty())
        return Fail(error, number, "no dance name");
    return true;
}

std::vector<tAcc> Trace(const tMove& move)
{
    std::vector<tAcc> out;
    const size_t spans = move.keys.size() - 1;
    for (int f = 0; f < move.frames; ++f)
    {
        // Spreads the frames evenly over the spans with the ends included. With 3 keys and 5
        // frames, frame 1 is at 0.5, halfway from key 0 to key 1.
        const float at = static_cast<float>(f) * static_cast<float>(spans) / static_cast<float>(move.frames - 1);
        size_t k = static_cast<size_t>(at);
        // The last frame falls on the last key, at 2 in that example, where no span begins;
        // stepping back to span 1 gives t = 1 and ends on that key.
        if (k >= spans)
            k = spans - 1;
        const float t = at - static_cast<float>(k);
        // Half a cosine wave leaves and reaches the keys gently: t = 0.25 gives about 0.15, t =
        // 0.5 gives 0.5.
        const float ease = 0.5f - 0.5f * std::cos(3.14159265f * t);
        const tAcc& a = move.keys[k];
        const tAcc& b = move.keys[k + 1];
        out.push_back({a.x + (b.x - a.x) * ease, a.y + (b.y - a.y) * ease, a.z + (b.z - a.z) * ease});
    }
    return out;
}

std::string SngBytes(const tDance& dance)
{
    std::string out = "Sng ";
    Word(out, 10);
    Word(out, 0);
    for (const char* s : {"dance", dance.name.c_str(), "demo", "en"})
    {
        out += s;
        out.push_back('\0');
    }
    Word(out, static_cast<uint32_t>(dance.offsetMs));
    Word(out, 0);
    Word(out, 1000);

    out += "GSB ";
    Word(out, 6);
    Word(out, static_cast<uint32_t>(dance.moves.size()));
    for (const tMove& m : dance.moves)
    {
        std::string name = m.name;
        name.resize(32, '\0');
        out += name;
        out.push_back(static_cast<char>(m.ok));
        out.push_back(static_cast<char>(m.perfect));
        out.push_back(static_cast<char>((m.score >> 8) & 0xFF));
        out.push_back(static_cast<char>(m.score & 0xFF));
        Word(out, m.id);
        Word(out, 0);          // icon offset
        Word(out, 0xFFFFFFFF); // its own icon
        out.push_back('\0');   // not flipped
        Word(out, 1);          // one example
        out.push_back('\0');
        Word(out, 0);
        const std::vector<tAcc> trace = Trace(m);
        for (int hand = 0; hand < 2; ++hand)
        {
            // Both hands get the same trace, followed by two empty records, which are seven words
            // of header with a count of 0.
            StreamRecord(out, trace);
            StreamRecord(out, {});
            StreamRecord(out, {});
        }
        out += "Icon";
        Word(out, 1);
        Word(out, 4);
    }

    out += "TLB ";
    Word(out, 2);
    Word(out, static_cast<uint32_t>(dance.placements.size()));
    for (const tPlacement& p : dance.placements)
    {
        Word(out, FindMove(dance, p.move)->id);
        Word(out, static_cast<uint32_t>(p.startFrame));
        Word(out, static_cast<uint32_t>(p.durationFrames));
        out += p.move;
        out.push_back('\0');
        out.push_back('\0'); // the same hand
    }
    return out;
}

std::string Script(const tDance& dance)
{
    // The game's frames run at 60 a second, the dance's at 59.94: each placement starts at the poll nearest its
    // time and plays its trace one sample a poll.
    std::string out = "0 0 connect\n0 0 acc 0 -1 0\n";
    long lastPoll = 0;
    char line[96];
    for (const tPlacement& p : dance.placements)
    {
        const tMove* pMove = FindMove(dance, p.move);
        // With no offset, frame 3600 at 59.94 a second is 60060 ms, which makes poll 3604, not
        // 3600.
        const long startMs = std::lround(1000.0 * p.startFrame / 59.94) + dance.offsetMs;
        long poll = std::lround(startMs * 60.0 / 1000.0);
        // Keeps polls from running backwards: a placement that overlaps the one before is pushed
        // back to its end, and a negative start to poll 0.
        if (poll < lastPoll)
            poll = lastPoll;
        // The length comes from the move's frames, not from durationFrames. 40 frames from poll
        // 100 fill 100 to 139, and the closing line follows at 140.
        for (const tAcc& a : Trace(*pMove))
        {
            std::snprintf(line, sizeof line, "%ld 0 acc %.4f %.4f %.4f\n", poll++, a.x, a.y, a.z);
            out += line;
        }
        std::snprintf(line, sizeof line, "%ld 0 acc 0 -1 0\n", poll);
        out += line;
        lastPoll = poll;
    }
    return out;
}
} // namespace dance
