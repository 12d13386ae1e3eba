/*
 * Turns a parsed song into the contents of its output files, each handed back as a string for the
 * caller to write. The annotation functions pick page indices of a part and pass them to
 * PartLayers, which follows each page's half-open ranges into the part's notes and syllables. The
 * binary writers build a block completely before its length goes in front of it. The subtitle
 * writers join a header, styles and dialogue lines in that order. No state is kept between calls,
 * and page indices and ranges are used unchecked, so the song must be consistent beforehand.
 */
#include "Song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace songtool
{
namespace
{
// Times before zero are written as 0.000; others are rounded to milliseconds, so 1.2346 gives
// "1.235".
std::string Seconds(double t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::max(0.0, t));
    return text;
}

// ---- Annotation files ------------------------------------------------------------------------------------------

struct tLayerNames
{
    std::string notes, golden, rap, lyrics, pages;
};

// The singing layer's names: unnumbered, or numbered from 2 ("notes2", "notes2_golden", ...).
tLayerNames Names(int number)
{
    const std::string n = number <= 1 ? "" : std::to_string(number);
    return {"notes" + n, "notes" + n + "_golden", "notes" + n + "_rap", "lyrics" + n, "pages" + n};
}

// Leaves the element open: the caller adds its intervals and then the closing tag.
void OpenLayer(std::string& out, const char* type, const std::string& name, const char* units, const char* description)
{
    out += "\t<IntervalLayer datatype=\"" + std::string(type) + "\" name=\"" + name + "\" units=\"" + units +
           "\" description=\"" + description + "\">\n";
}

void Interval(std::string& out, double t1, double t2, const std::string& value)
{
    out += "\t\t<Interval t1=\"" + Seconds(t1) + "\" t2=\"" + Seconds(t2) + "\" value=\"" + value + "\" />\n";
}

// The layers of the given pages of a part. A golden or rap layer is written only when it has intervals: the kit
// takes an empty one for a missing note layer.
void PartLayers(std::string& out, const tPart& part, const std::vector<size_t>& pages, const tLayerNames& names,
                const char* description)
{
    // The note layer is written even without notes. Its loop also finds out whether golden or rap
    // notes occur, so it has to run before the two optional layers.
    OpenLayer(out, "UINT8", names.notes, "midi", description);
    bool golden = false, rap = false;
    for (size_t p : pages)
        for (size_t n = part.pages[p].firstNote; n < part.pages[p].endNote; ++n)
        {
            const tSungNote& note = part.notes[n];
            Interval(out, note.start, note.end, std::to_string(note.midi));
            golden = golden || note.golden;
            // A rap note stands in the note layer with the value 0 and appears again in the rap
            // layer; it can be golden as well.
            rap = rap || note.midi == 0;
        }
    out += "\t</IntervalLayer>\n";
    if (golden)
    {
        OpenLayer(out, "UINT8", names.golden, "", "golden notes");
        for (size_t p : pages)
            for (size_t n = part.pages[p].firstNote; n < part.pages[p].endNote; ++n)
                if (part.notes[n].golden)
                    Interval(out, part.notes[n].start, part.notes[n].end, std::to_string(kGoldenWeight));
        out += "\t</IntervalLayer>\n";
    }
    if (rap)
    {
        // The rhythm print of each rap note: voiced and loud for its first 60 %, silent for the rest.
        OpenLayer(out, "UINT8", names.rap, "", "rhythm print");
        for (size_t p : pages)
            for (size_t n = part.pages[p].firstNote; n < part.pages[p].endNote; ++n)
            {
                const tSungNote& note = part.notes[n];
                if (note.midi != 0)
                    continue;
                // A rap note from 2.0 to 3.0 s gives "2" from 2.000 to 2.600 and "0" from 2.600 to
                // 3.000.
                const double voicedEnd = note.start + 0.6 * (note.end - note.start);
                Interval(out, note.start, voicedEnd, "2");
                Interval(out, voicedEnd, note.end, "0");
            }
        out += "\t</IntervalLayer>\n";
    }
    OpenLayer(out, "STRING", names.lyrics, "", "");
    for (size_t p : pages)
        for (size_t s = part.pages[p].firstSyllable; s < part.pages[p].endSyllable; ++s)
            Interval(out, part.syllables[s].start, part.syllables[s].end, part.syllables[s].text);
    out += "\t</IntervalLayer>\n";
    OpenLayer(out, "STRING", names.pages, "", "");
    // A page interval carries only its times; the value stays empty.
    for (size_t p : pages)
        Interval(out, part.pages[p].start, part.pages[p].end, "");
    out += "\t</IntervalLayer>\n";
}

// Opens the root element; each annotation function closes it after its last layer.
std::string Begin()
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n";
}

