/*
 * Tests the kit's string, which keeps short texts inside the object, moves longer ones to a heap
 * buffer and carries a CRC-32 of its text. Equality compares the CRCs and ordering compares the
 * bytes, so any operation that changes the text must also renew the hash; many checks therefore
 * read both the characters and the equality. Claims run through the counting hooks, which show
 * when a string went to the heap. Capacities include the terminator, lengths do not.
 */
#include "voicekit/foundation/TivString.h"

#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Tivrel::Foundation::CRC32;
using Tivrel::Foundation::TivList;
using Tivrel::Foundation::TivString;

namespace TivStringTests
{

class KitString : public KitTest::KitFixture
{
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// Copies the list into standard strings, so that the tests compare real characters; TivString's
// own equality would accept two different texts with the same CRC.
std::vector<std::string> Parts(const TivList<TivString>& list)
{
    std::vector<std::string> out;
    for (auto it = list.Begin(); !it.IsNull(); it.Next())
        out.emplace_back(it.GetElement()->GetString());
    return out;
}

TEST_F(KitString, Crc32CheckValues)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"plumless", 0x4DDB0C25u},
        {"buckeroo", 0x4DDB0C25u},
    };
    for (const Case& c : cases) {
        // The table function, the string's stored hash and the static helper must agree on each
        // text. The length leaves out the terminator, which is not part of the hash.
        EXPECT_EQ(CRC32::Hash(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text)), c.crc) << c.text;
        EXPECT_EQ(TivString(c.text).GetHash(), c.crc) << c.text;
        EXPECT_EQ(TivString::HashText(c.text, std::strlen(c.text)), c.crc) << c.text;
    }
    EXPECT_EQ(TivString().GetHash(), 0u);
    // The table entries a check value alone would not pin.
    EXPECT_EQ(CRC32::m_uiCrcTab[0], 0u);
    EXPECT_EQ(CRC32::m_uiCrcTab[1], 0x77073096u);
    EXPECT_EQ(CRC32::m_uiCrcTab[255], 0x2D02EF8Du);
}

TEST_F(KitString, EqualityByHashOrderingByBytes)
{
    // Equality compares CRCs only: texts with the same CRC-32 are equal, case matters.
    EXPECT_TRUE(TivString("plumless") == TivString("buckeroo"));
    EXPECT_TRUE(TivString("plumless") == "buckeroo");
    EXPECT_TRUE(TivString("notes") == "notes");
    EXPECT_FALSE(TivString("notes") == "Notes");
    EXPECT_TRUE(TivString("notes") != "Notes");
    EXPECT_TRUE(TivString("a") != TivString("b"));
    EXPECT_TRUE(TivString("") == TivString());

    // Ordering compares the bytes, so B comes before a and the colliding pair is ordered.
    EXPECT_TRUE(TivString("B") < TivString("a"));
    EXPECT_FALSE(TivString("a") < TivString("B"));
    EXPECT_TRUE(TivString("buckeroo") < TivString("plumless"));
    EXPECT_FALSE(TivString("same") < TivString("same"));
    // When one text is the start of the other, the shorter comes first.
    EXPECT_TRUE(TivString("ab") < TivString("abc"));
}

TEST_F(KitString, InlineUpTo127CharactersHeapFrom128)
{
    struct Case
    {
        size_t length;
        bool dynamic;
        uint32_t capacity;
        uint64_t claims;
    };
    // The inline buffer holds 128 bytes, so 127 characters and the terminator just fit. One
    // character more needs 129 bytes, which is one claim of exactly that size.
    const Case cases[] = {{0, false, 128, 0}, {1, false, 128, 0}, {127, false, 128, 0}, {128, true, 129, 1},
                          {300, true, 301, 1}};
    for (const Case& c : cases) {
        const uint64_t before = KitTest::Hooks().claims;
        const std::string text = Repeat('x', c.length);
        {
            TivString s(text.c_str());
            EXPECT_EQ(s.IsDynamic(), c.dynamic) << c.length;
            EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
            EXPECT_EQ(s.GetLength(), c.length);
            EXPECT_EQ(std::string(s.GetString()), text);
            // Read before the copy is made, as copying a heap string claims a buffer too.
            EXPECT_EQ(KitTest::Hooks().claims - before, c.claims) << c.length;
            TivString copy(s);
            EXPECT_EQ(copy.IsDynamic(), c.dynamic);
            EXPECT_EQ(copy.GetCapacity(), c.capacity);
            EXPECT_EQ(std::string(copy.GetString()), text);
            if (c.dynamic) {
                EXPECT_NE(copy.GetString(), s.GetString()) << "a copy owns its own heap buffer";
            }
        }
        // The braces have ended both strings by now, so a block still live would be a leak of this
        // row.
        EXPECT_EQ(KitTest::Outstanding(), 0u) << c.length;
    }
}

