// Helpers for the annotation file and reader tests: fixture texts, reading a text into a file, and the contents
// of string layers as plain values that compare and print well.
#pragma once

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/annotation/SettingLayer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace KitTest
{

using Tivrel::AnnotationLibrary::AnnotationFile;
using Tivrel::AnnotationLibrary::AnnotationLayer;

// Each test reads into a fresh file, destroyed before the hooks check that everything was given back.
class ReaderFixture : public KitFixture
{
  protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        m_oFile.emplace(TivString("annotation"));
    }
    void TearDown() override
    {
        m_oFile.reset();
        KitFixture::TearDown();
    }
    AnnotationFile& File() { return *m_oFile; }

  private:
    std::optional<AnnotationFile> m_oFile;
};

inline std::string Fixture(const char* name)
{
    const std::string path = std::string(ZQ_TEST_FIXTURES) + "/voicekit/annotation/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t ReadText(AnnotationFile& file, AnnotationFile::zrFileType type, const std::string& text)
{
    return file.Read(type, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

inline size_t LayerCount(const AnnotationFile& file)
{
    return static_cast<size_t>(std::distance(file.Begin(), file.End()));
}

inline std::vector<std::string> LayerNames(const AnnotationFile& file)
{
    std::vector<std::string> names;
    for (auto it = file.Begin(); it != file.End(); ++it)
        names.emplace_back((*it)->GetName().GetString());
    return names;
}

inline double Seconds(const TivDate& d)
{
    return d.GetSeconds() + d.GetNanoSeconds() / 1e9;
}

// One element of a string layer: its dates (the end is the start for an instant) and its text.
struct Span
{
    TivDate start;
    TivDate end;
    std::string text;

    bool operator==(const Span& o) const { return start == o.start && end == o.end && text == o.text; }
};

inline void PrintTo(const Span& s, std::ostream* os)
{
    *os << "[" << Seconds(s.start) << ", " << Seconds(s.end) << ") \"" << s.text << "\"";
}

inline Span At(double start, double end, const char* text)
{
    return Span{Sec(start), Sec(end), text};
}

inline Span Point(double at, const char* text)
{
    return Span{Sec(at), Sec(at), text};
}

template <class T> const Tivrel::AnnotationLibrary::IntervalLayer<T>* AsIntervals(const AnnotationLayer* layer)
{
    return dynamic_cast<const Tivrel::AnnotationLibrary::IntervalLayer<T>*>(layer);
}

template <class T> const Tivrel::AnnotationLibrary::InstantLayer<T>* AsInstants(const AnnotationLayer* layer)
{
    return dynamic_cast<const Tivrel::AnnotationLibrary::InstantLayer<T>*>(layer);
}

template <class T> const Tivrel::AnnotationLibrary::SettingLayer<T>* AsSettings(const AnnotationLayer* layer)
{
    return dynamic_cast<const Tivrel::AnnotationLibrary::SettingLayer<T>*>(layer);
}

// The elements of a string layer of either dated kind; empty (and a test failure) for any other layer.
inline std::vector<Span> Spans(const AnnotationLayer* layer)
{
    std::vector<Span> spans;
    if (const auto* intervals = AsIntervals<TivString>(layer)) {
        for (auto it = intervals->Begin(); it != intervals->End(); ++it)
            spans.push_back(Span{(*it)->GetDate(), (*it)->GetDate2(), (*it)->GetValue().GetString()});
    } else if (const auto* instants = AsInstants<TivString>(layer)) {
        for (auto it = instants->Begin(); it != instants->End(); ++it)
            spans.push_back(Span{(*it)->GetDate(), (*it)->GetDate(), (*it)->GetValue().GetString()});
    } else {
        ADD_FAILURE() << "not a dated layer of strings";
    }
    return spans;
}

inline std::vector<Span> Spans(const AnnotationFile& file, const char* name)
{
    const AnnotationLayer* layer = file.GetLayer(TivString(name));
    if (layer == nullptr) {
        ADD_FAILURE() << "no layer " << name;
        return {};
    }
    return Spans(layer);
}

// Adds a recognisable layer the reads under test must leave alone.
inline void AddMarkerLayer(AnnotationFile& file, const char* name = "kept")
{
    auto* layer = ZR_NEW(Tivrel::AnnotationLibrary::InstantLayer<int32_t>, TivString(name), TivString(), TivString());
    layer->AddInstant(Sec(1.0), 7);
    file.AddLayer(layer);
}

// Every prefix of a text (every cut a truncated file could have), read into a fresh file with a marker layer
// in it: nothing may crash or leak, a refused prefix must leave only the marker, and check sees each result.
template <class Check>
void ReadEveryPrefix(AnnotationFile::zrFileType type, const std::string& text, Check check)
{
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const uint64_t before = Outstanding();
        {
            AnnotationFile file(TivString("prefix"));
            AddMarkerLayer(file);
            const uint32_t result = ReadText(file, type, text.substr(0, cut));
            ASSERT_EQ(LayerNames(file).front(), "kept") << "cut at " << cut;
            if (result == 0) {
                ASSERT_EQ(LayerCount(file), 1u) << "a refused prefix left layers behind, cut at " << cut;
            }
            check(cut, result, file);
        }
        ASSERT_EQ(Outstanding(), before) << "cut at " << cut;
    }
}

} // namespace KitTest
