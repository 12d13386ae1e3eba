#include "voicekit/annotation/AssConverter.h"

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/TextFileReader.h"
#include "voicekit/foundation/TivList.h"

namespace Tivrel::AnnotationLibrary
{

using Driver::TextFileReader;
using Foundation::TivList;
using Foundation::TivListIterator;
using Foundation::TivString;

namespace
{

using LyricLayer = IntervalLayer<TivString>;

// The next line without its line feed and a carriage return before it.
TivString ReadBareLine(void* reader)
{
    TivString line = TextFileReader::ReadLine(reader);
    uint32_t length = line.GetLength();
    if (length > 0 && line.GetString()[length - 1] == '\n')
        --length;
    if (length > 0 && line.GetString()[length - 1] == '\r')
        --length;
    if (length == line.GetLength())
        return line;
    return length == 0 ? TivString() : line.SubString(0, length - 1);
}

// The text from the given index to the end; empty past the end.
TivString Tail(const TivString& text, uint32_t from)
{
    return from >= text.GetLength() ? TivString() : text.SubString(from, text.GetLength() - 1);
}

// Syllable lengths and their running sum are kept in milliseconds; a date of them stops at 2^31 s, so that
// adding a line's start (at most 99 minutes) never wraps.
TivDate DateOfMilliseconds(uint64_t milliseconds)
{
    constexpr uint64_t kLimit = uint64_t(1) << 31;
    const uint64_t seconds = milliseconds / 1000;
    if (seconds >= kLimit)
        return TivDate(static_cast<uint32_t>(kLimit), 0);
    return TivDate(static_cast<uint32_t>(seconds), static_cast<uint32_t>(milliseconds % 1000) * 1000000u);
}

struct Section
{
    // Positions of the fields in the format line, and how many there are.
    uint32_t m_iFieldCount = 0;
    uint32_t m_iStart = 0;
    uint32_t m_iEnd = 0;
    uint32_t m_iText = 0;

