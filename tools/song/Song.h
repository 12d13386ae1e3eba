// song: builds every file of a demo song from a readable description, and the song catalogue from the songs.
//
// A description is a text file of statements, one a line; '#' at the start of a line or after a blank starts a
// comment. Lines that begin with a blank continue the statement before them (a tune's bars, the words of a sung
// section).
//
//   title TEXT, artist TEXT          shown in the catalogue, on the cover and in the movie
//   nameid NAME                      the ID name every file of the song is named by (letters and digits)
//   id N, group N                    the song ID (0 to 49) and the group-mode round (0: none)
//   video_offset MS, tivrel_offset MS  the catalogue's offsets: song time 0 lies at movie time
//                                    video_offset - tivrel_offset
//   tempo BPM, metre BEATS           beats a minute and beats a bar
//   melody_program N, backing_program N, chord_program N, bass_program N
//                                    General MIDI programs (1 to 128) of the accompaniment's voices
//   colour RRGGBB                    the accent colour of the cover and the movie
//   outro BEATS                      accompaniment after the last note (a bar by default)
//   tune NAME                        a tune: its bars follow, separated by '|', each exactly a bar long:
//                                      [CHORD] sets the chord from that point (C, F#m, Bb7, Gmaj7; [-] none)
//                                      PITCH:BEATS a note (C4 is middle C; C#4, Db4), BEATS a number or a
//                                      fraction (1, .5, 1.5, 1/3; 1 when left out)
//                                      r:BEATS a rest, x:BEATS a rap note (spoken, no pitch)
//   play TUNE                        the lead's instruments play the tune, nobody sings (intro, interlude)
//   verse NAME                       the next page the lead sings begins a verse of the song's verse table
//   sing lead|backing TUNE           the part sings the tune; each following line is one lyric page, its
//                                    syllables given to the tune's notes in order: "syl-" goes on in the same
//                                    word, "_" holds the syllable before over one more note, "*syl" makes the
//                                    syllable's notes golden; a line "@short", "@mix_start" or "@mix_end" marks
//                                    the start of the next page (after the last, the end of the last)
//   rest lead|backing BARS           the part is silent for that many bars
//   mark short|mix_start|mix_end     the lead's position ends the short version, starts or ends a dance mix
//
// A description without any sung section (the random-song entry "Shuffle") makes only the catalogue row and the
// cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songtool
{
constexpr int kGoldenWeight = 2;

struct tSungNote
{
    double start = 0.0; // seconds of song time
    double end = 0.0;
    int midi = 0; // 0: a rap note
    bool golden = false;
};

struct tSyllable
{
    double start = 0.0;
    double end = 0.0;
    std::string text; // with a trailing blank where a word ends
};

struct tPage
{
    double start = 0.0;
    double end = 0.0;
    size_t firstNote = 0, endNote = 0;         // the part's notes [firstNote, endNote)
    size_t firstSyllable = 0, endSyllable = 0; // its syllables
};

struct tPart
{
    std::vector<tSungNote> notes;
    std::vector<tSyllable> syllables;
    std::vector<tPage> pages;
};

struct tVerse
{
    std::string name;
    size_t page = 0; // the lead's page that begins it
};

enum tMarkType
{
    MARK_SHORT_END = 1,
    MARK_MIX_START = 2,
    MARK_MIX_END = 3,
};

struct tMark
{
    tMarkType type;
    double time;
};

// One note of the accompaniment's MIDI file.
struct tMidiNote
{
    double start = 0.0;
    double end = 0.0;
    int channel = 0;
    int midi = 0;
    int velocity = 0;
};

struct tSongSpec
{
    std::string title, artist, nameID;
    int id = -1;
    int group = 0;
    int videoOffset = 0, tivrelOffset = 0;
    double tempo = 100.0;
    int metre = 4;
    int programs[4] = {74, 72, 1, 33}; // melody, backing, chords, bass
    uint32_t colour = 0x3060C0;

    tPart lead;
    tPart backing;
    std::vector<tVerse> verses;
    std::vector<tMark> marks;
    std::vector<tMidiNote> accompaniment; // every channel, in no particular order
    double end = 0.0;                     // seconds: the end of the song's audio

    bool HasFiles() const { return !lead.notes.empty(); }
    bool HasBacking() const { return !backing.notes.empty(); }
    // Seconds of movie time at song time 0.
    double MovieShift() const { return (videoOffset - tivrelOffset) / 1000.0; }
    // The catalogue's length, "mm:ss".
    std::string Length() const;
};

// Reads a description; false with a message naming the line when it is not understood.
bool Parse(const std::string& text, tSongSpec& song, std::string& error);

// ---- The files (SongFiles.cpp) ---------------------------------------------------------------------------------

// The scoring kit's annotation file for the lead and backing parts ("_lead_backing.trla"): "notes", "notes_golden",
// "notes_rap", "lyrics" and "pages" of the lead, the backing's with the number 2 ("notes2", ...).
std::string LeadBackingAnnotation(const tSongSpec& song);
// The group modes' file for a group of members ("_<members>P.trla"): the lead's pages taken in turn by the members,
// member 1's layers unnumbered, member m's numbered m; a member left without a page has none.
std::string GroupAnnotation(const tSongSpec& song, int members);
// The song header file (".sgv", version 10) with the verses and the book of marks.
std::string SongHeader(const tSongSpec& song);
// The catalogue row (no line end).
std::string CatalogueRow(const tSongSpec& song);
// The catalogue's heading line (no line end).
std::string CatalogueHeading();
// A format-0 MIDI file of the notes at the song's tempo, each channel with its program.
std::string MidiFile(const std::vector<tMidiNote>& notes, double tempo, const int (&programs)[16]);
// The subtitles of the song's movie (its title card), in movie time.
std::string MovieSubtitles(const tSongSpec& song, int width, int height);
// The subtitles that draw the cover's words.
std::string CoverSubtitles(const tSongSpec& song, int size);

// ---- Rendering (SongMedia.cpp) ---------------------------------------------------------------------------------

struct tTools
{
    std::string fluidsynth = "fluidsynth";
    std::string ffmpeg = "ffmpeg";
    std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    std::string fontsDir = "/usr/share/fonts/truetype/dejavu";
};

constexpr int kCoverSize = 128;
// The movie: 320 x 240 at 15 frames a second (the game shows it scaled), its sound at the mixer's 32000 Hz.
constexpr int kMovieWidth = 320, kMovieHeight = 240, kMovieRate = 15;
constexpr uint32_t kMovieSoundRate = 32000;
// The singer takes are microphone recordings: 48000 Hz.
constexpr uint32_t kTakeRate = 48000;

// Writes the song's files into outDir, working in workDir: "<id>.sgv", the annotation files, "<id>.usm", and in
// workDir "<id>.row" and "<id>_cover.ast" for the catalogue. False with the reason in error.
bool BuildSong(const tSongSpec& song, const tTools& tools, const std::string& outDir, const std::string& workDir,
               std::string& error);
// Writes the singer takes "<id>_onpitch.wav", "_octavelow.wav", "_sharp.wav", "_noise.wav" and "_silence.wav"
// (48 kHz mono) into takeDir: the lead's notes sung by General MIDI "Voice Oohs", an octave low, a semitone sharp,
// white noise and silence, each as long as the song.
bool BuildTakes(const tSongSpec& song, const tTools& tools, const std::string& takeDir, const std::string& workDir,
                std::string& error);
// Writes outDir's "List.csv" from the rows of the songs in workDir, in the order given, and "Covers.ast" from their
// covers.
bool BuildCatalogue(const std::vector<std::string>& nameIDs, const std::string& outDir, const std::string& workDir,
                    std::string& error);

// The take kinds in their file names' order.
extern const char* const kTakeNames[5];
} // namespace songtool
