/*
 * Turns annotation text into layers, one line at a time. The outer loop looks for a version line
 * or a layer's opening line; a layer's kind and data type then pick a typed reader, which consumes
 * lines from the same reader up to the closing tag. All typed readers share one template and
 * differ only in their tags and in how an element line becomes an entry. Finished layers gather in
 * a temporary file, which the caller's file receives at the end. A false result from any step
 * stops the loop and makes the whole read return 0.
 */
#include "voicekit/annotation/TivrelConverter.h"

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/DataType.h"
#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/annotation/SettingLayer.h"
#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/TextFileReader.h"

namespace Tivrel::AnnotationLibrary
{

using Driver::TextFileReader;
using Foundation::TivString;

namespace
{

// The kind is known from the opening tag before the data type is; it is passed along so that one
// dispatch can settle both.
enum class LayerKind
{
    Instant,
    Interval,
    Setting,
};

// Gives the value as a string of its own, so calls can be nested in other calls. When GetField
// writes nothing, the result is a default-built string.
TivString Field(const TivString& line, const char* name)
{
    TivString value;
    line.GetField(TivString(name), value);
    return value;
}

// Seconds as decimal text; a missing or unreadable time is 0 s.
TivDate DateField(const TivString& line, const char* name)
{
    // The text stays in a local because the parser is given two pointers into its characters,
    // which have to remain valid during the call.
    const TivString text = Field(line, name);
    return TivDate::FromSeconds(Foundation::ParseDecimalFloat(text.GetString(), text.GetString() + text.GetLength()));
}

// Reads the lines of one layer after its opening line, handing each element line to add, and gives the layer
// to the file. The opening line itself is never taken for an element, though it holds the element text.
template <class Layer, class Add>
bool ReadLayer(void* reader, const TivString& opening, AnnotationFile* file, const char* closing, const char* element,
               Add add)
{
    // Name, units and description come from attributes of the opening line, so the layer is
    // complete before its first element is read.
    Layer* layer = ZR_NEW(Layer, Field(opening, "name"), Field(opening, "units"), Field(opening, "description"));
    if (layer == nullptr)
        return false;
    // Starting from the opening line lets a layer that opens and closes on one line end at once,
    // without taking lines that belong to what follows.
    TivString line(opening);
    while (line.Find(closing) < 0 && !TextFileReader::EndOfFile(reader)) {
        line = TextFileReader::ReadLine(reader);
        // The closing line also passes this test but adds nothing: in "</InstantLayer>" a slash
        // follows the bracket, so "<Instant" is not found in it.
        if (line.Find(element) >= 0)
            add(*layer, line);
    }
    // Reached after the closing tag and at the end of the text alike, so a layer cut short is kept
    // with the elements read so far, and one without elements is added empty.
    file->AddLayer(layer);
    return true;
}

// The layer's "datatype", upper-cased, picks the element type; an unknown or missing type leaves the line
// (and so the whole layer, line by line) ignored.
bool ReadTypedLayer(LayerKind kind, void* reader, const TivString& line, AnnotationFile* file)
{
    TivString type = Field(line, "datatype");
    type.ToUpper();
// Expands to one test per data type. Each case returns, so the first matching name decides and the
// reader has then moved past the layer.
#define ZAL_READ_IF_TYPE(T)                                                                                            \
    if (type == DataType<T>::GetDataName()) {                                                                          \
        switch (kind) {                                                                                                \
        case LayerKind::Instant:                                                                                       \
            return TivrelConverter::ReadInstantLayer<T>(reader, line, file);                                           \
        case LayerKind::Interval:                                                                                      \
            return TivrelConverter::ReadIntervalLayer<T>(reader, line, file);                                          \
        case LayerKind::Setting:                                                                                       \
            return TivrelConverter::ReadSettingLayer<T>(reader, line, file);                                           \
        }                                                                                                              \
    }
    // With no match nothing has been read from the layer and the result is still true. The
    // caller's loop then meets its element lines, such as "<Instant t=", which lack the "Layer"
    // part of the tags it looks for.
    ZAL_FOR_EACH_DATA_TYPE(ZAL_READ_IF_TYPE)
#undef ZAL_READ_IF_TYPE
    return true;
}

} // namespace

// Each element line gives one instant: its time from "t", its value converted from text by the
// layer's data type.
template <class T> bool TivrelConverter::ReadInstantLayer(void* reader, const TivString& line, AnnotationFile* file)
{
    return ReadLayer<InstantLayer<T>>(reader, line, file, "</InstantLayer>", "<Instant",
                                      [](InstantLayer<T>& layer, const TivString& element) {
                                          const TivDate t = DateField(element, "t");
                                          layer.AddInstant(t, DataType<T>::GetValueFromString(Field(element, "value")));
                                      });
}

template <class T> bool TivrelConverter::ReadIntervalLayer(void* reader, const TivString& line, AnnotationFile* file)
{
    return ReadLayer<IntervalLayer<T>>(reader, line, file, "</IntervalLayer>", "<Interval",
                                       [](IntervalLayer<T>& layer, const TivString& element) {
                                           // The text stores both ends, while the layer takes a
                                           // start and a duration: t1 = 1.5 and t2 = 2.0 are
                                           // passed on as 1.5 and 0.5.
                                           const TivDate t1 = DateField(element, "t1");
                                           const TivDate t2 = DateField(element, "t2");
                                           layer.AddIfPlace(t1, t2 - t1,
                                                            DataType<T>::GetValueFromString(Field(element, "value")));
                                       });
}

template <class T> bool TivrelConverter::ReadSettingLayer(void* reader, const TivString& line, AnnotationFile* file)
{
    // Keys are unique within a setting layer: when two lines carry the same key, AddSetting keeps
    // the value of the earlier one.
    return ReadLayer<SettingLayer<T>>(reader, line, file, "</SettingLayer>", "<Setting",
                                      [](SettingLayer<T>& layer, const TivString& element) {
                                          const TivString key = Field(element, "key");
                                          layer.AddSetting(key, DataType<T>::GetValueFromString(Field(element, "value")));
                                      });
}

// The reader templates are defined in this source file, so the instances other files may link
// against have to be created here for every data type.
#define ZAL_INSTANTIATE_READERS(T)                                                                                     \
    template bool TivrelConverter::ReadInstantLayer<T>(void*, const TivString&, AnnotationFile*);                      \
    template bool TivrelConverter::ReadIntervalLayer<T>(void*, const TivString&, AnnotationFile*);                     \
    template bool TivrelConverter::ReadSettingLayer<T>(void*, const TivString&, AnnotationFile*);
ZAL_FOR_EACH_DATA_TYPE(ZAL_INSTANTIATE_READERS)
#undef ZAL_INSTANTIATE_READERS

uint32_t TivrelConverter::Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file)
{
    void* reader = TextFileReader::Open(buffer, length);
    if (reader == nullptr)
        return 0;
    // The other overload closes the reader on success and on refusal, so it must not be closed
    // again here.
    return Read(reader, file);
}

