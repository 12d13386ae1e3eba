// tools/song: descriptions that are refused with their line, the song a description makes (its notes, syllables,
// pages, verses and marks), and the files it writes, read back by the readers the game and the scoring kit run.
#include "Song.h"

#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace songtool;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;
using Tivrel::VoiceMelodyScoring::AnnotationIterator;
using Tivrel::VoiceMelodyScoring::KaraokeSong;

namespace
{
const char kHeader[] = "title Small, Song\nartist Someone\nnameid Small\nid 3\ngroup 2\nvideo_offset -250\n"
                       "tempo 120\nmetre 4\n";

// Two beats a second: the intro takes the first 2 s, the lead sings from 2 s to 6 s, the song ends at 8 s.
const char kSmall[] = R"(
tune intro
    [C] r:4 |
tune a
    [C] C4 D4:2 E4 | [G] G4:.5 A4:.5 B4:2 x |   # a rap note at the end
tune b
    [C] E4:4 |
play intro
verse One
sing lead a
    Hel- lo *there
    @mix_start
    sing- ing _ now
    @mix_end
mark short
rest backing 1
sing backing b
    Ooh
)";

// A failed parse is reported with the parser's error but does not stop the test, so the caller
// goes on with whatever was filled in. Callers that index into the lists assert their sizes first.
tSongSpec ParseOk(const std::string& text)
{
    tSongSpec song;
    std::string error;
    EXPECT_TRUE(Parse(text, song, error)) << error;
    return song;
}

// Callers pass a temporary string that is gone at the end of their statement, so the queries that
// follow rely on the constructor having taken what it needs from the bytes.
std::unique_ptr<KaraokeSong> Kit(const std::string& text)
{
    return std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint32_t>(text.size()), 0.0f);
}

// The intervals of a layer as start, end and the value's text.
struct tSpan
{
    double start, end;
    std::string value;
};
// Walks one layer from time zero to its last interval. A layer whose first interval starts later,
// such as the notes at 2 s, is still expected from its first interval on.
std::vector<tSpan> Spans(const KaraokeSong& song, const char* layer)
{
    std::vector<tSpan> spans;
    for (AnnotationIterator it = song.GetAnnotationAtTime(layer, TivDate::ZeroTime); !it.IsNull(); it.Next())
    {
        // Lyrics hold strings and notes hold 8-bit numbers, so both types are tried. A layer with
        // neither, such as the pages, leaves the text empty, which is why the expected pages have
        // "" as their value.
        std::string value;
        if (const TivString* text = it.GetValueAs<TivString>())
            value = text->GetString();
        else if (const uint8_t* number = it.GetValueAs<uint8_t>())
            value = std::to_string(*number);
        spans.push_back({it.GetStartTime().GetSecondsAsFloat(), it.GetEndTime().GetSecondsAsFloat(), value});
        // Leaves on the last interval, before Next would be called with nothing after it.
        if (!it.HasNext())
            break;
    }
    return spans;
}

// The size is asserted first because the loop indexes both lists by the actual one's length. That
// assertion ends only this helper and not the calling test. Times have been through the file's
// text and a float, hence a tolerance of 1 ms instead of equality.
void ExpectSpans(const std::vector<tSpan>& actual, const std::vector<tSpan>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-3) << what << " " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-3) << what << " " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << what << " " << i;
    }
}

class SongTool : public KitTest::KitFixture
{
};
} // namespace

