/*
 * Compiles lines of 'ID = text' into a binary message table. Parse checks the lines and converts
 * each text from UTF-8 through Encode and EncodeChar; Write lays out a header, an index of message
 * offsets, the messages, a table sorted by ID and the ID texts. Messages keep the order of the
 * description, and the sorted table refers to them by position. Both kinds of text end in a zero
 * byte, so neither may contain one.
 */
#include "TextTableWriter.h"

#include <algorithm>
#include <set>

namespace textwriter
{
namespace
{
std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// UTF-8 to the engine's encoding; false on a malformed sequence, an overlong form, a surrogate or a character
// beyond the 16 bits the engine's text holds.
bool Encode(const std::string& utf8, std::string& rOut)
{
    rOut.clear();
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        uint32_t c = 0;
        size_t length = 0;
        if (lead < 0x80)
            c = lead, length = 1;
        else if ((lead & 0xE0) == 0xC0)
            c = lead & 0x1F, length = 2;
        else if ((lead & 0xF0) == 0xE0)
            c = lead & 0x0F, length = 3;
        else
            return false; // a continuation byte, or a four-byte form (beyond U+FFFF)
        // A sequence cut short by the end of the text is refused before its missing bytes are
        // read.
        if (i + length > utf8.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest character that needs this many bytes; anything below is an overlong form.
        // C1 81 decodes to 0x41, which is under 0x80, and fails.
        const uint32_t least = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
        // Zero is refused because Write ends a message with a zero byte.
        if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c == 0)
            return false;
        rOut += EncodeChar(static_cast<uint16_t>(c));
        i += length;
    }
    return true;
}

// Stores the low byte first, over bytes that must already exist: neither helper grows the vector.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}
} // namespace

// Puts the low seven bits first. The top bit of the first byte says that more follows, and that of
// the second tells three bytes from two. U+00E9 becomes E9 41, and U+20AC becomes AC 81 81. Only
// character 0 yields a zero byte.
std::string EncodeChar(uint16_t c)
{
    std::string out;
    if (c < 128)
        out += static_cast<char>(c);
    else if (c < 8192)
    {
        out += static_cast<char>((c & 0x7F) | 0x80);
        out += static_cast<char>(((c >> 7) & 0x3F) | 0x40);
    }
    else
    {
        out += static_cast<char>((c & 0x7F) | 0x80);
        out += static_cast<char>(((c >> 7) & 0x3F) | 0x80);
        out += static_cast<char>((c >> 13) | 0x80);
    }
    return out;
}

bool Parse(const std::string& Text, tEntries& rEntries, std::string& rError)
{
    rEntries.clear();
    std::set<std::string> seen;
    size_t start = 0;
    // After a last line without '\n', start lands one past the size, which ends the loop as well.
    for (int line = 1; start < Text.size(); ++line)
    {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos)
            end = Text.size();
        const std::string raw = Text.substr(start, end - start);
        start = end + 1;
        const std::string where = "line " + std::to_string(line) + ": ";
        // A comment needs its '#' in the first column; an indented one is read as an entry.
        if (Trim(raw).empty() || raw[0] == '#')
            continue;
        // Splits at the first '=', so a text may contain more of them but an ID cannot.
        const size_t equals = raw.find('=');
        if (equals == std::string::npos)
        {
            rError = where + "expected 'ID = text'";
            return false;
        }
        const std::string id = Trim(raw.substr(0, equals));
        if (id.empty())
        {
            rError = where + "the ID is empty";
            return false;
        }
        // Bytes from 128 up fail whether char is signed (below 32) or unsigned (above 126). Spaces
        // inside an ID pass.
        if (std::any_of(id.begin(), id.end(), [](char ch) { return ch < 32 || ch > 126; }))
        {
            rError = where + "the ID '" + id + "' is not printable ASCII";
            return false;
        }
        if (!seen.insert(id).second)
        {
            rError = where + "a second message for the ID '" + id + "'";
            return false;
        }
        std::string encoded;
        if (!Encode(Trim(raw.substr(equals + 1)), encoded))
        {
            rError = where + "the text of '" + id + "' is not UTF-8 of characters U+0001 to U+FFFF";
            return false;
        }
        rEntries.emplace_back(id, encoded);
    }
    return true;
}

