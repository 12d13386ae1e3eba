// Helpers for the scoring tests: songs from fixture or hand-built ".trla" texts, a scripted scoring host, and the
// contents of a scoring layer as plain values that compare and print well.
#pragma once

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/scoring/ScoringHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ScoringTest
{

using namespace Tivrel::VoiceMelodyScoring;
using KitTest::Sec;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

// Opens in binary mode so that the reader gets the file's bytes with no newline translation. A
// missing file fails the test but does not stop it, and the result is then an empty string.
inline std::string Fixture(const char* name)
{
    const std::string path = std::string(ZQ_TEST_FIXTURES) + "/voicekit/scoring/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One interval of a hand-written layer: times in seconds as the file writes them, and the value's text.
struct Span
{
    // The times stay text so that the song reader does the conversion, and a test can write a
    // boundary such as 2.031 exactly as a file would. The pointers are not owned; string literals
    // suit them.
    const char* t1;
    const char* t2;
    const char* value;
};

// Writes the intervals in the order given, without sorting or checking, so a test can hand the
// reader overlapping or empty ones. Nothing is escaped: a quote, ampersand or angle bracket in a
// value would break the markup. No spans gives a layer element with no intervals.
inline std::string Layer(const char* name, const char* type, const std::vector<Span>& spans)
{
    std::string text = std::string("\t<IntervalLayer datatype=\"") + type + "\" name=\"" + name + "\">\n";
    for (const Span& s : spans)
        text += std::string("\t\t<Interval t1=\"") + s.t1 + "\" t2=\"" + s.t2 + "\" value=\"" + s.value + "\" />\n";
    return text + "\t</IntervalLayer>\n";
}

inline std::string Trla(const std::vector<std::string>& layers)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n";
    for (const std::string& layer : layers)
        text += layer;
    return text + "</AnnotationFile>\n";
}

// Callers often pass a temporary text, so the song must be finished with these bytes when its
// constructor returns. The pointer returned is never null, even for unreadable text; a failed
// reading shows only in later calls on the song.
inline std::unique_ptr<KaraokeSong> MakeSong(const std::string& text, float offset = 0.0f)
{
    return std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint32_t>(text.size()), offset);
}

// One element of a scoring layer.
struct Element
{
    TivDate start;
    TivDate end;
    vmsMelodyNoteType type;
    int pitch;
    int golden;

    // Times are compared exactly, with no tolerance, so expected times have to convert to the very
    // same date as those read from the song's text.
    bool operator==(const Element& o) const
    {
        return start == o.start && end == o.end && type == o.type && pitch == o.pitch && golden == o.golden;
    }
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// Element.
inline void PrintTo(const Element& e, std::ostream* os)
{
    // Indexed by the note type, so the order must follow the enum's values up to E_RAP. The check
    // against E_RAP below keeps a larger value from reading past the table.
    static const char* const kTypes[] = {"NOT_EVALUATED", "SILENCE", "NOTE", "RAP"};
    char text[128];
    // Nanoseconds are padded to nine digits, so 2.02 s prints as 2.020000000 and not as
    // 2.20000000.
    std::snprintf(text, sizeof text, "[%u.%09u, %u.%09u) %s pitch %d golden %d", e.start.GetSeconds(),
                  e.start.GetNanoSeconds(), e.end.GetSeconds(), e.end.GetNanoSeconds(),
                  e.type <= E_RAP ? kTypes[e.type] : "?", e.pitch, e.golden);
    *os << text;
}

inline Element E(double start, double end, vmsMelodyNoteType type, int pitch, int golden = 1)
{
    return {Sec(start), Sec(end), type, pitch, golden};
}

// The scoring layer's elements in time order, read through the iterator, with their notes' own dates.
inline std::vector<Element> Elements(const KaraokeSong& song, const char* layer)
{
    std::vector<Element> elements;
    // A null iterator at the song's start, as for a layer with no elements, gives an empty list.
    for (AnnotationIterator it = song.GetAnnotationAtTime(TivString(layer), song.GetSongStart()); !it.IsNull();
         it.Next()) {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        EXPECT_NE(note, nullptr);
        // EXPECT_NE records the failure but carries on, so the loop has to end here before the
        // null note is used.
        if (note == nullptr)
            break;
        // A note holds its own dates beside those of its interval; the two must agree in every
        // element.
        EXPECT_EQ(note->GetStartTime(), it.GetStartTime());
        EXPECT_EQ(note->GetEndTime(), it.GetEndTime());
        elements.push_back(
            {it.GetStartTime(), it.GetEndTime(), note->GetNoteType(), note->GetMidiPitch(), note->GetGoldenWeight()});
    }
    return elements;
}

// A scoring host whose answers the test sets: one song, a clock, and per player its names, scores, page number
// and lyrics-detector state.
class FakeHost : public ScoringHost
{
  public:
    // Tests also fill this struct by position in a braced list, so a changed field order would
    // silently put values in the wrong fields.
    struct Player
    {
        std::string midiTrack = "notes";
        std::string melodyLayer = "P1_notes";
        std::string pagesTrack = "pages";
        uint32_t pitchScore = 0;
        uint32_t rapScore = 0;
        uint32_t score = 0;
        uint16_t pageNumber = 1;
        uint32_t detectorState = 0;
    };

    // Not owned: the test keeps the song alive for as long as the host is used.
    KaraokeSong* song = nullptr;
    TivDate now;
    Player players[4];

    KaraokeSong* GetKaraokeSong() const override { return song; }
    TivDate GetCurrentKaraokeTime() const override { return now; }
    TivString GetMelodyNoteLayerName(uint8_t p) const override { return TivString(At(p).melodyLayer.c_str()); }
    TivString GetPlayerMidiTrackName(uint8_t p) const override { return TivString(At(p).midiTrack.c_str()); }
    TivString GetPlayerPagesTrackName(uint8_t p) const override { return TivString(At(p).pagesTrack.c_str()); }
    uint32_t GetGlobalPitchScore(uint8_t p) override { return At(p).pitchScore; }
    uint32_t GetGlobalRapScore(uint8_t p) override { return At(p).rapScore; }
    uint32_t GetGlobalScore(uint8_t p) override { return At(p).score; }
    uint16_t GetCurrentPageNumber(uint8_t p) override { return At(p).pageNumber; }
    uint32_t GetPlayerLyricsDetectorState(uint8_t p) override { return At(p).detectorState; }

  private:
    const Player& At(uint8_t p) const
    {
        // Player 1 is players[0]. A number outside 1 to 4 fails the test and falls back to the
        // first slot, so the array is never read out of bounds.
        EXPECT_TRUE(p >= 1 && p <= 4) << "player numbers are 1-based";
        return players[(p >= 1 && p <= 4) ? p - 1 : 0];
    }
};

} // namespace ScoringTest
