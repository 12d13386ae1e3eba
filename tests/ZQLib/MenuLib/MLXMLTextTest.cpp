// The layout reader's text level: tokens, attributes, entities and quotes, defines, templates, includes and the
// include cache, and the malformed layouts it must report and read on from.
#include "MenuLib/MLXMLText.h"

#include "ZODov/ZODov.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using tPairs = std::vector<std::pair<std::string, std::string>>;

// A reader whose other tags are recorded with their attributes ("name(a=1,b=2)") before their bodies are read.
class tRecordingReader : public tMLXML
{
  public:
    // Holds one entry per tag handed to ParseOtherTag, in reading order, so a parent stands before
    // the tags in its body. The nesting itself is not kept.
    std::vector<std::string> m_Tags;

  protected:
    // The entry is stored before the base call because that call reads the body and brings nested
    // tags back to this override. Storing it afterwards would list children ahead of their parent.
    void ParseOtherTag(const char* pTag, char* pContents) override
    {
        std::string entry = std::string(pTag) + "(";
        for (long i = 0; i < GetNumAttributes(); ++i)
            entry += std::string(i ? "," : "") + GetAttributeName(i) + "=" + GetAttributeValue(i);
        m_Tags.push_back(entry + ")");
        tMLXML::ParseOtherTag(pTag, pContents);
    }
};

class MLXMLTextTest : public ::testing::Test
{
  protected:
    // The include cache and the defines are static and outlive a reader, so they are given back
    // here; otherwise one test's texts and defines would be visible to the next.
    void TearDown() override
    {
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
    }

    // Every token of a text as "<name|contents>", "/" for a close, "T:text" for a text run.
    std::vector<std::string> Tokens(const std::string& text)
    {
        // Each call writes its text under the same file name, so the cached copy has to go first
        // or the reader would be given the previous text.
        tMLXML::ReleaseCache();
        m_Root.Write("t.xml", text);
        tMLXML reader;
        reader.BeginInclude("t.xml");
        std::vector<std::string> tokens;
        // The bound of 1000 tokens makes a reader that fails to reach its end show up as a wrong
        // token list instead of a test that hangs.
        for (int guard = 0; guard < 1000; ++guard)
        {
            // Reset for each token, so a pointer left by the previous one cannot be taken for a
            // text run. A null tag with contents is text; null for both is the end.
            char* contents = nullptr;
            // With "all" as the name of the open tag, a close of whatever name is accepted without
            // a report, so the sample texts can be read flat without tracking which tag is open.
            char* tag = reader.Parse(&contents, "all");
            // A close is recognised by its pointer, not by its characters, so this comparison has
            // to come before the tag is treated as a name.
            if (tag == tMLXML::CloseTag())
                tokens.push_back("/");
            else if (tag)
                tokens.push_back("<" + std::string(tag) + "|" + (contents ? contents : "") + ">");
            else if (contents)
                tokens.push_back("T:" + std::string(contents));
            else
                break;
        }
        return tokens;
    }

    // Wraps the text in a single <tag ...>, reads that one token and splits its contents into
    // pairs. The names and values are copied into strings because the reader they come from ends
    // with this function.
    tPairs Attributes(const std::string& text)
    {
        tMLXML::ReleaseCache();
        m_Root.Write("a.xml", "<tag " + text + ">");
        tMLXML reader;
        reader.BeginInclude("a.xml");
        char* contents = nullptr;
        reader.Parse(&contents, nullptr);
        // Works on the contents pointer that Parse has just set, so the two calls must stay in
        // this order.
        reader.ReadAttributes(&contents);
        tPairs pairs;
        for (long i = 0; i < reader.GetNumAttributes(); ++i)
            pairs.emplace_back(reader.GetAttributeName(i), reader.GetAttributeValue(i));
        return pairs;
    }

    // Writes the layout, loads it with a recording reader and returns the tags seen. It leaves the
    // cache and the defines alone, so two calls in one test can show what one layout leaves behind
    // for the next.
    std::vector<std::string> Load(const std::string& text, const char* name = "Screens/s.xml")
    {
        m_Root.Write(name, text);
        tRecordingReader reader;
        m_Loaded = reader.Load(name, false, nullptr, nullptr);
        return reader.m_Tags;
    }