// Builds the file in a local vector and moves it to rOut at the end, so a refusal leaves rOut
// unchanged. Messages "Hi" and "Yo" with the IDs B and A give the index at 20, texts at 28, the
// sorted table at 34 and ID texts at 46, 50 bytes in all.
bool Write(const tEntries& Entries, uint32_t ContentsVersion, std::vector<uint8_t>& rOut, std::string& rError)
{
    if (Entries.empty())
    {
        rError = "no message";
        return false;
    }
    // The count and the message positions in the sorted table are stored in 16 bits.
    if (Entries.size() > 0xFFFF)
    {
        rError = "more than 65535 messages";
        return false;
    }
    constexpr size_t kHeader = 20;
    std::vector<uint8_t> out(kHeader + 4 * Entries.size(), 0);
    const size_t indexEnd = out.size();
    for (size_t s = 0; s < Entries.size(); ++s)
    {
        // Offsets count from the end of the index: 0 for "Hi" and 3 for "Yo", which follows two
        // letters and a zero.
        const size_t offset = out.size() - indexEnd;
        if (offset > 0xFFFFFF)
        {
            rError = "the messages pass the 24-bit offsets of the index";
            return false;
        }
        // The offset fills the low 24 bits, below a top byte of 1; the check above keeps it from
        // spilling into that byte.
        Put32(out, kHeader + 4 * s, (1u << 24) | static_cast<uint32_t>(offset));
        out.insert(out.end(), Entries[s].second.begin(), Entries[s].second.end());
        out.push_back(0);
    }
    // The textual IDs, sorted as the lookup's binary search compares them.
    std::vector<size_t> order(Entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions rather than entries, because the index already refers to the messages in
    // their given order. For the IDs B and A the result is 1, 0.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Entries[a].first < Entries[b].first; });
    // Messages can end at an odd position; the padding byte puts the table of 16-bit fields at an
    // even one.
    if (out.size() & 1)
        out.push_back(0);
    const size_t tableAt = out.size();
    out.resize(out.size() + 6 * order.size(), 0);
    const size_t textBase = out.size();
    for (size_t e = 0; e < order.size(); ++e)
    {
        // Taken before the ID is appended, so it is where that ID starts, counted from the end of
        // the table.
        const uint32_t textOffset = static_cast<uint32_t>(out.size() - textBase);
        // The low half goes first: 70000 is stored as 0x1170 and then 1.
        Put16(out, tableAt + 6 * e, static_cast<uint16_t>(textOffset & 0xFFFF));
        Put16(out, tableAt + 6 * e + 2, static_cast<uint16_t>(textOffset >> 16));
        Put16(out, tableAt + 6 * e + 4, static_cast<uint16_t>(order[e]));
        const std::string& id = Entries[order[e]].first;
        out.insert(out.end(), id.begin(), id.end());
        out.push_back(0);
    }
    out[0] = 1; // file version: 32-bit ID text offsets
    out[1] = 0;
    Put16(out, 2, static_cast<uint16_t>(order.size()));
    Put32(out, 4, ContentsVersion);
    Put32(out, 8, static_cast<uint32_t>(Entries.size()));
    // This position and the size below leave out the 20 header bytes: 14 and 30 in the example of
    // two messages.
    Put32(out, 12, static_cast<uint32_t>(tableAt - kHeader));
    Put32(out, 16, static_cast<uint32_t>(out.size() - kHeader));
    rOut = std::move(out);
    return true;
}

bool Compile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError)
{
    tEntries entries;
    // A failed Parse skips Write, so its message in rError survives. The contents version is fixed
    // at 1 here.
    return Parse(Text, entries, rError) && Write(entries, 1, rOut, rError);
}
} // namespace textwriter
