/*
 * Reads a song description line by line into a tSongSpec: its settings, the tunes, the words sung
 * to them and an accompaniment. Run groups the lines into statements with their indented bodies,
 * and Statement acts on each at once, so order matters: a tune must stand before its use, and the
 * tempo before the first tune played or sung. Separate beat positions for lead and backing move on
 * as sections are added. Page times, and the marks that hang on them, wait for Finish, because a
 * page's end depends on the page after it and on the song's end. The first error stops the parse
 * with its line number.
 */
#include "Song.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace songtool
{
namespace
{
// Lengths such as 1/3 have no exact binary form, so beat positions are compared with this much
// slack.
constexpr double kEpsilon = 1e-6;

// Blank and comment lines are dropped while reading, so each line carries its number in the
// source, counted from 1, for error messages.
struct tLine
{
    int number;
    std::string text;
};

// A chord of the accompaniment: its root's pitch class and the intervals above it; none when empty.
struct tChord
{
    int root = -1;
    std::vector<int> intervals;
};

// One step of a tune. Rests are kept as steps of their own, so the notes follow one another
// without gaps.
struct tTuneNote
{
    double beat = 0.0; // from the tune's start
    double beats = 0.0;
    int midi = -1; // -1 a rest, 0 a rap note
};

// A tune in beats, without a tempo or a place in the song, so that it can be played and sung
// several times. Its chords are in order of their beats.
struct tTune
{
    std::vector<tTuneNote> notes;
    std::vector<std::pair<double, tChord>> chords; // from a beat on
    double beats = 0.0;
};

// Carriage returns are trimmed as well, so files with Windows line ends parse the same.
std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The line without its comment: '#' at the start or after a blank.
std::string StripComment(const std::string& line)
{
    // A sharp sign inside a word is no comment: "F#4:2 # hold" keeps "F#4:2 ".
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// Returns 0 for an unknown name, which the callers test and turn into an error.
tMarkType MarkType(const std::string& name)
{
    return name == "short"       ? MARK_SHORT_END
           : name == "mix_start" ? MARK_MIX_START
           : name == "mix_end"   ? MARK_MIX_END
                                 : static_cast<tMarkType>(0);
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Works through one description and is then done with: the positions, tunes and pending items
// below hold for a single Run. Results and message go straight into the caller's objects, which
// must outlive it.
class tParser
{
  public:
    tParser(tSongSpec& song, std::string& error) : m_rSong(song), m_rError(error) {}

    bool Run(const std::string& text);

  private:
    // Returns false so that a caller can write "return Fail(...)". A later call replaces the
    // message, which lets Statement put a clearer one over that of a helper.
    bool Fail(int line, const std::string& what)
    {
        m_rError = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    bool Statement(const tLine& head, const std::vector<tLine>& body);
    bool Integer(const tLine& line, const std::string& text, long lowest, long highest, long& value);
    bool ParseTune(const std::string& name, const std::vector<tLine>& body);
    bool ParseBeats(const tLine& line, const std::string& text, double& beats);
    bool ParsePitch(const std::string& text, int& midi) const;
    bool ParseChord(const tLine& line, const std::string& text, tChord& chord);
    bool Sing(const tLine& head, bool lead, const std::string& tuneName, const tTune& tune,
              const std::vector<tLine>& body);
    void Accompany(const tTune& tune, double fromBeat);
    void PlayMelody(const tTune& tune, double fromBeat, int channel);
    // One tempo holds from beat 0: at 120 beats a minute, beat 8 lies at 4 s.
    double Seconds(double beat) const { return beat * 60.0 / m_rSong.tempo; }
    bool Finish(int lastLine);
    static void PlacePages(tPart& part, double songEnd);

    tSongSpec& m_rSong;
    std::string& m_rError;
    std::map<std::string, tTune> m_Tunes;
    // The beats where the next lead and the next backing section begin. They move separately, so
    // the two parts can overlap.
    double m_LeadBeat = 0.0;
    double m_BackingBeat = 0.0;
    // Negative while no outro was given; Finish then uses one bar.
    double m_OutroBeats = -1.0;
    // A verse's name waits here until the lead sings, because only then is its first page known.
    // The line number is kept for the error raised when nothing follows.
    std::string m_PendingVerse;
    int m_PendingVerseLine = 0;
    // Kept from one tune to the next: a tune that names no chord at its start goes on with the
    // last one played.
    tChord m_LastChord;
    bool m_Tempo = false;
    // Marks made inside sung words: the lead's page whose start they mark, or (after a section's last page) whose
    // end.
    std::vector<std::pair<size_t, tMarkType>> m_PageStartMarks;
    // Both lists hold page numbers instead of times, since pages have no times before PlacePages
    // runs.
    std::vector<std::pair<size_t, tMarkType>> m_PageEndMarks;
};

bool tParser::Run(const std::string& text)
{
    std::vector<tLine> lines;
    {
        std::istringstream in(text);
        int number = 0;
        for (std::string raw; std::getline(in, raw);)
        {
            ++number;
            const std::string stripped = StripComment(raw);
            if (Trim(stripped).empty())
                continue;
            // The leading blanks stay for now, since they tell the grouping below which lines
            // belong to a body.
            lines.push_back({number, stripped});
        }
    }
    for (size_t i = 0; i < lines.size();)
    {
        const tLine& head = lines[i];
        // Only an indented line before the first statement gets here; later ones are taken up by
        // the loop below.
        if (head.text[0] == ' ' || head.text[0] == '\t')
            return Fail(head.number, "an indented line belongs to a tune or to sung words");
        std::vector<tLine> body;
        // Moves i past the body, so the outer loop goes on at the next statement. Looking at the
        // first character is fine because no empty line was stored.
        for (++i; i < lines.size() && (lines[i].text[0] == ' ' || lines[i].text[0] == '\t'); ++i)
            body.push_back({lines[i].number, Trim(lines[i].text)});
        if (!Statement({head.number, Trim(head.text)}, body))
            return false;
    }
    return Finish(lines.empty() ? 0 : lines.back().number);
}

// The whole text must be a number: "12x" leaves characters over and fails. A number too large for
// long is clamped to its limit and then fails the range test. value is overwritten even on
// failure.
bool tParser::Integer(const tLine& line, const std::string& text, long lowest, long highest, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || value < lowest || value > highest)
        return Fail(line.number, "'" + text + "' is not a whole number from " + std::to_string(lowest) + " to " +
                                     std::to_string(highest));
    return true;
}

bool tParser::Statement(const tLine& head, const std::vector<tLine>& body)
{
    // Without a blank, substr takes the whole line as the keyword and the rest is empty.
    const size_t space = head.text.find_first_of(" \t");
    const std::string keyword = head.text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(head.text.substr(space));
    const std::vector<std::string> args = Words(rest);
    const bool takesBody = keyword == "tune" || keyword == "sing";
    if (!takesBody && !body.empty())
        return Fail(body.front().number, "'" + keyword + "' takes no indented lines");
    long value = 0;

    if (keyword == "title" || keyword == "artist")
    {
        // The catalogue quotes these fields, and the subtitles would read braces and backslashes as commands.
        if (rest.empty() || rest.find_first_of("\"{}\\") != std::string::npos)
            return Fail(head.number, keyword + " needs a text without '\"', '{', '}' or '\\'");
        (keyword == "title" ? m_rSong.title : m_rSong.artist) = rest;
        return true;
    }
    if (keyword == "nameid")
    {
        // It names files and an asset: letters and digits only, at most the 31 characters an asset name keeps.
        if (args.size() != 1 || args[0].size() > 31 ||
            !std::all_of(args[0].begin(), args[0].end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return Fail(head.number, "nameid needs one name of 1 to 31 letters and digits");
        m_rSong.nameID = args[0];
        return true;
    }
    if (keyword == "id" || keyword == "group" || keyword == "video_offset" || keyword == "tivrel_offset" ||
        keyword == "metre")
    {
        if (args.size() != 1)
            return Fail(head.number, keyword + " needs one number");
        if (keyword == "id" && Integer(head, args[0], 0, 49, value))
            m_rSong.id = static_cast<int>(value);
        else if (keyword == "group" && Integer(head, args[0], 0, 10, value))
            m_rSong.group = static_cast<int>(value);
        else if (keyword == "video_offset" && Integer(head, args[0], -60000, 60000, value))
            m_rSong.videoOffset = static_cast<int>(value);
        else if (keyword == "tivrel_offset" && Integer(head, args[0], -60000, 60000, value))
            m_rSong.tivrelOffset = static_cast<int>(value);
        else if (keyword == "metre" && Integer(head, args[0], 1, 12, value))
            m_rSong.metre = static_cast<int>(value);
        // A number out of range sets no field, matches none of the other branches and leaves its
        // message behind. An empty error means success here because Parse cleared it and parsing
        // stops at the first failure.
        return m_rError.empty();
    }
    if (keyword == "tempo")
    {
        if (args.size() != 1 || !Integer(head, args[0], 20, 300, value))
            return Fail(head.number, "tempo needs a number of beats a minute from 20 to 300");
        m_rSong.tempo = static_cast<double>(value);
        m_Tempo = true;
        return true;
    }
    if (keyword == "melody_program" || keyword == "backing_program" || keyword == "chord_program" ||
        keyword == "bass_program")
    {
        if (args.size() != 1 || !Integer(head, args[0], 1, 128, value))
            return false;
        // The slots are also the MIDI channels that PlayMelody and Accompany use: 0 lead, 1
        // backing, 2 chords, 3 bass.
        const int slot = keyword == "melody_program" ? 0 : keyword == "backing_program" ? 1 : keyword == "chord_program" ? 2 : 3;
        m_rSong.programs[slot] = static_cast<int>(value);
        return true;
    }
    if (keyword == "colour")
    {
        char* end = nullptr;
        const unsigned long colour = args.size() == 1 ? std::strtoul(args[0].c_str(), &end, 16) : 0;
        // The order of the tests matters: with a wrong count of arguments strtoul never ran and
        // end is still null, so it must not be looked at first.
        if (args.size() != 1 || args[0].size() != 6 || *end != 0)
            return Fail(head.number, "colour needs six hexadecimal digits RRGGBB");
        m_rSong.colour = static_cast<uint32_t>(colour);
        return true;
    }
    if (keyword == "outro")
    {
        if (args.size() != 1 || !ParseBeats(head, args[0], m_OutroBeats))
            return Fail(head.number, "outro needs a number of beats");
        return true;
    }
    if (keyword == "tune")
    {
        if (args.size() != 1)
            return Fail(head.number, "tune needs one name");
        if (m_Tunes.count(args[0]) != 0)
            return Fail(head.number, "a second tune named '" + args[0] + "'");
        if (body.empty())
            return Fail(head.number, "the tune '" + args[0] + "' has no bars");
        return ParseTune(args[0], body);
    }
    if (keyword == "play" || keyword == "sing")
    {
        const bool play = keyword == "play";
        if (args.size() != (play ? 1u : 2u) || (!play && args[0] != "lead" && args[0] != "backing"))
            return Fail(head.number, play ? "play needs a tune" : "sing needs lead or backing, and a tune");
        const auto tune = m_Tunes.find(args.back());
        if (tune == m_Tunes.end())
            return Fail(head.number, "no tune named '" + args.back() + "' before this line");
        if (!m_Tempo)
            return Fail(head.number, "the tempo must be given before the first tune is played or sung");
        if (play)
        {
            if (!body.empty())
                return Fail(body.front().number, "play takes no words");
            // A played tune sits on the lead's timeline and sounds on the lead's channel. Only the
            // lead's position moves; the backing has to be brought along with a rest of its own.
            Accompany(tune->second, m_LeadBeat);
            PlayMelody(tune->second, m_LeadBeat, 0);
            m_LeadBeat += tune->second.beats;
            return true;
        }
        return Sing(head, args[0] == "lead", tune->first, tune->second, body);
    }
    if (keyword == "rest")
    {
        // Bars are turned into beats with the metre in force: two bars of 4 move the position by 8
        // beats.
        if (args.size() != 2 || (args[0] != "lead" && args[0] != "backing") || !Integer(head, args[1], 1, 100, value))
            return Fail(head.number, "rest needs lead or backing, and a number of bars");
        (args[0] == "lead" ? m_LeadBeat : m_BackingBeat) += static_cast<double>(value * m_rSong.metre);
        return true;
    }
    if (keyword == "verse")
    {
        if (rest.empty())
            return Fail(head.number, "verse needs a name");
        if (!m_PendingVerse.empty())
            return Fail(head.number, "the verse '" + m_PendingVerse + "' has nothing sung by the lead");
        m_PendingVerse = rest;
        m_PendingVerseLine = head.number;
        return true;
    }
    if (keyword == "mark")
    {
        const tMarkType type = MarkType(rest);
        if (type == 0)
            return Fail(head.number, "mark needs short, mix_start or mix_end");
        // Takes the lead's present position, so it falls where the next lead section will begin.
        // Marks inside sung words go by page times instead.
        m_rSong.marks.push_back({type, Seconds(m_LeadBeat)});
        return true;
    }
    return Fail(head.number, "unknown statement '" + keyword + "'");
}

bool tParser::ParseBeats(const tLine& line, const std::string& text, double& beats)
{
    char* end = nullptr;
    const size_t slash = text.find('/');
    // A fraction gives lengths that decimals can only round, such as 1/3 for a triplet; 3/2 is a
    // beat and a half.
    if (slash != std::string::npos)
    {
        const long a = std::strtol(text.substr(0, slash).c_str(), &end, 10);
        const bool aOk = slash > 0 && *end == 0;
        const long b = std::strtol(text.substr(slash + 1).c_str(), &end, 10);
        if (!aOk || *end != 0 || a <= 0 || b <= 0)
            return Fail(line.number, "'" + text + "' is not a length in beats");
        beats = static_cast<double>(a) / static_cast<double>(b);
        return true;
    }
    beats = std::strtod(text.c_str(), &end);
    // Written as !(beats > 0.0) so that "nan", which strtod accepts, is refused too; "inf" fails
    // the upper limit.
    if (text.empty() || *end != 0 || !(beats > 0.0) || beats > 64.0)
        return Fail(line.number, "'" + text + "' is not a length in beats");
    return true;
}

bool tParser::ParsePitch(const std::string& text, int& midi) const
{
    // Semitones above C, in the order of the letters from A.
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G')
        return false;
    // Not wrapped to the octave, so an accidental may cross it: Cb4 becomes 59, the same as B3,
    // and B#4 becomes 72, the same as C5.
    int pc = kSteps[text[0] - 'A'];
    size_t at = 1;
    if (text[at] == '#' || text[at] == 'b')
        pc += text[at++] == '#' ? 1 : -1;
    char* end = nullptr;
    const std::string octave = text.substr(at);
    const long o = std::strtol(octave.c_str(), &end, 10);
    if (octave.empty() || *end != 0 || o < 1 || o > 7)
        return false;
    // C4 gives 12 * 5 + 0 = 60 and A4 gives 69. The lowest octave still yields 23 or more, so 0
    // and -1 stay free for rap notes and rests.
    midi = static_cast<int>(12 * (o + 1)) + pc;
    return true;
}

bool tParser::ParseChord(const tLine& line, const std::string& text, tChord& chord)
{
    // Cleared first, so that "-" leaves a chord with root -1, which silences the accompaniment
    // from there on.
    chord = tChord();
    if (text == "-")
        return true;
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return Fail(line.number, "'[" + text + "]' is not a chord");
    int root = kSteps[text[0] - 'A'];
    size_t at = 1;
    if (at < text.size() && (text[at] == '#' || text[at] == 'b'))
        root += text[at++] == '#' ? 1 : -1;
    const std::string kind = text.substr(at);
    // A chord has no octave, so unlike a sung pitch its root is wrapped: Cb becomes 11 and B#
    // becomes 0.
    chord.root = (root + 12) % 12;
    if (kind.empty())
        chord.intervals = {0, 4, 7};
    else if (kind == "m")
        chord.intervals = {0, 3, 7};
    else if (kind == "7")
        chord.intervals = {0, 4, 7, 10};
    else if (kind == "m7")
        chord.intervals = {0, 3, 7, 10};
    else if (kind == "maj7")
        chord.intervals = {0, 4, 7, 11};
    else
        return Fail(line.number, "'[" + text + "]' is not a chord (major, m, 7, m7 or maj7)");
    return true;
}

bool tParser::ParseTune(const std::string& name, const std::vector<tLine>& body)
{
    tTune tune;
    // The metre is read now, so a metre statement has to come before the tunes it should apply to.
    const double metre = static_cast<double>(m_rSong.metre);
    double barStart = 0.0;
    bool barHasContent = false;
    // Checks the bar that ends here. A bar without content is passed over, so a bar line at either
    // end or a doubled one does no harm; a bar with only a chord counts as content and fails as 0
    // beats long.
    auto closeBar = [&](const tLine& line) {
        if (!barHasContent)
            return true;
        if (std::fabs(tune.beats - barStart - metre) > kEpsilon)
        {
            char text[160];
            std::snprintf(text, sizeof text, "bar %d of the tune '%s' lasts %g beats, not %d",
                          static_cast<int>(std::lround(barStart / metre)) + 1, name.c_str(), tune.beats - barStart,
                          m_rSong.metre);
            return Fail(line.number, text);
        }
        barStart = tune.beats;
        barHasContent = false;
        return true;
    };
    for (const tLine& line : body)
    {
        std::string spaced;
        // Sets bar lines apart, so that "C4|D4" splits into three words.
        for (char c : line.text)
            spaced += c == '|' ? std::string(" | ") : std::string(1, c);
        for (const std::string& token : Words(spaced))
        {
            if (token == "|")
            {
                if (!closeBar(line))
                    return false;
                continue;
            }
            barHasContent = true;
            if (token.front() == '[')
            {
                // This also refuses a lone "[", so the text has at least two characters when the
                // brackets are cut off below.
                if (token.back() != ']')
                    return Fail(line.number, "'" + token + "' is not a chord in brackets");
                tChord chord;
                if (!ParseChord(line, token.substr(1, token.size() - 2), chord))
                    return false;
                // A chord takes no time of its own; it holds from the beat reached so far.
                tune.chords.push_back({tune.beats, chord});
                continue;
            }
            const size_t colon = token.find(':');
            // Without a colon the whole token is the pitch, and the length stays one beat.
            const std::string pitch = token.substr(0, colon);
            double beats = 1.0;
            if (colon != std::string::npos && !ParseBeats(line, token.substr(colon + 1), beats))
                return false;
            tTuneNote note;
            note.beat = tune.beats;
            note.beats = beats;
            if (pitch == "r")
                note.midi = -1;
            else if (pitch == "x")
                note.midi = 0;
            else if (!ParsePitch(pitch, note.midi))
                return Fail(line.number, "'" + pitch + "' is not a pitch (C4 is middle C; r a rest, x a rap note)");
            tune.notes.push_back(note);
            tune.beats += beats;
        }
    }
    // The last bar needs no bar line after it but must still be full.
    if (!closeBar(body.back()))
        return false;
    // Stored only once every bar has passed, so a failed tune never becomes playable.
    m_Tunes[name] = tune;
    return true;
}

// Chords in close position around middle C, the bass in the octave below the bass clef's middle.
void tParser::Accompany(const tTune& tune, double fromBeat)
{
    const int metre = m_rSong.metre;
    size_t nextChord = 0;
    // Works on whole beats; the length is a sum of fractions and is rounded to take out their
    // small errors.
    for (int beat = 0; beat < static_cast<int>(std::lround(tune.beats)); ++beat)
    {
        // Takes every chord due by this beat, and the last one wins. A chord at beat 2.5 is
        // therefore first heard at beat 3.
        while (nextChord < tune.chords.size() && tune.chords[nextChord].first <= beat + kEpsilon)
            m_LastChord = tune.chords[nextChord++].second;
        if (m_LastChord.root < 0)
            continue;
        const double start = Seconds(fromBeat + beat);
        const int inBar = beat % metre;
        // The bass takes the first beat of a bar, and the middle one too in even metres from 4 on;
        // the chord takes the others. In 4 that is bass, chord, bass, chord; in 3 it is bass,
        // chord, chord.
        if (inBar == 0 || (metre >= 4 && metre % 2 == 0 && inBar == metre / 2))
        {
            const int fifth = inBar == 0 ? 0 : 7;
            // Puts the note within 40 to 51, and adding 12 keeps the remainder from going
            // negative. For C the root gives 40 + 8 = 48, and its fifth G on the middle beat gives
            // 40 + 3 = 43.
            const int bass = 40 + (m_LastChord.root + fifth - 4 + 12) % 12;
            m_rSong.accompaniment.push_back({start, Seconds(fromBeat + beat + 0.9), 3, bass, 80});
        }
        else
        {
            // Each tone is moved by itself into 55 to 66, which inverts the chord where needed: C
            // major comes out as G 55, C 60 and E 64. That keeps neighbouring chords close
            // together.
            for (int interval : m_LastChord.intervals)
                m_rSong.accompaniment.push_back(
                    {start, Seconds(fromBeat + beat + 0.8), 2, 55 + (m_LastChord.root + interval - 7 + 24) % 12, 52});
        }
    }
}

void tParser::PlayMelody(const tTune& tune, double fromBeat, int channel)
{
    // Rests and rap notes have no pitch to play and are left out. Notes stop at 95% of their
    // length so that repeated ones are heard apart, and the lead's are struck harder than the
    // backing's.
    for (const tTuneNote& note : tune.notes)
        if (note.midi > 0)
            m_rSong.accompaniment.push_back({Seconds(fromBeat + note.beat),
                                             Seconds(fromBeat + note.beat + note.beats * 0.95), channel, note.midi,
                                             channel == 0 ? 90 : 72});
}

bool tParser::Sing(const tLine& head, bool lead, const std::string& tuneName, const tTune& tune,
                   const std::vector<tLine>& body)
{
    // References, so that the rest of the method serves both parts and moves the right position at
    // the end.
    tPart& part = lead ? m_rSong.lead : m_rSong.backing;
    double& position = lead ? m_LeadBeat : m_BackingBeat;
    if (body.empty())
        return Fail(head.number, "sing needs the words, one line a page");
    if (lead && !m_PendingVerse.empty())
    {
        // The verse begins with the page about to be added, whose number is the present count of
        // pages.
        m_rSong.verses.push_back({m_PendingVerse, part.pages.size()});
        m_PendingVerse.clear();
    }
    // Only the lead brings chords; a backing section sung over it would otherwise sound them
    // twice.
    if (lead)
        Accompany(tune, position);
    PlayMelody(tune, position, lead ? 0 : 1);

    size_t next = 0; // the tune's next note to sing
    // Moves next past rests and tells whether a note is left. Rap notes count as sung and use up a
    // syllable.
    auto nextSung = [&]() {
        while (next < tune.notes.size() && tune.notes[next].midi < 0)
            ++next;
        return next < tune.notes.size();
    };
    std::vector<tMarkType> pendingMarks;
    for (const tLine& line : body)
    {
        // A mark takes no page of its own; it waits for the next line of words or, after the last
        // one, for the end of the section.
        if (line.text[0] == '@')
        {
            const tMarkType type = MarkType(line.text.substr(1));
            if (type == 0 || !lead)
                return Fail(line.number, "'" + line.text + "' is no mark (@short, @mix_start, @mix_end; lead only)");
            pendingMarks.push_back(type);
            continue;
        }
        for (tMarkType type : pendingMarks)
            m_PageStartMarks.push_back({part.pages.size(), type});
        pendingMarks.clear();
        tPage page;
        // Notes and syllables are counted separately, since a held syllable has several notes.
        // Both ranges leave out their end.
        page.firstNote = part.notes.size();
        page.firstSyllable = part.syllables.size();
        const std::vector<std::string> tokens = Words(line.text);
        for (size_t t = 0; t < tokens.size(); ++t)
        {
            std::string token = tokens[t];
            if (!nextSung())
                return Fail(line.number, "more syllables than the tune '" + tuneName + "' has notes, from '" + token +
                                             "' on");
            const tTuneNote& note = tune.notes[next++];
            tSungNote sung;
            sung.start = Seconds(position + note.beat);
            sung.end = Seconds(position + note.beat + note.beats);
            sung.midi = note.midi;
            if (token == "_")
            {
                // This also guarantees that the back() calls below find a note and a syllable, and
                // that they belong to this page.
                if (part.syllables.size() == page.firstSyllable)
                    return Fail(line.number, "'_' holds the syllable before it, and this page has none yet");
                // A held note adds no syllable: it takes over the golden flag of the note before
                // it and stretches the syllable to its own end.
                sung.golden = part.notes.back().golden;
                part.notes.push_back(sung);
                part.syllables.back().end = sung.end;
                continue;
            }
            if (token.front() == '*')
            {
                sung.golden = true;
                token.erase(0, 1);
            }
            bool inWord = false;
            // A lone "-" has only one character and stays a syllable of its own. The star was
            // removed first, so "*love-" is golden, reads "love" and goes on into the next
            // syllable.
            if (token.size() > 1 && token.back() == '-')
            {
                inWord = true;
                token.pop_back();
            }
            // The scoring kit's annotation reader ends a value at '"'; the subtitles take braces and backslashes
            // for commands.
            if (token.empty() || token.find_first_of("\"{}\\") != std::string::npos)
                return Fail(line.number, "'" + tokens[t] + "' is not a syllable");
            // Words are parted by a blank stored at the end of a syllable: "hel- lo world" becomes
            // "hel", "lo " and "world".
            const bool lastOnLine = t + 1 == tokens.size();
            part.notes.push_back(sung);
            part.syllables.push_back({sung.start, sung.end, token + (inWord || lastOnLine ? "" : " ")});
        }
        page.endNote = part.notes.size();
        page.endSyllable = part.syllables.size();
        if (page.endSyllable == page.firstSyllable)
            return Fail(line.number, "a page without a syllable");
        part.pages.push_back(page);
    }
    // The words must use up every sung note. Rests may remain, and they are left out of the count
    // in the message.
    if (nextSung())
        return Fail(body.back().number, "the words end before the tune: " +
                                            std::to_string(std::count_if(tune.notes.begin() + static_cast<long>(next),
                                                                         tune.notes.end(),
                                                                         [](const tTuneNote& n) { return n.midi >= 0; })) +
                                            " notes are left");
    // Moves by the tune's full length, so rests after the last syllable still take up their time.
    position += tune.beats;
    // Marks after the last line of words have no following page to start, so they go to the end of
    // the section's last page.
    for (tMarkType type : pendingMarks)
        m_PageEndMarks.push_back({part.pages.size() - 1, type});
    return true;
}

// Each page shows from up to 2 s before its first note (never before the previous page ends) to up to 1 s after
// its last, and at the latest when the next page's first note is halfway near.
void tParser::PlacePages(tPart& part, double songEnd)
{
    double previousEnd = 0.0;
    for (size_t i = 0; i < part.pages.size(); ++i)
    {
        tPage& page = part.pages[i];
        const double first = part.notes[page.firstNote].start;
        const double last = part.notes[page.endNote - 1].end;
        // Holding to the previous page's end keeps two pages of one part from overlapping, even
        // when the 2 s of lead time reach into it.
        page.start = std::max(previousEnd, first - 2.0);
        page.end = std::min(last + 1.0, songEnd);
        if (i + 1 < part.pages.size())
        {
            const double nextFirst = part.notes[part.pages[i + 1].firstNote].start;
            // With a last note ending at 10 s and the next page's first at 11 s, this page ends at
            // 10.5 s and the next one starts there. With a gap of 6 s the limit of 1 s after the
            // last note wins.
            page.end = std::min(page.end, last + (nextFirst - last) / 2.0);
        }
        previousEnd = page.end;
    }
}

bool tParser::Finish(int lastLine)
{
    // Only 0 to 49 can be set as an ID, so a negative one means that none was given.
    if (m_rSong.title.empty() || m_rSong.artist.empty() || m_rSong.nameID.empty() || m_rSong.id < 0)
        return Fail(lastLine, "a song needs its title, artist, nameid and id");
    if (!m_PendingVerse.empty())
        return Fail(m_PendingVerseLine, "the verse '" + m_PendingVerse + "' has nothing sung by the lead");
    if (m_rSong.lead.notes.empty() && !m_rSong.backing.notes.empty())
        return Fail(lastLine, "a song with a backing part needs a lead part");
    const double outro = m_OutroBeats >= 0.0 ? m_OutroBeats : static_cast<double>(m_rSong.metre);
    // The song lasts until the later of the two parts has finished, and then for the outro.
    const double lastBeat = std::max(m_LeadBeat, m_BackingBeat);
    m_rSong.end = m_rSong.HasFiles() ? Seconds(lastBeat + outro) : 0.0;
    if (m_rSong.HasFiles() && m_rSong.verses.empty())
        return Fail(lastLine, "a sung song needs at least one verse");
    // The song's end must be set before this, because it limits the last page, and the marks below
    // must come after it, because they read the page times.
    PlacePages(m_rSong.lead, m_rSong.end);
    PlacePages(m_rSong.backing, m_rSong.end);
    for (const auto& [page, type] : m_PageStartMarks)
        m_rSong.marks.push_back({type, m_rSong.lead.pages[page].start});
    for (const auto& [page, type] : m_PageEndMarks)
        m_rSong.marks.push_back({type, m_rSong.lead.pages[page].end});
    // Marks were added by kind, not by time. The sort is stable, so at equal times those from mark
    // statements stay ahead of page starts, and page starts ahead of page ends.
    std::stable_sort(m_rSong.marks.begin(), m_rSong.marks.end(),
                     [](const tMark& a, const tMark& b) { return a.time < b.time; });
    return true;
}
} // namespace

std::string tSongSpec::Length() const
{
    // Rounded to whole seconds before the split, so 59.7 s reads 01:00 and never 00:60.
    const long seconds = std::lround(end);
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

bool Parse(const std::string& text, tSongSpec& song, std::string& error)
{
    // Nothing of an earlier song survives, and the cleared error is what Statement's number
    // keywords rely on. After a failure the song may be partly filled.
    song = tSongSpec();
    error.clear();
    return tParser(song, error).Run(text);
}
} // namespace songtool