TEST_F(SongTool, DescriptionsThatCannotMakeASongAreRefusedWithTheirLine)
{
    const std::string tune = "tune a\n    [C] C4 D4 E4 F4 |\n";
    const struct
    {
        const char* what;
        std::string text;
        // A fragment looked for anywhere in the message, so a case may leave out the line number
        // or the end of the text.
        const char* error;
    } cases[] = {
        {"a bar too short", "tune a\n    [C] C4 D4 E4 |\n", "line 10: bar 1 of the tune 'a' lasts 3 beats, not 4"},
        {"a bar too long, on a later line", "tune a\n    C4:4 |\n    C4:2 D4 E4 F4 |\n",
         "line 11: bar 2 of the tune 'a' lasts 5 beats, not 4"},
        {"an unknown pitch", "tune a\n    H4:4 |\n", "line 10: 'H4' is not a pitch"},
        {"a pitch outside the octaves", "tune a\n    C9:4 |\n", "'C9' is not a pitch"},
        {"a length that is no number", "tune a\n    C4:one C4:3 |\n", "'one' is not a length in beats"},
        {"an unknown chord", "tune a\n    [Cdim] C4:4 |\n", "'[Cdim]' is not a chord"},
        {"more syllables than notes", tune + "verse V\nsing lead a\n    one two three four five\n",
         "line 13: more syllables than the tune 'a' has notes, from 'five' on"},
        {"fewer syllables than notes", tune + "verse V\nsing lead a\n    one two three\n",
         "line 13: the words end before the tune: 1 notes are left"},
        {"a hold at the start of a page", tune + "verse V\nsing lead a\n    one two\n    _ four\n",
         "line 14: '_' holds the syllable before it"},
        {"a quote in a syllable", tune + "verse V\nsing lead a\n    one \"two\" three four\n",
         "line 13: '\"two\"' is not a syllable"},
        {"a tune sung before it is defined", "verse V\nsing lead a\n    one\n", "line 10: no tune named 'a'"},
        {"a verse the lead never sings", tune + "verse V\nverse W\n", "line 12: the verse 'V' has nothing sung"},
        {"a song without a verse", tune + "sing lead a\n    one two three four\n", "a sung song needs at least one verse"},
        {"a mark in the backing's words", tune + "verse V\nsing lead a\n    one two three four\nsing backing a\n"
                                                 "    @short\n    one two three four\n",
         "line 15: '@short' is no mark"},
        {"an unknown statement", "tempi 100\n", "line 9: unknown statement 'tempi'"},
        {"an ID outside 0 to 49", "id 50\n", "line 9: '50' is not a whole number from 0 to 49"},
        {"an ID name that is no plain name", "nameid ../x\n", "nameid needs one name"},
        {"a title with a quote", "title A \"B\"\n", "title needs a text without"},
    };
    for (const auto& c : cases)
    {
        tSongSpec song;
        std::string error;
        EXPECT_FALSE(Parse(kHeader + c.text, song, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    tSongSpec song;
    std::string error;
    // Parsed without the header on purpose: a tempo alone must be refused for the missing identity
    // fields.
    EXPECT_FALSE(Parse("tempo 100\n", song, error));
    EXPECT_NE(error.find("needs its title, artist, nameid and id"), std::string::npos) << error;
}

TEST_F(SongTool, ADescriptionMakesTimedNotesSyllablesPagesVersesAndMarks)
{
    const tSongSpec song = ParseOk(kHeader + std::string(kSmall));
    EXPECT_EQ(song.title, "Small, Song");
    EXPECT_EQ(song.id, 3);
    EXPECT_EQ(song.group, 2);
    // At 120 beats a minute a beat lasts 0.5 s. The intro's 4 beats end at 2 s and the 8 beats of
    // tune a at 6 s, and the song goes on for 2 s after the last sung note.
    EXPECT_DOUBLE_EQ(song.end, 8.0);
    EXPECT_EQ(song.Length(), "00:08");
    // The description gives the offset in milliseconds and this returns seconds: -250 becomes
    // -0.25.
    EXPECT_DOUBLE_EQ(song.MovieShift(), -0.25);
    EXPECT_TRUE(song.HasFiles());
    EXPECT_TRUE(song.HasBacking());

    const struct
    {
        double start, end;
        int midi;
        bool golden;
    } notes[] = {{2.0, 2.5, 60, false}, {2.5, 3.5, 62, false},  {3.5, 4.0, 64, true}, {4.0, 4.25, 67, false},
                 {4.25, 4.5, 69, false}, {4.5, 5.5, 71, false}, {5.5, 6.0, 0, false}};
    // Each length in beats is halved into seconds: D4:2 runs from 2.5 to 3.5 and G4:.5 from 4.0 to
    // 4.25. The star on "there" makes the third note golden, and the x becomes a note with MIDI
    // number 0.
    ASSERT_EQ(song.lead.notes.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_DOUBLE_EQ(song.lead.notes[i].start, notes[i].start) << i;
        EXPECT_DOUBLE_EQ(song.lead.notes[i].end, notes[i].end) << i;
        EXPECT_EQ(song.lead.notes[i].midi, notes[i].midi) << i;
        EXPECT_EQ(song.lead.notes[i].golden, notes[i].golden) << i;
    }
    // A word goes on after "-"; "_" holds a syllable over the next note; the last syllable of a line has no blank.
    const struct
    {
        double start, end;
        const char* text;
    } syllables[] = {{2.0, 2.5, "Hel"}, {2.5, 3.5, "lo "}, {3.5, 4.0, "there"},
                     {4.0, 4.25, "sing"}, {4.25, 5.5, "ing "}, {5.5, 6.0, "now"}};
    // Seven notes carry six syllables, since "_" lets "ing " run over both A4 and B4, from 4.25 to
    // 5.5. Note and syllable indices therefore differ from there on.
    ASSERT_EQ(song.lead.syllables.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_DOUBLE_EQ(song.lead.syllables[i].start, syllables[i].start) << i;
        EXPECT_DOUBLE_EQ(song.lead.syllables[i].end, syllables[i].end) << i;
        EXPECT_EQ(song.lead.syllables[i].text, syllables[i].text) << i;
    }
    // Pages show from up to 2 s before their first note, and end where the next takes over, or 1 s after their
    // last note.
    ASSERT_EQ(song.lead.pages.size(), 2u);
    // The first note at 2.0 less the 2 s of lead time gives 0.0. The second page's first note is
    // at 4.0, but the first page is sung until then, so the second gets no time in advance.
    EXPECT_DOUBLE_EQ(song.lead.pages[0].start, 0.0);
    EXPECT_DOUBLE_EQ(song.lead.pages[0].end, 4.0);
    EXPECT_DOUBLE_EQ(song.lead.pages[1].start, 4.0);
    EXPECT_DOUBLE_EQ(song.lead.pages[1].end, 7.0);
    // Pages refer to notes and syllables by index, and the end index is one past the last: this
    // page has syllables 3 to 5 of the six.
    EXPECT_EQ(song.lead.pages[1].firstNote, 3u);
    EXPECT_EQ(song.lead.pages[1].endSyllable, 6u);
    ASSERT_EQ(song.backing.notes.size(), 1u);
    // The backing keeps its own clock, which the intro and the lead do not move. Its rest of one
    // bar, 4 beats of 0.5 s, is what brings it to 2.0.
    EXPECT_DOUBLE_EQ(song.backing.notes[0].start, 2.0);
    EXPECT_DOUBLE_EQ(song.backing.pages[0].end, 5.0);

    ASSERT_EQ(song.verses.size(), 1u);
    EXPECT_EQ(song.verses[0].name, "One");
    EXPECT_EQ(song.verses[0].page, 0u);
    ASSERT_EQ(song.marks.size(), 3u);
    EXPECT_EQ(song.marks[0].type, MARK_MIX_START);
    EXPECT_DOUBLE_EQ(song.marks[0].time, 4.0) << "a mark in the words: the next page's start";
    EXPECT_EQ(song.marks[1].type, MARK_SHORT_END);
    EXPECT_DOUBLE_EQ(song.marks[1].time, 6.0) << "a mark between sections: where the lead stands";
    // The description has @mix_end before "mark short", yet it comes out last: marks are ordered
    // by time, and 7.0 lies after 6.0.
    EXPECT_EQ(song.marks[2].type, MARK_MIX_END);
    EXPECT_DOUBLE_EQ(song.marks[2].time, 7.0) << "a mark after the last words: the last page's end";

    // The accompaniment: the lead's tunes played by the melody voice, the backing's by its own, chords and bass.
    int melody = 0, backing = 0, chords = 0, bass = 0;
    // Channel 0 is the melody, 1 the backing and 2 the chords; whatever is on another channel
    // counts as bass, so a new voice on a further channel would upset the bass count.
    for (const tMidiNote& n : song.accompaniment)
        (n.channel == 0 ? melody : n.channel == 1 ? backing : n.channel == 2 ? chords : bass)++;
    EXPECT_EQ(melody, 6) << "the rap note is not played";
    EXPECT_EQ(backing, 1);
    EXPECT_EQ(bass, 6) << "beats 1 and 3 of each of the three bars";
    // Three bars of four beats are 12, of which the bass takes 6. The remaining 6 beats have a
    // chord of three notes each, 18 in all.
    EXPECT_EQ(chords, 6 * 3) << "the other six beats, three notes each";

    const tSongSpec shuffle = ParseOk("title Shuffle\nartist Various\nnameid Shuffle\nid 10\n");
    // A description with only the four identity fields parses without a tempo or a verse. It has
    // no files, and its row shows zeros for the length and the other numbers.
    EXPECT_FALSE(shuffle.HasFiles());
    EXPECT_EQ(CatalogueRow(shuffle), "\"Shuffle\",\"Various\",00:00,Shuffle,10,0,0,0");
}

TEST_F(SongTool, TheAnnotationFilesPassTheKitsChecksWithTheLayersTheSingingLayerReads)
{
    const tSongSpec song = ParseOk(kHeader + std::string(kSmall));
    {
        const auto kit = Kit(LeadBackingAnnotation(song));
        ASSERT_NE(kit->GetAnnotationFile(), nullptr);
        EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(kit->GetAnnotationFile()));
        ExpectSpans(Spans(*kit, "notes"),
                    {{2.0, 2.5, "60"}, {2.5, 3.5, "62"}, {3.5, 4.0, "64"}, {4.0, 4.25, "67"}, {4.25, 4.5, "69"},
                     {4.5, 5.5, "71"}, {5.5, 6.0, "0"}},
                    "notes");
        // The golden layer repeats only the golden note's span, that of the third note, beside the
        // full notes layer.
        ExpectSpans(Spans(*kit, "notes_golden"), {{3.5, 4.0, "2"}}, "golden");
        // The rap note from 5.5 to 6.0 is split in two in this layer: 0.3 s with the value 2, then
        // the remaining 0.2 s with 0.
        ExpectSpans(Spans(*kit, "notes_rap"), {{5.5, 5.8, "2"}, {5.8, 6.0, "0"}}, "rap print");
        ExpectSpans(Spans(*kit, "lyrics"),
                    {{2.0, 2.5, "Hel"}, {2.5, 3.5, "lo "}, {3.5, 4.0, "there"}, {4.0, 4.25, "sing"},
                     {4.25, 5.5, "ing "}, {5.5, 6.0, "now"}},
                    "lyrics");
        ExpectSpans(Spans(*kit, "pages"), {{0.0, 4.0, ""}, {4.0, 7.0, ""}}, "pages");
        ExpectSpans(Spans(*kit, "notes2"), {{2.0, 4.0, "64"}}, "backing notes");
        ExpectSpans(Spans(*kit, "lyrics2"), {{2.0, 4.0, "Ooh"}}, "backing lyrics");
        ExpectSpans(Spans(*kit, "pages2"), {{0.0, 5.0, ""}}, "backing pages");
        EXPECT_FALSE(kit->LayerExists("notes2_golden")) << "an empty golden layer would stop the kit's scoring";
        EXPECT_FALSE(kit->LayerExists("notes2_rap"));
    }
    {
        // Two members take the pages in turn: the first member's layers are unnumbered, the second's numbered 2.
        const auto kit = Kit(GroupAnnotation(song, 2));
        EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(kit->GetAnnotationFile()));
        // The first page has 3 notes and the second 4, so the counts show that whole pages change
        // hands and that no note is lost or doubled.
        EXPECT_EQ(Spans(*kit, "notes").size(), 3u);
        EXPECT_EQ(Spans(*kit, "notes2").size(), 4u);
        ExpectSpans(Spans(*kit, "pages"), {{0.0, 4.0, ""}}, "member 1's pages");
        ExpectSpans(Spans(*kit, "pages2"), {{4.0, 7.0, ""}}, "member 2's pages");
        // The golden note is on the first page and the rap note on the second, so each extra layer
        // exists only for the member who sings that page.
        EXPECT_TRUE(kit->LayerExists("notes_golden"));
        EXPECT_FALSE(kit->LayerExists("notes2_golden"));
        EXPECT_TRUE(kit->LayerExists("notes2_rap"));
        EXPECT_FALSE(kit->LayerExists("notes_rap"));
    }
    {
        // One member sings everything; a group larger than the pages leaves the last members without layers.
        const auto one = Kit(GroupAnnotation(song, 1));
        EXPECT_EQ(Spans(*one, "notes").size(), 7u);
        EXPECT_FALSE(one->LayerExists("notes2"));
        // With two pages for four members, the pages run out after member 2, and layers numbered 3
        // and 4 must be left out instead of being written empty.
        const auto four = Kit(GroupAnnotation(song, 4));
        EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(four->GetAnnotationFile()));
        EXPECT_TRUE(four->LayerExists("pages2"));
        EXPECT_FALSE(four->LayerExists("notes3"));
        EXPECT_FALSE(four->LayerExists("pages4"));
    }
}

