/*
 * Turns a line-based text description into the bytes of a binary sound file, either a definition
 * file of types or a bank of effects, each owning a list of variables. SndCompile splits the text
 * into lines and words and hands each statement to ParseLine, which fills a tFileDesc. Only when
 * the whole text has parsed does Write lay that description out through a tOutput, which applies
 * the chosen byte order. Statements depend on order: the file statement comes first, and a
 * variable joins the type or effect declared last before it.
 */
#include "SndWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
struct tVarDesc
{
    // Kept whole for the string area, while ID by default takes just its first four characters.
    std::string Name;
    uint32_t ID = 0;
    uint32_t Flags = 0;
    bool bString = false;
    // Set together with bString: the variable counts as a string but has no text, so a zero is
    // stored where the text's offset would go.
    bool bNoString = false;
    std::string Text;
    float Value = 0.0f;
};

struct tOwnerDesc // a type of the definition file or an effect of a bank
{
    // Filled for effects only; a type is identified by its Code alone.
    std::string Name;
    uint32_t Code = 0;
    std::vector<tVarDesc> Vars;
};

struct tFileDesc
{
    bool bBank = false;
    bool bLittle = false;
    int64_t Version = 1;
    std::vector<tOwnerDesc> Owners;
};

// Quotes may open and close inside a word and are dropped, so string="a b" becomes the single word
// string=a b, and "" on its own gives an empty word. A backslash escapes the next character only
// within quotes.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')
        {
            ++i;
            continue;
        }
        // Starts a comment only where a word would begin; a # inside a word, as in a#b, is kept.
        if (line[i] == '#')
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')))
        {
            const char c = line[i++];
            if (c == '"')
                quoted = !quoted;
            else if (quoted && c == '\\' && i < line.size())
                word += line[i++];
            else
                word += c;
        }
        if (quoted)
        {
            error = "unterminated quote";
            return false;
        }
        words.push_back(word);
    }
    return true;
}

// Packs one to four characters into a word, the first in the highest byte and short codes filled
// with zero bytes: "AB" gives 0x41420000.
bool ParseCode(const std::string& text, uint32_t& code)
{
    if (text.empty() || text.size() > 4)
        return false;
    code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = code << 8 | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    return true;
}

bool ParseInteger(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll reports a value out of range through errno but never clears it, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    // Base 0 lets the prefix choose the base: 0x10 reads as 16 and 010 as 8.
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

bool ParseFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text.c_str(), &end);
    return errno == 0 && *end == '\0';
}

// key=value, or a bare word with an empty value.
void SplitOption(const std::string& word, std::string& key, std::string& value)
{
    // Only the first = separates, so string=a=b has the value a=b. Without one, substr takes the
    // whole word as the key.
    const size_t eq = word.find('=');
    key = word.substr(0, eq);
    value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
}

bool ParseVar(const std::vector<std::string>& words, tVarDesc& var, std::string& error)
{
    if (words.size() < 2)
    {
        error = "var needs a name";
        return false;
    }
    var.Name = words[1];
    // The default ID comes from the name, "Volume" giving the code of "Volu"; an id option further
    // on replaces it.
    if (!ParseCode(var.Name.substr(0, 4), var.ID))
    {
        error = "a variable's name must not be empty";
        return false;
    }
    for (size_t i = 2; i < words.size(); ++i)
    {
        std::string key, value;
        SplitOption(words[i], key, value);
        int64_t number = 0;
        if (key == "id")
        {
            if (!ParseCode(value, var.ID))
            {
                error = "bad id '" + value + "'";
                return false;
            }
        }
        else if (key == "flags")
        {
            if (!ParseInteger(value, number) || number < 0 || number > 0xFFFFFFFFll)
            {
                error = "bad flags '" + value + "'";
                return false;
            }
            // Flags accumulate, whatever the order of the options: flags=0x1 readonly send ends as
            // 0x15.
            var.Flags |= static_cast<uint32_t>(number);
        }
        else if (key == "readonly")
            var.Flags |= 0x4;
        else if (key == "send")
            var.Flags |= 0x10;
        else if (key == "float")
        {
            if (!ParseFloat(value, var.Value))
            {
                error = "bad float '" + value + "'";
                return false;
            }
        }
        else if (key == "string")
        {
            var.bString = true;
            var.Text = value;
        }
        else if (key == "nostring")
        {
            var.bString = true;
            // Nothing clears this again, so nostring wins over a string option on the same line,
            // before or after it.
            var.bNoString = true;
        }
        else
        {
            error = "unknown option '" + words[i] + "'";
            return false;
        }
    }
    if (var.bString)
        var.Flags |= 0x20;
    return true;
}