    tTempDataRoot m_Root;
    // Gathers reports until Clear() is called, which is why the table tests clear it after each
    // case; a leftover report would satisfy or spoil the next one.
    tAssertCapture m_Asserts;
    // The result of the latest Load() call, kept apart because that helper returns the tags.
    bool m_Loaded = false;
};

using tStrings = std::vector<std::string>;

// Attribute text keeps its quotes in the token, runs of white space outside quotes shrink to one
// space, and white space alone between tags gives no token. Entity names ignore case and are
// decoded once, so &amp;lt; becomes &lt; and not '<'. A self-closed tag gives the tag and then a
// separate close.
TEST_F(MLXMLTextTest, TokensOfWellFormedText)
{
    struct tCase
    {
        const char* text;
        tStrings tokens;
    } cases[] = {
        {"<a x='1'/>tail", {"<a|x='1'>", "/", "T:tail"}},
        {"<a>\n\t  <b  y=\"2\"   >text  run</b></a>", {"<a|>", "<b|y=\"2\" >", "T:text run", "/", "/"}},
        // A run that fills what was read: its end takes the place of the next '<'.
        {"a<b>", {"T:a", "<b|>"}},
        {"<a v=\"&amp;lt;\"/>", {"<a|v=\"&lt;\">", "/"}},
        {"<a v='&QUOT;&Apos;&GT;'>", {"<a|v='\"'>'>"}},
        // A decoded '<' neither ends the tag nor begins another.
        {"<a v='&lt;b'>", {"<a|v='<b'>"}},
        {"<a>&bogus;</a>", {"<a|>", "T:&bogus;", "/"}},
        {"<a/><!-- c --><b/>", {"<a|>", "/", "<b|>", "/"}},
        {"text<!-- c -->more", {"T:text", "T:more"}},
        {"<!-->x", {"T:x"}},
        {"<!-- a -- > b -->c", {"T:c"}},
        // Bytes from 0x80 read as white space.
        {"<a\x80x='1'\xff>", {"<a|x='1' >"}},
        {"<a x='>'>", {"<a|x='>'>"}},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(m_Asserts.Messages().empty()) << c.text << ": " << m_Asserts.Messages().front();
        m_Asserts.Clear();
        tMLXML::ReleaseCache();
    }
}

// The tokens show how reading recovers. A tag whose quote or bracket is not closed turns into a
// text run: "<a x='1><b/>" gives the text "<a x='1>" and then <b> as usual. A '>' without a '<'
// makes a tag of what stands before it, so "abc>" gives the tag abc.
TEST_F(MLXMLTextTest, MalformedTextIsReportedAndReadOn)
{
    struct tCase
    {
        const char* text;
        tStrings tokens;
        const char* report;
    } cases[] = {
        {"<a/><!-- never closed <b/>", {"<a|>", "/"}, "Comment not closed"},
        {"<a x='1><b/>", {"T:<a x='1>", "<b|>", "/"}, "Unmattched quotes"},
        {"abc>", {"<abc|>"}, "Closing > found without opening <"},
        {"<a v=\"'\"'\"'x'\"'\"'\">", {"<a|v=\"'\"'\"'x'\"'\"'\">"}, "Maximum level of quote recursion"},
        {"<a x='1'", {"T:<a x='1'"}, nullptr},
        {"<", {"T:<"}, nullptr},
        {"<>", {"<|>"}, nullptr},
        {"</>", {"/"}, nullptr},
        {"'", {"T:'"}, "Unmattched quotes"},
        {"&", {"T:&"}, nullptr},
        {"&am", {"T:&am"}, nullptr},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
        // A null report means that the case checks the tokens only; it does not demand that the
        // reader stays silent.
        if (c.report)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.report)) << c.text;
        }
        m_Asserts.Clear();
        tMLXML::ReleaseCache();
    }
}