std::vector<size_t> AllPages(const tPart& part)
{
    std::vector<size_t> pages(part.pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = i;
    return pages;
}

// ---- Binary helpers --------------------------------------------------------------------------------------------

void Be32(std::string& out, uint32_t value)
{
    // The highest byte goes first whatever the host's byte order: 10 becomes 00 00 00 0A. Signed
    // values are cast by the callers and keep their two's complement bits.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Only the low 16 bits are written: 480 becomes 01 E0.
void Be16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// The parameter type accepts only four-character literals, and the terminating zero is left out. A
// shorter code must be padded in the literal, as "Sgv " is.
void Code(std::string& out, const char (&code)[5])
{
    out.append(code, 4);
}

void CString(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}

// Song header files count frames of 1/59.94 s.
int32_t Frames(double seconds)
{
    // Rounds to the nearest frame: 10 s is 599.4 frames and gives 599.
    return static_cast<int32_t>(std::lround(seconds * 59.94));
}

// The stored size is the payload's length plus 4, so a payload holding nothing but a zero count
// stores 8.
void SizedChunk(std::string& out, const char (&id)[5], const std::string& payload)
{
    Code(out, "SKIP");
    Code(out, id);
    Be32(out, 1);
    Be32(out, static_cast<uint32_t>(payload.size() + 4));
    out += payload;
}

// ---- Subtitles -------------------------------------------------------------------------------------------------

std::string AssTime(double t)
{
    // Rounding to whole hundredths comes before the split into fields, so a carry reaches the
    // minutes: 59.999 s is 6000 hundredths and prints as 0:01:00.00, not as 60 seconds.
    const long cs = std::max(0L, std::lround(t * 100.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
    return text;
}

// An ASS colour (&HAABBGGRR) from 0xRRGGBB.
std::string AssColour(uint32_t rgb, int alpha = 0)
{
    // Red and blue change places: 0x3060C0 with alpha 0 gives &H00C06030. Alpha 0 is opaque and
    // 0xFF fully transparent.
    char text[16];
    std::snprintf(text, sizeof text, "&H%02X%02X%02X%02X", alpha, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

// Halfway to white: the accent for words on a dark ground.
uint32_t Lighter(uint32_t rgb)
{
    // Each channel is averaged with 255 separately, so none spills into its neighbour: 0x3060C0
    // becomes 0x97AFDF.
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((rgb >> shift) & 0xFF) + 255) / 2 << shift;
    return out;
}

// Ends with the style format line, so the AssStyle lines must follow directly. The given width and
// height are the units in which font sizes and margins are measured.
std::string AssHeader(int width, int height)
{
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) + "\nPlayResY: " +
           std::to_string(height) + "\nWrapStyle: 0\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n";
}

// The values must keep the order of the header's format line. The -1 switches bold on, and the
// alignment counts as on a numeric keypad: 2 bottom centre, 5 middle, 8 top centre.
std::string AssStyle(const std::string& name, int size, const std::string& primary, const std::string& secondary,
                     const std::string& outline, int alignment, int marginV, int outlineWidth)
{
    return "Style: " + name + ",DejaVu Sans," + std::to_string(size) + "," + primary + "," + secondary + "," + outline +
           ",&H80000000,-1,0,0,0,100,100,0,0,1," + std::to_string(outlineWidth) + ",1," + std::to_string(alignment) +
           ",8,8," + std::to_string(marginV) + ",1\n";
}

// The text is the last field, so commas in a title do not split it. Zero margins leave the style's
// own in force.
std::string Dialogue(double start, double end, const std::string& style, const std::string& text)
{
    return "Dialogue: 0," + AssTime(start) + "," + AssTime(end) + "," + style + ",,0,0,0,," + text + "\n";
}
} // namespace

std::string LeadBackingAnnotation(const tSongSpec& song)
{
    std::string out = Begin();
    PartLayers(out, song.lead, AllPages(song.lead), Names(1), "lead");
    if (song.HasBacking())
        PartLayers(out, song.backing, AllPages(song.backing), Names(2), "backing");
    return out + "</AnnotationFile>\n";
}

std::string GroupAnnotation(const tSongSpec& song, int members)
{
    std::string out = Begin();
    for (int m = 0; m < members; ++m)
    {
        std::vector<size_t> pages;
        // With five pages and two members, member 1 gets pages 0, 2 and 4 and member 2 gets 1 and
        // 3.
        for (size_t p = static_cast<size_t>(m); p < song.lead.pages.size(); p += static_cast<size_t>(members))
            pages.push_back(p);
        // A member without a page gets no layers: the singing layer then falls back to the unnumbered ones.
        if (pages.empty())
            continue;
        const std::string description = "member " + std::to_string(m + 1);
        PartLayers(out, song.lead, pages, Names(m + 1), description.c_str());
    }
    return out + "</AnnotationFile>\n";
}

std::string SongHeader(const tSongSpec& song)
{
    std::string out;
    Code(out, "Sgv ");
    Be32(out, 10);
    Be32(out, 0); // the words and strings of versions 7 and 8, which the game skips
    CString(out, "en");
    CString(out, "");
    Be32(out, 0);
    Be32(out, 0);

    std::string verses;
    Be32(verses, static_cast<uint32_t>(song.verses.size()));
    for (size_t v = 0; v < song.verses.size(); ++v)
    {
        const double start = song.lead.pages[song.verses[v].page].start;
        // A verse lasts until the next one's first page, the last until the end of the audio. The
        // verses must be in page order, or a length would come out negative.
        const double end = v + 1 < song.verses.size() ? song.lead.pages[song.verses[v + 1].page].start : song.end;
        Be32(verses, 0);
        CString(verses, song.verses[v].name);
        Be32(verses, static_cast<uint32_t>(Frames(start)));
        // The length is rounded on its own, so start plus length can miss the next start by a
        // frame: a verse from 10 to 40 s stores 599 and 1798, while the next starts at 2398.
        Be32(verses, static_cast<uint32_t>(Frames(end - start)));
        Be32(verses, 0);
        Be32(verses, 0);
    }
    SizedChunk(out, "Vers", verses);

    std::string book;
    Be32(book, static_cast<uint32_t>(song.marks.size()));
    for (const tMark& mark : song.marks)
    {
        CString(book, mark.type == MARK_SHORT_END ? "Short" : mark.type == MARK_MIX_START ? "MixStart" : "MixEnd");
        Be32(book, static_cast<uint32_t>(Frames(mark.time)));
        // The enum's number goes into the file as it is, so renumbering tMarkType changes the
        // format.
        Be32(book, static_cast<uint32_t>(mark.type));
        Be32(book, 0);
    }
    SizedChunk(out, "Book", book);
    return out;
}

std::string CatalogueHeading()
{
    // The columns must stay in the order in which CatalogueRow writes its values.
    return "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group";
}

std::string CatalogueRow(const tSongSpec& song)
{
    // Title and artist are quoted so that a comma in them does not start a new column.
    return "\"" + song.title + "\",\"" + song.artist + "\"," + song.Length() + "," + song.nameID + "," +
           std::to_string(song.id) + "," + std::to_string(song.videoOffset) + "," +
           std::to_string(song.tivrelOffset) + "," + std::to_string(song.group);
}

std::string MidiFile(const std::vector<tMidiNote>& notes, double tempo, const int (&programs)[16])
{
    constexpr double kTicksPerBeat = 480.0;
    struct tEvent
    {
        uint32_t tick;
        int order; // note-offs before note-ons at one tick
        uint8_t status, data1, data2;
    };
    std::vector<tEvent> events;
    for (const tMidiNote& n : notes)
    {
        // Seconds become beats, then ticks: at tempo 100, 1.5 s is 2.5 beats or 1200 ticks.
        const uint32_t on = static_cast<uint32_t>(std::lround(n.start * tempo / 60.0 * kTicksPerBeat));
        // A note lasts at least one tick. With equal ticks its note-off would sort before its
        // note-on, and the note would never be released.
        const uint32_t off = std::max(on + 1, static_cast<uint32_t>(std::lround(n.end * tempo / 60.0 * kTicksPerBeat)));
        // The channel is merged into the status byte, so it must lie between 0 and 15.
        events.push_back({on, 1, static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(n.midi),
                          static_cast<uint8_t>(n.velocity)});
        events.push_back({off, 0, static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(n.midi), 0});
    }
    // When a pitch is struck again at the tick where it ends, the release has to come first, or it
    // would silence the new note.
    std::stable_sort(events.begin(), events.end(), [](const tEvent& a, const tEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::string track;
    // Writes a MIDI variable-length number: seven bits a byte, highest group first, the top bit
    // set on all but the last byte. The groups are collected from the low end and emitted
    // backwards: 480 becomes 83 60. Five bytes hold any 32-bit value.
    auto delta = [&track](uint32_t value) {
        uint8_t bytes[5];
        int n = 0;
        bytes[n++] = value & 0x7F;
        while ((value >>= 7) != 0)
            bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
        while (n > 0)
            track.push_back(static_cast<char>(bytes[--n]));
    };
    // The tempo event holds microseconds per beat in three bytes: 100 beats a minute gives 600000,
    // or 09 27 C0. A tempo below about 3.6 would not fit.
    const uint32_t microseconds = static_cast<uint32_t>(std::lround(60000000.0 / tempo));
    delta(0);
    track += std::string("\xFF\x51\x03", 3);
    track.push_back(static_cast<char>(microseconds >> 16));
    track.push_back(static_cast<char>(microseconds >> 8));
    track.push_back(static_cast<char>(microseconds));
    for (int channel = 0; channel < 16; ++channel)
        if (programs[channel] > 0)
        {
            delta(0);
            track.push_back(static_cast<char>(0xC0 | channel));
            track.push_back(static_cast<char>(programs[channel] - 1));
        }
    uint32_t now = 0;
    for (const tEvent& e : events)
    {
        // The events are sorted by tick, so this unsigned difference cannot wrap.
        delta(e.tick - now);
        now = e.tick;
        track.push_back(static_cast<char>(e.status));
        track.push_back(static_cast<char>(e.data1));
        track.push_back(static_cast<char>(e.data2));
    }
    delta(static_cast<uint32_t>(kTicksPerBeat)); // the last note's release rings out
    // The explicit length keeps the final zero byte, which would otherwise end the literal early.
    track += std::string("\xFF\x2F\x00", 3);

    std::string file = "MThd";
    Be32(file, 6);
    Be16(file, 0);
    Be16(file, 1);
    Be16(file, static_cast<uint32_t>(kTicksPerBeat));
    file += "MTrk";
    // The track's length precedes its data, so the header can be finished only once the track is
    // complete.
    Be32(file, static_cast<uint32_t>(track.size()));
    return file + track;
}

std::string MovieSubtitles(const tSongSpec& song, int width, int height)
{
    // The title card only: the game draws the words over the movie as they are sung.
    const std::string accent = AssColour(Lighter(song.colour));
    const std::string white = AssColour(0xFFFFFF);
    const std::string dark = AssColour(0x101020);
    std::string out = AssHeader(width, height);
    out += AssStyle("Title", height / 8, white, white, AssColour(song.colour), 5, 0, 2);
    out += AssStyle("Artist", height / 16, accent, accent, dark, 5, 0, 1);
    out += "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const double shift = song.MovieShift();
    // The card stays until the first lead page, moved into movie time, but at least four seconds:
    // a page at 12 s with a shift of 1.5 s ends it at 13.5 s. Without pages it lasts four seconds.
    const double cardEnd = std::max(4.0, song.lead.pages.empty() ? 0.0 : song.lead.pages.front().start + shift);
    // \N breaks the line and \rArtist switches the rest to the Artist style, so one centred event
    // holds both.
    out += Dialogue(0.0, cardEnd, "Title", song.title + "\\N{\\rArtist}" + song.artist);
    return out;
}

std::string CoverSubtitles(const tSongSpec& song, int size)
{
    std::string out = AssHeader(size, size);
    // For a size of 128 the title is 18 units high, the artist 10 and the note 32.
    out += AssStyle("Title", size / 7, AssColour(0xFFFFFF), AssColour(0xFFFFFF), AssColour(song.colour), 5, 0, 2);
    out += AssStyle("Artist", size / 12, AssColour(Lighter(song.colour)), AssColour(0xFFFFFF), AssColour(0x101020), 2,
                    size / 16, 1);
    out += AssStyle("Note", size / 4, AssColour(Lighter(song.colour), 0x60), AssColour(0xFFFFFF),
                    AssColour(0x101020, 0x60), 8, size / 24, 0);
    out += "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    // A song's cover shows a note; the entry that picks one of them at random, a question mark.
    out += Dialogue(0.0, 10.0, "Note", song.HasFiles() ? "\xE2\x99\xAA" : "?");
    // The three events span the same ten seconds, so a still taken at any moment within them shows
    // all the words.
    out += Dialogue(0.0, 10.0, "Title", song.title);
    out += Dialogue(0.0, 10.0, "Artist", song.artist);
    return out;
}
} // namespace songtool