// Needs at least one word. started belongs to the caller and carries over from line to line, which
// is how a second file statement or a missing first one is noticed.
bool ParseLine(const std::vector<std::string>& words, tFileDesc& file, bool& started, std::string& error)
{
    const std::string& verb = words[0];
    if (verb == "zqf" || verb == "eid")
    {
        if (started)
        {
            error = "one file per description";
            return false;
        }
        started = true;
        file.bBank = verb == "eid";
        for (size_t i = 1; i < words.size(); ++i)
        {
            std::string key, value;
            SplitOption(words[i], key, value);
            if (key == "order" && (value == "big" || value == "little"))
                file.bLittle = value == "little";
            else if (key == "version" && ParseInteger(value, file.Version))
                continue;
            else
            {
                error = "unknown option '" + words[i] + "'";
                return false;
            }
        }
        return true;
    }
    if (!started)
    {
        error = "the description must begin with zqf or eid";
        return false;
    }
    if (verb == "type" || verb == "effect")
    {
        // Refuses when both sides agree: type in a bank (true and true) or effect in a definition
        // file (false and false).
        if ((verb == "type") == file.bBank)
        {
            error = file.bBank ? "a bank holds effects, not types" : "a definition file holds types, not effects";
            return false;
        }
        tOwnerDesc owner;
        if (verb == "type")
        {
            if (words.size() != 2 || !ParseCode(words[1], owner.Code))
            {
                error = "type needs one code of one to four characters";
                return false;
            }
        }
        else
        {
            // The prefix test must come before substr(5), which throws on a word shorter than five
            // characters. An empty code after type= is refused by ParseCode.
            if (words.size() != 3 || words[2].compare(0, 5, "type=") != 0 || !ParseCode(words[2].substr(5), owner.Code))
            {
                error = "effect needs a name and type=CODE";
                return false;
            }
            owner.Name = words[1];
        }
        file.Owners.push_back(owner);
        return true;
    }
    if (verb == "var")
    {
        if (file.Owners.empty())
        {
            error = file.bBank ? "var before the first effect" : "var before the first type";
            return false;
        }
        tVarDesc var;
        if (!ParseVar(words, var, error))
            return false;
        file.Owners.back().Vars.push_back(var);
        return true;
    }
    error = "unknown statement '" + verb + "'";
    return false;
}

class tOutput
{
  public:
    explicit tOutput(bool little) : m_bLittle(little) {}
    // Writes at any offset, growing the buffer with zeros as needed. 0x11223344 is stored as 11 22
    // 33 44 in big order and 44 33 22 11 in little.
    void PutWord(size_t at, uint32_t word)
    {
        if (m_Bytes.size() < at + 4)
            m_Bytes.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            m_Bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (m_bLittle ? 8 * i : 24 - 8 * i));
    }
    // A zero-terminated string at the end; its offset.
    uint32_t PutString(const std::string& text)
    {
        // The buffer holds the file from its first byte, so its size is the string's offset from
        // the file's start.
        const uint32_t at = static_cast<uint32_t>(m_Bytes.size());
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        m_Bytes.push_back(0);
        return at;
    }
    size_t Size() const { return m_Bytes.size(); }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

  private:
    bool m_bLittle;
    std::vector<uint8_t> m_Bytes;
};