TEST_F(MLXMLTextTest, ClosingTagsAreCheckedAgainstTheOpenTag)
{
    m_Root.Write("c.xml", "</a></A></a ></b></x>");
    tMLXML reader;
    reader.BeginInclude("c.xml");
    char* contents = nullptr;
    // The names are compared without regard to case: </a> and then </A> both close "a" with no
    // report.
    EXPECT_EQ(reader.Parse(&contents, "a"), tMLXML::CloseTag());
    EXPECT_EQ(reader.Parse(&contents, "a"), tMLXML::CloseTag());
    EXPECT_TRUE(m_Asserts.Messages().empty());
    // White space before '>' makes the name differ: reported, and the tag still closes.
    EXPECT_EQ(reader.Parse(&contents, "a"), tMLXML::CloseTag());
    EXPECT_TRUE(m_Asserts.Saw("Expected closing of a and found a  instead"));
    EXPECT_EQ(reader.Parse(&contents, "all"), tMLXML::CloseTag());
    // A null name says that no tag is open, so a close here is reported. It is still returned as a
    // close, which lets the caller go on reading.
    EXPECT_EQ(reader.Parse(&contents, nullptr), tMLXML::CloseTag());
    EXPECT_TRUE(m_Asserts.Saw("Found closing tag 'x' when tag not open"));
    EXPECT_EQ(reader.Parse(&contents, nullptr), nullptr);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(MLXMLTextTest, LinesCountCarriageReturnsOnly)
{
    struct tCase
    {
        const char* text;
        long line;
    } cases[] = {{"\r\n\r\n<a>", 3}, {"\n\n\n<a>", 1}, {"<!--\r\r-->\r<a>", 4}, {"x\ry\r<a>", 3}};
    for (const tCase& c : cases)
    {
        tMLXML::ReleaseCache();
        m_Root.Write("l.xml", c.text);
        tMLXML reader;
        reader.BeginInclude("l.xml");
        char* contents = nullptr;
        char* tag = nullptr;
        // Passes over text runs, which come as a null tag with contents. The loop stops at the
        // first tag, or at the end of the text, where the assertion below fails.
        while ((tag = reader.Parse(&contents, "all")) == nullptr && contents)
        {
        }
        ASSERT_NE(tag, nullptr) << c.text;
        EXPECT_STREQ(tag, "a");
        EXPECT_EQ(reader.GetLineNumber(), c.line) << c.text;
    }
}

// A doubled delimiter inside a value stands for one quote, and the other kind of quote needs no
// doubling. An empty value gives no pair at all. |X| is replaced by its define, an unknown name
// stays with its bars, and || is one bar. A lone bar ends the value and the reading, so in "a|b"
// w='1' only v=a is left.
TEST_F(MLXMLTextTest, AttributesAreReadIntoNameValuePairs)
{
    // The constructor makes the define known to later readers, so no pointer is kept here. The
    // loop releases only the cache, which leaves X in force for each case, and TearDown gives it
    // back.
    ZQNEW(tZODov::NORMAL) tMLXML::tDefine("X", "42");
    struct tCase
    {
        const char* text;
        tPairs pairs;
    } cases[] = {
        {"a=\"1\" b='2'", {{"a", "1"}, {"b", "2"}}},
        {"a = \"1\"", {{"a", "1"}}},
        {"v=\"say \"\"hi\"\"\"", {{"v", "say \"hi\""}}},
        {"v=\"a 'b' c\"", {{"v", "a 'b' c"}}},
        {"v='a \"b\" c'", {{"v", "a \"b\" c"}}},
        {"a=\"\" b=\"2\"", {{"b", "2"}}},
        {"v=\"|X|px\"", {{"v", "42px"}}},
        {"v=\"|Y|\"", {{"v", "|Y|"}}},
        {"v=\"a||b\"", {{"v", "a|b"}}},
        {"v=\"a|b\" w='1'", {{"v", "a"}}},
        // Anything between the name and '=' is passed over.
        {"a junk=\"2\"", {{"a", "2"}}},
        {"Id='x' id='y'", {{"Id", "x"}, {"id", "y"}}},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Attributes(c.text), c.pairs) << c.text;
        EXPECT_TRUE(m_Asserts.Messages().empty()) << c.text << ": " << m_Asserts.Messages().front();
        m_Asserts.Clear();
        tMLXML::ReleaseCache();
    }
}