TEST_F(SongTool, TheHeaderAndTheCatalogueRowLoadThroughTheGamesCatalogue)
{
    // Four mix pairs: the words' one and three more where the lead ends.
    const std::string text = kHeader + std::string(kSmall) +
                             "mark mix_start\nmark mix_end\nmark mix_start\nmark mix_end\nmark mix_start\n"
                             "mark mix_end\n";
    // The added marks stand between sections, so all six fall where the lead ends, at 6 s, while
    // the pair in the words keeps its 4 s and 7 s.
    const tSongSpec song = ParseOk(text);
    tTempDataRoot root;
    root.Write("Songs/Small.sgv", SongHeader(song));
    root.Write("Songs/List.csv", CatalogueHeading() + "\n" + CatalogueRow(song) + "\n");
    // Must exist before the songs are loaded, since it collects the asserts raised while the
    // constructor reads the list and the header.
    tAssertCapture asserts;
    tSongs songs("Songs", nullptr);
    // The message is streamed only when the expectation fails, so front() is reached only with at
    // least one message in the list.
    EXPECT_TRUE(asserts.Messages().empty()) << asserts.Messages().front();
    ASSERT_EQ(songs.GetNumSongs(), 1);
    const tSong* loaded = songs.GetSong(0);
    EXPECT_STREQ(loaded->GetTitle(), "Small, Song");
    EXPECT_STREQ(loaded->GetArtist(), "Someone");
    EXPECT_STREQ(loaded->GetIDName(), "Small");
    EXPECT_EQ(loaded->GetID(), 3);
    EXPECT_EQ(loaded->GetLength(), 8);
    EXPECT_EQ(loaded->GetSkipAmount(), -250);
    EXPECT_EQ(loaded->GetGroupNumber(), 2);
    const tVerses* verses = loaded->GetVerses();
    ASSERT_NE(verses, nullptr);
    ASSERT_EQ(verses->GetNumVerses(), 1);
    // The name comes back in lower case, although the description says "One".
    EXPECT_STREQ(verses->GetVerse(0).m_VerseName, "one");
    EXPECT_EQ(verses->GetVerse(0).m_StartTime, 0);
    // The only verse starts with its first page at 0 and lasts to the song's end at 8 s. Times are
    // rounded to whole frames of about 16.7 ms, so they may be off by half a frame, 8.3 ms, which
    // the tolerance of 9 just covers.
    EXPECT_NEAR(verses->GetVerse(0).m_Length, 8000, 9) << "frames of 1/59.94 s";
    EXPECT_NEAR(verses->GetShortEndTime(), 6000, 9);
    EXPECT_NEAR(verses->GetMixStart(0), 4000, 9);
    // Starts and ends are each in order of time before they are paired. The starts are 4, 6, 6, 6
    // s and the ends 6, 6, 6, 7 s, so the first pair ends at 6 s, and the 7 s end from the words
    // closes the last pair.
    EXPECT_NEAR(verses->GetMixEnd(0), 6000, 9);
    EXPECT_NEAR(verses->GetMixStart(3), 6000, 9);
    EXPECT_NEAR(verses->GetMixEnd(3), 7000, 9);
}