// Copies the bit pattern instead of converting the value, so 1.0 becomes 0x3F800000, which PutWord
// then stores in the file's byte order.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Lays out the header, the table of owners, the variable blocks and lastly the strings. With
// strings of any length at the end, every word before them stays at a multiple of four.
void Write(const tFileDesc& file, std::vector<uint8_t>& out)
{
    tOutput o(file.bLittle);
    const uint32_t header = file.bBank ? 20 : 16;
    const uint32_t entry = file.bBank ? 20 : 16;
    const uint32_t count = static_cast<uint32_t>(file.Owners.size());

    o.PutWord(0, file.bBank ? 0x45494400u : 0x5A514600u);
    o.PutWord(4, static_cast<uint32_t>(file.Version));
    o.PutWord(8, 0);
    // A definition file keeps its count at 12; a bank has zero there and its count at 16, hence
    // the longer header.
    o.PutWord(12, file.bBank ? 0 : count);
    if (file.bBank)
        o.PutWord(16, count);

    // Variable blocks follow the table, in order.
    std::vector<uint32_t> blocks;
    // Two types with one and no variables: the table ends at 16 + 32 = 48, the blocks start at 48
    // and 80, and the strings at 96.
    uint32_t at = header + entry * count;
    for (const tOwnerDesc& owner : file.Owners)
    {
        blocks.push_back(at);
        at += 16 + 16 * static_cast<uint32_t>(owner.Vars.size());
    }
    // Reserves the table and blocks before the first PutString, which appends at the end;
    // otherwise strings would land where later words are written.
    if (o.Size() < at)
        o.Bytes().resize(at);

    for (uint32_t i = 0; i < count; ++i)
    {
        const tOwnerDesc& owner = file.Owners[i];
        const uint32_t row = header + entry * i;
        if (file.bBank)
        {
            o.PutWord(row, 0);
            o.PutWord(row + 4, o.PutString(owner.Name));
            o.PutWord(row + 8, owner.Code);
            o.PutWord(row + 12, blocks[i]);
            o.PutWord(row + 16, 0);
        }
        else
        {
            o.PutWord(row, 0x54595045u); // "TYPE"
            o.PutWord(row + 4, owner.Code);
            o.PutWord(row + 8, 0);
            o.PutWord(row + 12, blocks[i]);
        }
        o.PutWord(blocks[i], 0x56415253u); // "VARS"
        o.PutWord(blocks[i] + 4, static_cast<uint32_t>(owner.Vars.size()));
        o.PutWord(blocks[i] + 8, 0);
        o.PutWord(blocks[i] + 12, 0);
        for (size_t v = 0; v < owner.Vars.size(); ++v)
        {
            const tVarDesc& var = owner.Vars[v];
            const uint32_t slot = blocks[i] + 16 + 16 * static_cast<uint32_t>(v);
            o.PutWord(slot, o.PutString(var.Name));
            o.PutWord(slot + 4, var.Flags);
            o.PutWord(slot + 8, var.ID);
            // Offset 0 lies in the header, so it can't be mistaken for a string's. An empty text
            // still gets an offset of its own, to a single zero byte.
            if (var.bString)
                o.PutWord(slot + 12, var.bNoString ? 0 : o.PutString(var.Text));
            else
                o.PutWord(slot + 12, FloatBits(var.Value));
        }
    }
    out = std::move(o.Bytes());
}
} // namespace

// On failure, out is left untouched and error names the line, if one is at fault; on success error
// isn't changed.
bool SndCompile(const std::string& text, std::vector<uint8_t>& out, std::string& error)
{
    tFileDesc file;
    bool started = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Blank and comment lines count too, so the number matches the description's own lines.
        ++number;
        std::vector<std::string> words;
        std::string problem;
        // A line without words skips ParseLine, which reads the first word unchecked.
        if (!SplitWords(line, words, problem) || (!words.empty() && !ParseLine(words, file, started, problem)))
        {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    // Reached when the text holds nothing but blank lines and comments, as any other first
    // statement is refused in ParseLine.
    if (!started)
    {
        error = "the description must begin with zqf or eid";
        return false;
    }
    Write(file, out);
    return true;
}