// An attribute without quotes or without a value is dropped, but its neighbours are still read:
// a=1 b="2" gives only b. A value whose closing quote is missing, or whose quotes are nested too
// deeply, is reported and kept.
TEST_F(MLXMLTextTest, MalformedAttributesAreReportedAndDropped)
{
    std::string many;
    // Writes a0 to a32, two more than the reader keeps, so the expected pairs stop at a30.
    for (int i = 0; i < 33; ++i)
        many += "a" + std::to_string(i) + "='" + std::to_string(i) + "' ";
    tPairs first31;
    for (int i = 0; i < 31; ++i)
        first31.emplace_back("a" + std::to_string(i), std::to_string(i));
    struct tCase
    {
        std::string text;
        tPairs pairs;
        const char* report;
    } cases[] = {
        {"a=1 b=\"2\"", {{"b", "2"}}, "is not quoted"},
        {"a=\"2\" lonely", {{"a", "2"}}, "has no value"},
        // A quote written as an entity does not count for the token but opens the value.
        {"a=&quot;open", {{"a", "open"}}, "has no closing quote"},
        {"v=\"'\"'\"'x'\"'\"'\"", {{"v", "'\"'\"'x'\"'\"'"}}, "Maximum number of nested quotes"},
        {many, first31, "More than 31 attributes"},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Attributes(c.text), c.pairs) << c.text;
        if (c.report)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.report)) << c.text;
        }
        m_Asserts.Clear();
        tMLXML::ReleaseCache();
    }
}

TEST_F(MLXMLTextTest, AttributesAreFoundByCaseSensitiveNameAndConsumedOnce)
{
    m_Root.Write("f.xml", "<tag Id='x' Style='s' Extra='e'>");
    tMLXML reader;
    reader.BeginInclude("f.xml");
    char* contents = nullptr;
    char* tag = reader.Parse(&contents, nullptr);
    reader.ReadAttributes(&contents);
    // The lookup is case-sensitive, and a miss uses nothing up: "Id" is still there for the next
    // call.
    EXPECT_EQ(reader.FindAttribute("id"), nullptr);
    EXPECT_STREQ(reader.FindAttribute("Id"), "x");
    // The lookup above used the attribute up, so the same name is not found twice. This is what
    // lets CheckAttributesUsed tell which attributes nobody asked for.
    EXPECT_EQ(reader.FindAttribute("Id"), nullptr);
    EXPECT_STREQ(reader.FindAttribute(tMLXML::HashCode("Style")), "s");
    // Id was taken by name and Style by hash, so Extra is the only one left to report. The message
    // count below would catch a wrong report about either of the others.
    reader.CheckAttributesUsed(tag);
    EXPECT_TRUE(m_Asserts.Saw("'Extra' attribute not understood in tag 'tag' (so ignored) on line 1 of f.xml"));
    EXPECT_EQ(m_Asserts.Messages().size(), 1u);
    // A lookup by hash can respect case only if the hash does.
    EXPECT_NE(tMLXML::HashCode("Id"), tMLXML::HashCode("id"));
}

// The pairs are copied out only after both values have been read, so x must still be intact once
// the 2500 characters of y have been added to its 3000.
TEST_F(MLXMLTextTest, LongValuesGrowTheValueBuffer)
{
    const std::string a(3000, 'a'), b(2500, 'b');
    EXPECT_EQ(Attributes("x='" + a + "' y='" + b + "'"), (tPairs{{"x", a}, {"y", b}}));
}