TEST_F(SongTool, TheMidiFileHoldsTheTempoAndEveryNote)
{
    // Each note is start and end in seconds, channel, pitch and velocity. The last two start
    // together and stop apart, so the order of stops differs from that of the notes.
    const std::vector<tMidiNote> notes = {{0.0, 0.5, 0, 60, 90}, {0.5, 1.0, 2, 64, 50}, {0.5, 2.0, 3, 40, 80}};
    int programs[16] = {74, 0, 1, 33};
    const std::string midi = MidiFile(notes, 120.0, programs);
    // 14 bytes of file header and 8 of track header come before the first event; the fixed offsets
    // below rely on them.
    ASSERT_GE(midi.size(), 22u);
    EXPECT_EQ(midi.substr(0, 4), "MThd");
    // The explicit length is needed because the literal contains zero bytes, which would otherwise
    // end the string. 0x01E0 is 480.
    EXPECT_EQ(midi.substr(8, 6), std::string("\0\0\0\1\x01\xE0", 6)) << "format 0, one track, 480 ticks a beat";
    EXPECT_EQ(midi.substr(14, 4), "MTrk");
    const size_t trackBytes = static_cast<uint8_t>(midi[18]) << 24 | static_cast<uint8_t>(midi[19]) << 16 |
                              static_cast<uint8_t>(midi[20]) << 8 | static_cast<uint8_t>(midi[21]);
    EXPECT_EQ(trackBytes, midi.size() - 22);
    // 60,000,000 us divided by 120 beats is 500,000, or 07 A1 20 in hexadecimal.
    EXPECT_NE(midi.find(std::string("\xFF\x51\x03\x07\xA1\x20", 6)), std::string::npos) << "500000 us a beat";
    // Programs are given from 1 but stored from 0, so 74 is written as 0x49, which is 73.
    EXPECT_NE(midi.find(std::string("\xC0\x49", 2)), std::string::npos) << "program 74 on channel 1";
    EXPECT_EQ(midi.find(std::string("\xC1", 1)), std::string::npos) << "no program for an unused channel";
    EXPECT_EQ(midi.substr(midi.size() - 3), std::string("\xFF\x2F\x00", 3));
    // Walk the events: every note starts and stops, and the last stop is at 2 s (1920 ticks).
    size_t at = 22;
    uint32_t tick = 0, lastOff = 0;
    int ons = 0, offs = 0;
    while (at < midi.size())
    {
        uint32_t delta = 0;
        uint8_t byte = 0;
        do
        {
            // A delta is stored seven bits a byte, highest first, with the top bit set on all but
            // the last. The final wait of 960 ticks is 87 40: 7 * 128 + 64.
            byte = static_cast<uint8_t>(midi[at++]);
            delta = delta << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        tick += delta;
        const uint8_t status = static_cast<uint8_t>(midi[at]);
        // A meta event is FF, a type, a length and its data. The length is read as one byte, which
        // holds for data under 128 bytes.
        if (status == 0xFF)
            at += 3 + static_cast<uint8_t>(midi[at + 2]);
        else if ((status & 0xF0) == 0xC0)
            at += 2;
        else
        {
            // Any other three-byte event counts as a stop. A note-on with velocity 0 would count
            // as a start here, so the writer has to end notes with a status of their own. The walk
            // also expects a status byte on every event.
            if ((status & 0xF0) == 0x90)
                ++ons;
            else
            {
                ++offs;
                lastOff = tick;
            }
            at += 3;
        }
    }
    EXPECT_EQ(ons, 3);
    EXPECT_EQ(offs, 3);
    EXPECT_EQ(lastOff, 1920u);
}
