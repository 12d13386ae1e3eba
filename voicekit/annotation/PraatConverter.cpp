#include "voicekit/annotation/PraatConverter.h"

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/TextFileReader.h"

namespace Tivrel::AnnotationLibrary
{

using Driver::TextFileReader;
using Foundation::TivString;

namespace
{

TivString Field(const TivString& line, const char* name)
{
    return PraatConverter::GetField(line, TivString(name));
}

TivDate DateField(const TivString& line, const char* name)
{
    const TivString text = Field(line, name);
    return TivDate::FromSeconds(Foundation::ParseDecimalFloat(text.GetString(), text.GetString() + text.GetLength()));
}

// The group count is unsigned: a negative count is a huge one.
uint32_t CountField(const TivString& line, const char* name)
{
    return static_cast<uint32_t>(Field(line, name).ToInteger());
}

// Praat writes a point's time in a field named "number"; older texts name it "time".
TivDate PointDate(const TivString& line)
{
    return DateField(line, line.Find("time = ") >= 0 ? "time" : "number");
}

// A count larger than the groups present would have the tier read empty lines past the end of the text for
// as long as the count says; the groups stop with the text instead.
bool ReadPointTier(void* reader, const TivString& name, const TivString& sizeLine, AnnotationFile* file)
{
    auto* layer = ZR_NEW(InstantLayer<TivString>, name, TivString(), TivString());
    if (layer == nullptr)
        return false;
    const uint32_t count = CountField(sizeLine, "points: size");
    for (uint32_t i = 0; i < count && !TextFileReader::EndOfFile(reader); ++i) {
        TextFileReader::ReadLine(reader); // the group header
        const TivDate date = PointDate(TextFileReader::ReadLine(reader));
        layer->AddInstant(date, Field(TextFileReader::ReadLine(reader), "mark"));
    }
    file->AddLayer(layer);
    return true;
}

bool ReadIntervalTier(void* reader, const TivString& name, const TivString& sizeLine, AnnotationFile* file)
{
    auto* layer = ZR_NEW(IntervalLayer<TivString>, name, TivString(), TivString());
    if (layer == nullptr)
        return false;
    const uint32_t count = CountField(sizeLine, "intervals: size");
    for (uint32_t i = 0; i < count && !TextFileReader::EndOfFile(reader); ++i) {
        TextFileReader::ReadLine(reader); // the group header
        const TivDate start = DateField(TextFileReader::ReadLine(reader), "xmin");
        const TivDate end = DateField(TextFileReader::ReadLine(reader), "xmax");
        layer->AddIfPlace(start, end - start, Field(TextFileReader::ReadLine(reader), "text"));
    }
    file->AddLayer(layer);
    return true;
}

} // namespace

TivString PraatConverter::GetField(const TivString& line, const TivString& field)
{
    const int32_t at = line.Find(field + " = ");
    if (at < 0)
        return TivString();
    const uint32_t from = static_cast<uint32_t>(at) + field.GetLength() + 3;
    if (from >= line.GetLength())
        return TivString();
    TivString rest = line.SubString(from, line.GetLength() - 1);
    const int32_t open = rest.Find("\"");
    if (open < 0)
        return rest; // a number, read by the caller up to its first unreadable character
    // Praat writes a double quote inside a text as two; a single one closes the text. An unclosed text runs to
    // the end of the line.
    const char* text = rest.GetString();
    const uint32_t length = rest.GetLength();
    TivString value;
    auto copy = [&](uint32_t first, uint32_t end) {
        if (end > first)
            value.Append(rest.SubString(first, end - 1));
    };
    uint32_t run = static_cast<uint32_t>(open) + 1; // start of the characters not yet copied
    for (uint32_t i = run; i < length; ++i) {
        if (text[i] != '"')
            continue;
        copy(run, i);
        if (i + 1 >= length || text[i + 1] != '"')
            return value;
        value.Append("\"");
        ++i;
        run = i + 1;
    }
    copy(run, length);
    return value;
}

uint32_t PraatConverter::Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file)
{
    void* reader = TextFileReader::Open(buffer, length);
    if (reader == nullptr)
        return 0;
    return Read(reader, file);
}

// Tiers are read into a file of their own and handed over once the whole text has been read.
uint32_t PraatConverter::Read(void* reader, AnnotationFile* file)
{
    AnnotationFile read{TivString()};
    bool ok = true;
    while (ok && !TextFileReader::EndOfFile(reader)) {
        const TivString header = TextFileReader::ReadLine(reader);
        if (header.Find("item [") < 0 || header.Find("item []:") >= 0)
            continue;
        const TivString tierClass = Field(TextFileReader::ReadLine(reader), "class");
        const TivString name = Field(TextFileReader::ReadLine(reader), "name");
        TextFileReader::ReadLine(reader); // the tier's xmin
        TextFileReader::ReadLine(reader); // and xmax, not used
        const TivString sizeLine = TextFileReader::ReadLine(reader);
        if (tierClass == "TextTier")
            ok = ReadPointTier(reader, name, sizeLine, &read);
        else if (tierClass == "IntervalTier")
            ok = ReadIntervalTier(reader, name, sizeLine, &read);
        // Any other class is skipped; its lines pass through the search for the next tier.
    }
    TextFileReader::Close(reader);
    if (!ok)
        return 0;
    file->TakeLayers(read);
    return 1;
}

} // namespace Tivrel::AnnotationLibrary