// The leading number counts and what follows it is ignored, so "-7px" is -7. Text without a number
// gives 0, and a number too large for 32 bits stops at INT32_MAX instead of wrapping.
TEST_F(MLXMLTextTest, NumbersFromAttributeValues)
{
    EXPECT_EQ(tMLXML::ToSInt32("42"), 42);
    EXPECT_EQ(tMLXML::ToSInt32("-7px"), -7);
    EXPECT_EQ(tMLXML::ToSInt32("abc"), 0);
    EXPECT_EQ(tMLXML::ToSInt32("99999999999"), INT32_MAX);
    EXPECT_FLOAT_EQ(tMLXML::ToFloat("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(tMLXML::ToFloat("x"), 0.0f);
}

TEST_F(MLXMLTextTest, SelfClosedTagClosesWithoutReadingOn)
{
    // <a/> must use up only its own close. If it read on, <b> would be taken into its body and the
    // later closes would no longer match, which the empty list of reports rules out.
    EXPECT_EQ(Load("<MenuLib><a Id='1'/><b Id='2'><c/></b></MenuLib>"), (tStrings{"a(Id=1)", "b(Id=2)", "c()"}));
    EXPECT_TRUE(m_Loaded);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(MLXMLTextTest, DefinesLastToTheEndOfTheirBody)
{
    // Inside <ctrl> both names are known, so |in||top| becomes "IT"; the two bars in the middle
    // close one name and open the next rather than standing for one bar. After </ctrl> the define
    // "in" is gone and its reference stays as written, while "top" still gives T.
    const tStrings tags = Load("<MenuLib><define Id='top' Value='T'/>"
                               "<ctrl><define Id='in' Value='I'/><x v='|in||top|'/></ctrl>"
                               "<y v='|in||top|'/></MenuLib>");
    EXPECT_EQ(tags, (tStrings{"ctrl()", "x(v=IT)", "y(v=|in|T)"}));
    // A define directly inside MenuLib stays for later layouts; a newer one of the same name hides it.
    EXPECT_EQ(Load("<MenuLib><z v='|top|'/><define Id='top' Value='N'/><z v='|top|'/></MenuLib>", "Screens/2.xml"),
              (tStrings{"z(v=T)", "z(v=N)"}));
}

// A <usetemplate> puts the template's text in its place, with each |name| filled from the <param>
// of that name, and the result is read as ordinary layout. Template names ignore case: Id='T'
// finds 't'. A parameter that is not given leaves nothing behind, so "[|p2|]" becomes "[]".
TEST_F(MLXMLTextTest, TemplatesExpandTheirParameters)
{
    struct tCase
    {
        const char* text;
        tStrings tags;
    } cases[] = {
        // Quoted form; one of two parameters given: nothing in place of the other.
        {"<MenuLib><template Id='t' Parameters='2' quoted='&lt;c a=\"|p1|\" b=\"[|p2|]\"/&gt;'/>"
         "<usetemplate Id='T'><param Id='p1' Value='one'/></usetemplate><after/></MenuLib>",
         {"c(a=one,b=[])", "after()"}},
        // Recorded body, entities decoded once: brackets written as entities are real when the template is read.
        {"<MenuLib><template Id='t' Parameters='1'><c a='|pa|' q='&gt;'><d/></c></template>"
         "<usetemplate Id='t'><param Id='pa' Value='v'/></usetemplate></MenuLib>",
         {"c(a=v,q=>)", "d()"}},
        // A define's name stays a define reference through the expansion.
        {"<MenuLib><define Id='D' Value='dv'/><template Id='t' Parameters='1' quoted='&lt;c a=\"|D||pa|\"/&gt;'/>"
         "<usetemplate Id='t'><param Id='pa' Value='pv'/></usetemplate></MenuLib>",
         {"c(a=dvpv)"}},
        // Used twice with different values.
        {"<MenuLib><template Id='t' Parameters='1' quoted='&lt;c a=\"|pa|\"/&gt;'/>"
         "<usetemplate Id='t'><param Id='pa' Value='1'/></usetemplate>"
         "<usetemplate Id='t'><param Id='pa' Value='22'/></usetemplate></MenuLib>",
         {"c(a=1)", "c(a=22)"}},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Load(c.text), c.tags) << c.text;
        EXPECT_TRUE(m_Asserts.Messages().empty()) << c.text << ": " << m_Asserts.Messages().front();
        m_Asserts.Clear();
        // A define directly inside MenuLib outlives its load, so "D" is released here to keep the
        // cases independent.
        tMLXML::tDefine::ReleaseAll();
    }
}

// Most mistakes cost only the parameter concerned. Its place is left empty, a="" is dropped like
// other empty attributes, and so the tag is recorded as "c()".
TEST_F(MLXMLTextTest, TemplateMistakesAreReported)
{
    // These two exceed the room for a parameter's value and the limit of 32 characters for its
    // name.
    const std::string longValue(1100, 'v');
    const std::string longName(40, 'n');
    struct tCase
    {
        std::string text;
        tStrings tags;
        const char* report;
    } cases[] = {
        {"<MenuLib><usetemplate Id='none'/><a/></MenuLib>", {"a()"}, "which has not been defined"},
        {"<MenuLib><template Id='t' Parameters='1' quoted='&lt;c a=\"|pa|\"/&gt;'/>"
         "<usetemplate Id='t'><param Id='qq' Value='1'/></usetemplate></MenuLib>",
         {"c()"},
         "does not exisit in template"},
        {"<MenuLib><param Id='pa' Value='1'/></MenuLib>", {}, "can only exist inside a template"},
        {"<MenuLib><template Id='t' Parameters='1' quoted='&lt;c a=\"|aa|\" b=\"|bb|\"/&gt;'/></MenuLib>",
         {},
         "Too many parameters added to 't' template"},
        {"<MenuLib><template Id='t' Parameters='1' quoted='&lt;c a=\"|pa|\"/&gt;'/>"
         "<usetemplate Id='t'><param Id='pa' Value='" +
             longValue + "'/></usetemplate></MenuLib>",
         {"c()"},
         "No room left for the value of parameter"},
        {"<MenuLib><template Id='t' Parameters='1' quoted='&lt;c a=\"|" + longName +
             "|\"/&gt;'/><usetemplate Id='t'/></MenuLib>",
         {"c()"},
         "Parameter names must be less than 32 characters"},
        {"<MenuLib><template Id='t'><template Id='u'/></template><a/></MenuLib>", {"a()"}, nullptr},
        // A template that uses itself is refused instead of read forever.
        {"<MenuLib><template Id='t'><usetemplate Id='t'/><c/></template><usetemplate Id='t'/></MenuLib>",
         {"c()"},
         "used inside itself"},
        {"<MenuLib><template Id='t'><a><b>", {}, "End of the text inside template"},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Load(c.text), c.tags) << c.text;
        // The template declared inside another one has no report to look for; that case only shows
        // that <a/> after it is still read.
        if (c.report)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.report)) << c.text;
        }
        m_Asserts.Clear();
    }
}