// The layers are built in a file of their own and handed over only once the whole text has been read, so a
// refused text leaves nothing behind.
uint32_t TivrelConverter::Read(void* reader, AnnotationFile* file)
{
    AnnotationFile read{TivString()};
    bool ok = true;
    // A recognised layer is consumed whole inside ReadTypedLayer, so this loop resumes with the
    // line after its closing tag.
    while (ok && !TextFileReader::EndOfFile(reader)) {
        const TivString line = TextFileReader::ReadLine(reader);
        // The version is compared as text, so "2" or "2.1" is refused just as "1.0" is, and the
        // loop ends before another line is read.
        if (line.Find("<AnnotationFile") >= 0)
            ok = Field(line, "version") == "2.0";
        else if (line.Find("<InstantLayer") >= 0)
            ok = ReadTypedLayer(LayerKind::Instant, reader, line, &read);
        else if (line.Find("<IntervalLayer") >= 0)
            ok = ReadTypedLayer(LayerKind::Interval, reader, line, &read);
        else if (line.Find("<SettingLayer") >= 0)
            ok = ReadTypedLayer(LayerKind::Setting, reader, line, &read);
    }
    // Closed before the result is looked at, so both outcomes release the reader.
    TextFileReader::Close(reader);
    if (!ok)
        return 0;
    file->TakeLayers(read);
    return 1;
}

} // namespace Tivrel::AnnotationLibrary