    LyricLayer* m_pLyrics = nullptr;
    TivList<TivDate> m_oBoundaries;
    TivDate m_oPreviousLastSyllableEnd;
    TivDate m_oFirstSyllable; // of the current line
    TivDate m_oPreviousEnd;
};

// False when the format line does not name all of "Start", "End" and "Text": their values could not be found.
bool ReadFormat(const TivString& line, Section& section)
{
    TivList<TivString> names;
    Tail(line, 8).Split(TivString(", "), names);
    bool start = false, end = false, text = false;
    uint32_t index = 0;
    for (TivListIterator<TivString> it = names.Begin(); !it.IsNull(); it.Next(), ++index) {
        const TivString& name = *it.GetElement();
        if (name == "Start") {
            section.m_iStart = index;
            start = true;
        } else if (name == "End") {
            section.m_iEnd = index;
            end = true;
        } else if (name == "Text") {
            section.m_iText = index;
            text = true;
        }
    }
    section.m_iFieldCount = index;
    return start && end && text;
}

// One syllable tag's length: the decimal number after "\k"; the fill and outline variants "\kf" and "\ko" have
// the same length (the text is upper case by now). A negative length counts as none.
uint64_t SyllableMilliseconds(const TivString& piece, uint32_t close)
{
    const char* digits = piece.GetString();
    const char* const end = digits + close;
    if (digits < end && (*digits == 'F' || *digits == 'O'))
        ++digits;
    const int32_t hundredths = Foundation::ParseDecimalInteger(digits, end);
    return hundredths > 0 ? uint64_t(hundredths) * 10u : 0u;
}

// The text after the n-th comma (n >= 1), or the whole text for n = 0.
TivString TextAfterComma(const TivString& text, uint32_t n)
{
    const char* const s = text.GetString();
    const uint32_t length = text.GetLength();
    uint32_t i = 0;
    for (uint32_t seen = 0; seen < n && i < length; ++i)
        if (s[i] == ',')
            ++seen;
    return Tail(text, i);
}

void ReadDialogue(const TivString& line, Section& section)
{
    section.m_oFirstSyllable = TivDate::ZeroTime;
    const TivString fields = Tail(line, 10);
    TivList<TivString> values;
    fields.Split(TivString(","), values);
    uint32_t count = 0;
    TivString start, end, text;
    for (TivListIterator<TivString> it = values.Begin(); !it.IsNull(); it.Next(), ++count) {
        if (count == section.m_iStart)
            start = *it.GetElement();
        if (count == section.m_iEnd)
            end = *it.GetElement();
        if (count == section.m_iText)
            text = *it.GetElement();
    }
    // Sung text often holds commas ("Oh, baby"). When the text is the last field, as in every script the
    // format's authors describe, it runs to the end of the line; otherwise such a line cannot be told apart
    // from one of another format and is skipped.
    if (count > section.m_iFieldCount && section.m_iText + 1 == section.m_iFieldCount)
        text = TextAfterComma(fields, section.m_iText);
    else if (count != section.m_iFieldCount)
        return;
    const TivDate lineStart = GetDateFromString(start);
    const TivDate lineEnd = GetDateFromString(end);
    text.ToUpper();
    TivList<TivString> pieces;
    text.Split(TivString("{\\K"), pieces);

    uint64_t elapsed = 0; // milliseconds of the line's syllables so far
    for (TivListIterator<TivString> it = pieces.Begin(); !it.IsNull(); it.Next()) {
        const TivString& piece = *it.GetElement();
        const int32_t close = piece.Find("}");
        if (close < 0)
            continue;
        const uint64_t length = SyllableMilliseconds(piece, static_cast<uint32_t>(close));
        const TivString syllable = Tail(piece, static_cast<uint32_t>(close) + 1);
        const TivDate syllableStart = lineStart + DateOfMilliseconds(elapsed);
        if (section.m_oFirstSyllable == TivDate::ZeroTime && syllable.GetLength() > 0) {
            section.m_oFirstSyllable = syllableStart;
            // Lines that touch or overlap share the gap between them; a line after a pause starts its page
            // where the previous line ended.
            if (lineStart <= section.m_oPreviousEnd) {
                const TivDate gap = section.m_oFirstSyllable - section.m_oPreviousLastSyllableEnd;
                section.m_oBoundaries.PushBack(section.m_oPreviousLastSyllableEnd + gap / 2);
            } else {
                section.m_oBoundaries.PushBack(section.m_oPreviousEnd);
            }
        }
        TivDate duration = DateOfMilliseconds(length);
        const TivDate room = lineEnd - syllableStart; // zero when the syllable starts after the line's end
        if (duration > room)
            duration = room;
        section.m_pLyrics->AddIfPlace(syllableStart, duration, syllable);
        elapsed += length;
    }
    section.m_oPreviousLastSyllableEnd = lineStart + DateOfMilliseconds(elapsed);
    section.m_oPreviousEnd = lineEnd;
}

// One events section from the line after "[Events]". False only when a layer could not be claimed.
bool ReadSection(void* reader, AnnotationFile* file)
{
    Section section;
    if (!ReadFormat(ReadBareLine(reader), section))
        return true; // skipped: without the three fields no dialogue line can be read
    section.m_pLyrics = ZR_NEW(LyricLayer, TivString("lyrics"), TivString(), TivString());
    auto* pages = ZR_NEW(LyricLayer, TivString("pages"), TivString(), TivString());
    if (section.m_pLyrics == nullptr || pages == nullptr) {
        Foundation::ZR_DELETE(section.m_pLyrics);
        Foundation::ZR_DELETE(pages);
        return false;
    }
    section.m_oBoundaries.PushBack(TivDate::ZeroTime);

    // Comment lines (events switched off in the script) are passed over; any other line ends the section, unread.
    TivString line = ReadBareLine(reader);
    while (line.StartsWith(TivString("Dialogue: ")) || line.StartsWith(TivString("Comment: "))) {
        if (line.StartsWith(TivString("Dialogue: ")))
            ReadDialogue(line, section);
        if (TextFileReader::EndOfFile(reader))
            break;
        line = ReadBareLine(reader);
    }
    file->AddLayer(section.m_pLyrics);

    TivListIterator<TivDate> it = section.m_oBoundaries.Begin();
    TivDate previous = *it.GetElement();
    for (it.Next(); !it.IsNull(); it.Next()) {
        const TivDate boundary = *it.GetElement();
        pages->AddIfPlace(previous, boundary - previous, TivString());
        previous = boundary;
    }
    file->AddLayer(pages);
    return true;
}

} // namespace

TivDate GetDateFromString(const TivString& text)
{
    const char* const s = text.GetString();
    const int64_t n = text.GetLength();
    const auto part = [&](int64_t first) -> int32_t {
        return first < 0 ? 0 : Foundation::ParseDecimalInteger(s + first, s + first + 2);
    };
    const int32_t hundredths = part(n - 2);
    const int32_t seconds = part(n - 5);
    const int32_t minutes = part(n - 8);
    const float whole = static_cast<float>(60 * minutes + seconds);
    const float milliseconds = static_cast<float>(10 * hundredths);
    const float product = 0.001f * milliseconds;
    const float total = whole + product;
    return TivDate::FromSeconds(total);
}

uint32_t AssConverter::Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file)
{
    void* reader = TextFileReader::Open(buffer, length);
    if (reader == nullptr)
        return 0;
    return Read(reader, file);
}

// Sections are read into a file of their own and handed over once the whole text has been read.
uint32_t AssConverter::Read(void* reader, AnnotationFile* file)
{
    AnnotationFile read{TivString()};
    bool ok = true;
    while (ok && !TextFileReader::EndOfFile(reader)) {
        if (TextFileReader::ReadLine(reader).Find("[Events]") >= 0)
            ok = ReadSection(reader, &read);
    }
    TextFileReader::Close(reader);
    if (!ok)
        return 0;
    file->TakeLayers(read);
    return 1;
}

} // namespace Tivrel::AnnotationLibrary