TEST_F(MLXMLTextTest, IncludesAreReadInPlaceAndCachedForTheLoad)
{
    // The include carries both a tag and a template, to show that its tags are recorded at the
    // place of the <include> and that its template can be used by the layout around it.
    m_Root.Write("inc.xml", "<i n='1'/><template Id='fromInc' quoted='&lt;t/&gt;'/>");
    m_Root.Write("Screens/a.xml", "<MenuLib><include File='inc.xml'/><x/></MenuLib>");
    tRecordingReader outer;
    ASSERT_TRUE(outer.Load("Screens/a.xml", false, nullptr, nullptr));
    // The second read in the same outermost load comes from the cache, not from the changed file.
    m_Root.Write("inc.xml", "<changed/>");
    // INC.xml in capitals must find the cache entry made for inc.xml, so the cached name ignores
    // case. An <include> with a separate, empty close works like the self-closed form.
    m_Root.Write("Screens/b.xml", "<MenuLib><include File='INC.xml'></include><usetemplate Id='fromInc'/></MenuLib>");
    tRecordingReader second;
    ASSERT_TRUE(second.Load("Screens/b.xml", false, nullptr, nullptr));
    // Both layouts see <i n='1'/>, although the file already held <changed/> when the second was
    // loaded.
    EXPECT_EQ(outer.m_Tags, (tStrings{"i(n=1)", "x()"}));
    EXPECT_EQ(second.m_Tags, (tStrings{"i(n=1)", "t()"}));
    EXPECT_TRUE(m_Asserts.Messages().empty());
    // After the cache is released the file is read again.
    tMLXML::ReleaseCache();
    EXPECT_EQ(Load("<MenuLib><include File='inc.xml'/></MenuLib>"), (tStrings{"changed()"}));
}