TEST_F(KitString, AppendCrossesToTheHeapExactly)
{
    const std::string base = Repeat('a', 127);
    TivString s(base.c_str());
    s.Append("b");
    EXPECT_TRUE(s.IsDynamic());
    // 127 characters and one more make 128, and the terminator brings the capacity to 129.
    EXPECT_EQ(s.GetCapacity(), 129u);
    EXPECT_EQ(s.GetLength(), 128u);
    EXPECT_EQ(std::string(s.GetString()), base + "b");
    // The hash has to cover the joined text; a stale one would make the string equal to its old
    // content.
    EXPECT_EQ(s.GetHash(), TivString((base + "b").c_str()).GetHash());

    s.Append("cd"); // grows on the heap to the needed size
    // Growth adds no spare room: 130 characters and a terminator are 131.
    EXPECT_EQ(s.GetCapacity(), 131u);
    EXPECT_EQ(std::string(s.GetString()), base + "bcd");

    TivString small("ab");
    small.Append(TivString("cd"));
    EXPECT_FALSE(small.IsDynamic());
    EXPECT_EQ(std::string(small.GetString()), "abcd");
    EXPECT_TRUE(small == "abcd");

    const TivString joined = TivString("left") + "right";
    EXPECT_EQ(std::string(joined.GetString()), "leftright");
    EXPECT_TRUE(joined == "leftright");
}

TEST_F(KitString, AssignmentKeepsAHeapStringOnTheHeap)
{
    TivString s(Repeat('z', 200).c_str());
    // Assigning plain characters does not move a heap string back inline, even for a short text:
    // two characters and a terminator give a heap capacity of 3. Code that reads the mode must not
    // infer it from the length.
    s = "hi";
    EXPECT_TRUE(s.IsDynamic());
    EXPECT_EQ(s.GetCapacity(), 3u);
    EXPECT_EQ(std::string(s.GetString()), "hi");
    EXPECT_TRUE(s == "hi");

    TivString inlineOne("short");
    inlineOne = Repeat('q', 128).c_str();
    EXPECT_TRUE(inlineOne.IsDynamic());
    EXPECT_EQ(inlineOne.GetCapacity(), 129u);

    // Assigning another string takes that string's mode.
    TivString fromInline(Repeat('w', 150).c_str());
    // Unlike plain characters, another TivString brings its mode along, so the heap buffer has to
    // be released here; the fixture would report it otherwise.
    fromInline = TivString("tiny");
    EXPECT_FALSE(fromInline.IsDynamic());
    EXPECT_EQ(fromInline.GetCapacity(), 128u);
    EXPECT_TRUE(fromInline == "tiny");

    TivString self("me");
    self = self;
    EXPECT_TRUE(self == "me");
}

// The string's own text handed back to it: the old buffer must outlive the copy.
TEST_F(KitString, OwnTextAssignedOrAppendedSurvives)
{
    const std::string longText = Repeat('k', 140);
    TivString heap(longText.c_str());
    // The source points into the buffer being replaced. Starting at character 100 of 140 leaves 40
    // to copy, and releasing the buffer first would leave them unreadable.
    heap = heap.GetString() + 100; // 40 characters of its own heap buffer
    EXPECT_EQ(std::string(heap.GetString()), Repeat('k', 40));
    EXPECT_TRUE(heap == Repeat('k', 40).c_str());

    TivString twice(longText.c_str());
    twice.Append(twice);
    EXPECT_EQ(std::string(twice.GetString()), longText + longText);

    TivString inlineTwice("abc");
    // Source and target share one buffer, and the first character appended lands on the
    // terminator. A copy that looked for the source's end as it went would miss it, so the length
    // must be settled beforehand.
    inlineTwice.Append(inlineTwice);
    EXPECT_EQ(std::string(inlineTwice.GetString()), "abcabc");

    const std::string sixty = Repeat('s', 60) + "XYZ" + Repeat('t', 40);
    TivString crossing(sixty.c_str()); // 103 characters; appending itself crosses to the heap
    // Adds the last 43 characters to the 103 already there. The 146 do not fit inline, so the text
    // moves to the heap while the source still points into the inline buffer.
    crossing.Append(crossing.GetString() + 60);
    EXPECT_EQ(std::string(crossing.GetString()), sixty + sixty.substr(60));
}

// Fault mended: formatting used to write past the buffer when the text did not fit; it is now cut.
TEST_F(KitString, FormattingIsBoundedByTheCapacity)
{
    // The first argument is the capacity wanted. 16 is below the inline size, so the string stays
    // inline and has the full 128 bytes to use.
    TivString name(16, "P%d_%s", 1, "notes");
    EXPECT_EQ(std::string(name.GetString()), "P1_notes");
    EXPECT_FALSE(name.IsDynamic());
    EXPECT_EQ(name.GetCapacity(), 128u);
    EXPECT_TRUE(name == "P1_notes");

    const std::string big = Repeat('y', 400);
    TivString cutInline(16, "%s", big.c_str());
    EXPECT_EQ(cutInline.GetLength(), 127u);
    EXPECT_EQ(std::string(cutInline.GetString()), Repeat('y', 127));

    // A capacity of 200 goes to the heap and leaves 199 characters: the opening bracket and 198 of
    // the 400 letters. The closing bracket is cut off with the rest, and the hash covers the cut
    // text.
    TivString cutHeap(200, "<%s>", big.c_str());
    EXPECT_TRUE(cutHeap.IsDynamic());
    EXPECT_EQ(cutHeap.GetCapacity(), 200u);
    EXPECT_EQ(cutHeap.GetLength(), 199u);
    EXPECT_EQ(std::string(cutHeap.GetString()), "<" + Repeat('y', 198));
    EXPECT_TRUE(cutHeap == ("<" + Repeat('y', 198)).c_str());

    TivString fits(200, "%d-%d", 12, 34);
    EXPECT_EQ(std::string(fits.GetString()), "12-34");
    EXPECT_EQ(fits.GetLength(), 5u);

    TivString set("abc");
    // SetText works within the capacity the string already has and does not grow it, so an inline
    // string is cut at 127 characters.
    set.SetText("%s", big.c_str());
    EXPECT_EQ(set.GetLength(), 127u);
    EXPECT_FALSE(set.IsDynamic());
    EXPECT_TRUE(set == Repeat('y', 127).c_str());

    TivString heapSet(Repeat('h', 130).c_str()); // capacity 131
    heapSet.SetText("%s%s", big.c_str(), "tail");
    EXPECT_EQ(heapSet.GetLength(), 130u);
    // A shorter text after a longer one must end at its own terminator and renew the hash.
    heapSet.SetText("n=%d", 7);
    EXPECT_EQ(std::string(heapSet.GetString()), "n=7");
    EXPECT_TRUE(heapSet == "n=7");
}

TEST_F(KitString, FindAndSubstrings)
{
    const TivString text("abcdef");
    // An empty search text is found at position 0, and a text that does not occur gives -1, so a
    // caller must compare with -1 and not test for zero.
    EXPECT_EQ(text.Find(""), 0);
    EXPECT_EQ(text.Find("cd"), 2);
    EXPECT_EQ(text.Find(TivString("f")), 5);
    EXPECT_EQ(text.Find("x"), -1);
    EXPECT_EQ(text.Find("abcdefg"), -1);

    struct Case
    {
        uint32_t first, last;
        const char* expected;
    };
    const Case cases[] = {{2, 4, "cde"}, {0, 5, "abcdef"}, {5, 5, "f"}, {4, 2, ""}, {0, 6, ""}, {6, 6, ""},
                          {3, 2, ""}};
    for (const Case& c : cases) {
        // Both ends are included: 2 to 4 in "abcdef" gives the three characters "cde". A last
        // index past the end, such as 6, gives an empty string and not a shortened one, as does a
        // first index above the last.
        const TivString sub = text.SubString(c.first, c.last);
        EXPECT_EQ(std::string(sub.GetString()), c.expected) << c.first << ".." << c.last;
        EXPECT_TRUE(sub == c.expected);
    }
    EXPECT_EQ(TivString().SubString(0, 0).GetLength(), 0u);

    TivString out("unchanged");
    // On a bad range this form leaves the target as it was, where SubString returns an empty
    // string.
    text.SubStringLight(4, 2, out);
    EXPECT_TRUE(out == "unchanged");
    text.SubStringLight(1, 3, out);
    EXPECT_TRUE(out == "bcd");
    EXPECT_EQ(out.GetLength(), 3u);

    // A long substring goes to the heap with capacity count + 1.
    const TivString longText(Repeat('m', 300).c_str());
    const TivString longSub = longText.SubString(10, 209);
    // 10 to 209 with both ends included is 200 characters, which with the terminator gives the
    // capacity of 201.
    EXPECT_TRUE(longSub.IsDynamic());
    EXPECT_EQ(longSub.GetCapacity(), 201u);
    EXPECT_EQ(longSub.GetLength(), 200u);
    // 127 characters is the longest piece that stays inline, even when it is cut from a heap
    // string.
    const TivString shortSub = longText.SubString(0, 126);
    EXPECT_FALSE(shortSub.IsDynamic());
}