TEST_F(MLXMLTextTest, IncludeMistakesAreReportedAndReadOn)
{
    // Includes itself after one tag. The inner include is refused, so <s/> is recorded once and
    // reading goes on after the outer <include>.
    m_Root.Write("self.xml", "<s/><include File='self.xml'/>");
    struct tCase
    {
        const char* text;
        tStrings tags;
        const char* report;
    } cases[] = {
        {"<MenuLib><include File='missing.xml'/><a/></MenuLib>", {"a()"}, "Could not load screen 'missing.xml'"},
        {"<MenuLib><include/><a/></MenuLib>", {"a()"}, "include tag must contain a File attribute"},
        {"<MenuLib><include File='self.xml'><b/></include><a/></MenuLib>",
         {"s()", "a()"},
         "include tag should not contain any data or tags"},
        {"<MenuLib><include File='self.xml'/></MenuLib>", {"s()"}, "included from itself"},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(Load(c.text), c.tags) << c.text;
        // Only the named report is looked for, because a case can raise more than one: the include
        // with a body also meets the file that includes itself. Its <b/> is left out of the
        // expected tags, as the body is not read as layout.
        EXPECT_TRUE(m_Asserts.Saw(c.report)) << c.text;
        m_Asserts.Clear();
        tMLXML::ReleaseCache();
    }
}

TEST_F(MLXMLTextTest, BrokenDocumentsEndTheLoad)
{
    // 500 open tags go far past the limit of 64, and none of them is closed.
    std::string deep = "<MenuLib>";
    for (int i = 0; i < 500; ++i)
        deep += "<a>";
    // Templates that multiply their text: each uses the previous one ten times.
    std::string bomb = "<MenuLib><template Id='t0' quoted='&lt;x/&gt;'/>";
    // Builds t1 to t8 on top of t0, which is a single <x/>. Each level multiplies by ten, so t8
    // would expand to 10^8 tags from a short layout; the limit on expanded text has to stop it.
    for (int i = 1; i < 9; ++i)
    {
        bomb += "<template Id='t" + std::to_string(i) + "'>";
        for (int j = 0; j < 10; ++j)
            bomb += "<usetemplate Id='t" + std::to_string(i - 1) + "'/>";
        bomb += "</template>";
    }
    bomb += "<usetemplate Id='t8'/></MenuLib>";
    struct tCase
    {
        std::string text;
        const char* report;
    } cases[] = {
        {"<MenuLib><a><b>text", "End of the text inside <b>"},
        {"<MenuLib><a>text</a></MenuLib>", "Text inside <a> ignored"},
        {"<MenuLib><a><commentstart/><b/>", "<commentstart> without <commentend>"},
        {deep, "Tags nested deeper than 64"},
        {bomb, "Too much text from templates and includes"},
        {"", nullptr},
        {"no tags at all", nullptr},
        // A tag name longer than the open-tag buffer: kept cut, so its close is a reported mismatch that still
        // closes it, and the document goes on.
        {"<MenuLib><" + std::string(300, 't') + "><a/></" + std::string(300, 't') + "><b/></MenuLib>",
         "Expected closing of"},
    };
    for (const tCase& c : cases)
    {
        // The tags are not compared, since how much is read before the load gives up is not the
        // point. For a null report the case shows only that Load returns.
        Load(c.text);
        if (c.report)
        {
            // Cut to 80 characters, as the nested and the multiplying layouts would flood the
            // failure message.
            EXPECT_TRUE(m_Asserts.Saw(c.report)) << c.text.substr(0, 80);
        }
        m_Asserts.Clear();
    }
}

// Every text source, template, define and buffer a load claims is given back once its cache and defines go; only
// the attribute value buffer, claimed once, stays.
TEST_F(MLXMLTextTest, LoadsGiveBackWhatTheyClaim)
{
    // The file ends by including itself, so the refused include is among the paths that must give
    // back what they claimed.
    m_Root.Write("inc.xml", "<define Id='D' Value='d'/><template Id='i' Parameters='1' quoted='&lt;c v=\"|pa|\"/&gt;'/>"
                            "<usetemplate Id='i'><param Id='pa' Value='x'/></usetemplate><include File='inc.xml'/>");
    // Mixes proper use with mistakes: a template declared inside another, a missing include, an
    // unquoted attribute and one without a value, and at the end a template that is not closed.
    // Each of these leaves the normal path at a different place.
    const std::string layout = "<MenuLib><define Id='top' Value='1'/><include File='inc.xml'/>"
                               "<template Id='t' Parameters='2'><a v='|aa|'><template Id='u'/></a></template>"
                               "<b><usetemplate Id='t'><param Id='aa' Value='1'/></usetemplate>"
                               "<usetemplate Id='i'/><include File='missing.xml'/></b><c x=1 y='2' z></c>"
                               "<template Id='open'><d>";
    // A first round outside the measurement, so that the value buffer, which is claimed once and
    // stays, is already part of the starting figure.
    Load(layout);
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();
    const int32_t before = tZODov::UsedMem(tZODov::NORMAL, true);
    for (int i = 0; i < 3; ++i)
    {
        // In order: the include's own use of 'i' gives c(v=x), then come <b> and a(v=1) from 't'.
        // Using 'i' without a parameter leaves v empty, hence c(). The last <c> keeps only y,
        // because x is unquoted and z has no value.
        EXPECT_EQ(Load(layout), (tStrings{"c(v=x)", "b()", "a(v=1)", "c()", "c(y=2)"}));
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
    }
    // Three rounds have run since the first figure, each followed by both releases, so a claim
    // that is not given back would show three times over.
    EXPECT_EQ(tZODov::UsedMem(tZODov::NORMAL, true), before);
}

TEST_F(MLXMLTextTest, CommentTagsSkipInsideBodiesOnly)
{
    // The <commentstart/> directly inside MenuLib does not stop <c> from being read, but within
    // the body of <c> the tags up to <commentend/> are passed over. So <a/> is missing and <b/> is
    // recorded.
    EXPECT_EQ(Load("<MenuLib><commentstart/><c><a/><commentend/><b/></c><commentend/></MenuLib>"),
              (tStrings{"c()", "b()"}));
}

TEST_F(MLXMLTextTest, MissingLayoutIsReported)
{
    tMLXML reader;
    // A layout that cannot be read gives false as well as the report, so a caller can tell without
    // looking at the messages.
    EXPECT_FALSE(reader.Load("Screens/none.xml", false, nullptr, nullptr));
    EXPECT_TRUE(m_Asserts.Saw("Could not load screen 'Screens/none.xml'"));
}

TEST_F(MLXMLTextTest, SafeEncodingStaysInsideItsBuffer)
{
    // Each quote is encoded twice, because a doubled quote inside a value is read back as one. The
    // other special characters need only a single entity.
    struct tCase
    {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b'c&d<e>f", "a&quot;&quot;b&apos;&apos;c&amp;d&lt;e&gt;f"},
        {"", ""},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(tMLXML::XMLSafeEncodeString(c.text.c_str()), c.encoded);
    EXPECT_TRUE(m_Asserts.Messages().empty());

    // Each quote becomes 12 characters: the buffer holds 85 of them and the text is cut before the 86th.
    const std::string quotes(1000, '"');
    const std::string encoded = tMLXML::XMLSafeEncodeString(quotes.c_str());
    // 85 times 12 is 1020, a whole number of encoded quotes: the cut falls between source
    // characters and leaves no half entity at the end.
    EXPECT_EQ(encoded.size(), 85u * 12u);
    // Strictly less, so that the terminating null fits into the buffer as well.
    EXPECT_LT(encoded.size(), static_cast<size_t>(tMLXML::ENCODEBUFFERSIZE));
    EXPECT_TRUE(m_Asserts.Saw("Text too long to encode"));
}

// A safely encoded text read back as an attribute value gives the text.
TEST_F(MLXMLTextTest, EncodedTextReadsBackAsTheValue)
{
    // For say "hi" the encoder writes &quot;&quot; at each quote. The token reader decodes that to
    // two quotes without ending the tag, and the attribute reader then joins them into one. The
    // last text has runs of both kinds of quote, where wrong pairing would change the count.
    const char* texts[] = {"say \"hi\"", "it's", "a<b>&c", "''\"\""};
    for (const char* text : texts)
        EXPECT_EQ(Attributes(std::string("v=\"") + tMLXML::XMLSafeEncodeString(text) + "\""), (tPairs{{"v", text}}))
            << text;
}
} // namespace