TEST_F(KitString, StartsAndEndsWith)
{
    const TivString text("notes_golden");
    EXPECT_TRUE(text.StartsWith(TivString("notes")));
    EXPECT_TRUE(text.EndsWith(TivString("_golden")));
    EXPECT_FALSE(text.StartsWith(TivString("golden")));
    EXPECT_FALSE(text.EndsWith(TivString("notes")));
    EXPECT_TRUE(text.StartsWith(TivString("")));
    EXPECT_TRUE(text.EndsWith(TivString("")));
    EXPECT_TRUE(TivString().EndsWith(TivString("")));
    EXPECT_FALSE(text.StartsWith(TivString("notes_golden_")));
    // This ending has 13 characters and the text 12, so there is no valid place to start
    // comparing; the lengths have to be checked first.
    EXPECT_FALSE(text.EndsWith(TivString("_notes_golden")));
    EXPECT_TRUE(text.EndsWith(text));
}

TEST_F(KitString, SplitKeepsEmptyParts)
{
    struct Case
    {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"abc", ";", {"abc"}},
        {",x", ",", {"", "x"}},
        {"", ",", {""}},
        {"1::2::3", "::", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        TivList<TivString> parts;
        TivString(c.text).Split(TivString(c.separator), parts);
        // Each separator adds one part, so "a,,b," with three commas gives four, the last of them
        // empty. An empty text still gives one empty part, not an empty list.
        EXPECT_EQ(Parts(parts), c.parts) << c.text;
    }
}

TEST_F(KitString, GetFieldReadsQuotedAttributes)
{
    const TivString setting("\t\t<Setting key=\"k1\" value=\"\" />");
    TivString value("old");
    // The return value says whether the attribute was found, so an empty one gives true with an
    // empty text. The old content must be gone as well.
    EXPECT_TRUE(setting.GetField(TivString("value"), value));
    EXPECT_EQ(value.GetLength(), 0u);
    EXPECT_TRUE(setting.GetField(TivString("key"), value));
    EXPECT_TRUE(value == "k1");
    // A missing attribute gives false and also clears the target, so a value from an earlier call
    // cannot be taken for this one.
    EXPECT_FALSE(setting.GetField(TivString("name"), value));
    EXPECT_EQ(value.GetLength(), 0u);

    // Plain substring search: the name also matches at the end of a longer attribute name, first one wins.
    const TivString line("<Layer filename=\"a\" name=\"b\">");
    EXPECT_TRUE(line.GetField(TivString("name"), value));
    EXPECT_TRUE(value == "a");

    const TivString open("<Interval t1=\"1.5");
    // The closing quote is missing, so the text read so far does not count: the call gives false
    // and an empty value.
    EXPECT_FALSE(open.GetField(TivString("t1"), value));
    EXPECT_EQ(value.GetLength(), 0u);

    const std::string longValue = Repeat('v', 500);
    const TivString longLine(("<Instant t=\"2\" value=\"" + longValue + "\" />").c_str());
    // The value does not fit the inline buffer, so the target has to grow and receive all 500
    // characters.
    EXPECT_TRUE(longLine.GetField(TivString("value"), value));
    EXPECT_EQ(std::string(value.GetString()), longValue);
}

TEST_F(KitString, ToUpperAndToInteger)
{
    // The backtick and the brace are the neighbours of a and z in ASCII, so a range that is one
    // too wide at either end would change them.
    TivString edges("`az{AZ09");
    edges.ToUpper();
    EXPECT_EQ(std::string(edges.GetString()), "`AZ{AZ09");
    EXPECT_TRUE(edges == "`AZ{AZ09");

    struct Case
    {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {{"12abc", 12},         {"abc", 0},          {"  -7", -7},
                          {"+15", 15},           {"", 0},             {"2147483647", 2147483647},
                          {"2147483648", 2147483647}, {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN},
                          {"\t\n 42", 42},       {"- 5", 0}};
    // Leading white space and one sign are accepted, then digits up to the first other character;
    // with no digit the result is 0. In "- 5" the space after the sign ends the number. Values out
    // of range stop at the nearest 32-bit limit: 2147483648 reads as 2147483647.
    for (const Case& c : cases)
        EXPECT_EQ(TivString(c.text).ToInteger(), c.value) << c.text;
}

TEST_F(KitString, ResizeGrowsOnly)
{
    TivString s("keep");
    s.Resize(64); // not above the inline capacity: nothing changes
    EXPECT_FALSE(s.IsDynamic());
    s.Resize(300);
    EXPECT_TRUE(s.IsDynamic());
    // The size asked for is the capacity itself, terminator included, so 300 leaves room for 299
    // characters.
    EXPECT_EQ(s.GetCapacity(), 300u);
    EXPECT_TRUE(s == "keep");
    // The second growth goes from one heap buffer to another, so the text must be copied before
    // the old buffer is released.
    s.Resize(400);
    EXPECT_EQ(s.GetCapacity(), 400u);
    EXPECT_EQ(std::string(s.GetString()), "keep");
}

} // namespace TivStringTests
