// Shared by the blend-graph tests: graph and node records written as the ast tool's description after an animation
// list from the animation writer, loaded through the asset reader.
#pragma once

#include "../ZQAnim/AnimTestSupport.h"
#include "ZQAnimBlender/ZQBlendNodes.h"
#include "ZQAnimBlender/ZQGraph.h"
#include "ZQAnimBlender/ZQStateGraph.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A fixed 32-byte name field.
inline std::string Name32(const std::string& s)
{
    return "str:\"" + s + "\" zero:" + std::to_string(31 - s.size()) + " ";
}
// An input: its name and four-character type.
inline std::string In(const std::string& name, const std::string& type)
{
    return Name32(name) + "id:" + type + " ";
}
inline std::string F(float v)
{
    std::ostringstream o;
    o.precision(9);
    o << "f32:" << v << " ";
    return o.str();
}
inline std::string I(long v)
{
    return "i32:" + std::to_string(v) + " ";
}

// Records of one set, after the list's.
class tGraphFile
{
  public:
    // A node record: the base part (a box and Plugs plugs), then the class's payload.
    tGraphFile& Node(const std::string& type, const std::string& name, long derived, const std::string& payload,
                     long base = 1, int plugs = 0)
    {
        m_Text += "asset " + type + " \"" + name + "\" version=" + std::to_string(base | (derived << 8)) + "\n";
        std::string data = F(10) + F(20) + F(100) + F(40) + I(plugs);
        for (int i = 0; i < plugs; ++i)
            data += F(static_cast<float>(i)) + F(-5);
        m_Text += "data " + data + payload + "\n";
        ++m_Count;
        return *this;
    }
    tGraphFile& Leaf(const std::string& name, long animIndex) { return Node("NDAN", name, 1, I(animIndex)); }
    tGraphFile& Output(const std::string& name, const std::string& input, const std::string& type)
    {
        return Node("NDOU", name, 1, In(input, type));
    }
    // A blend of version 7 with explicit ranges.
    tGraphFile& Blend(const std::string& name, const std::vector<std::pair<std::string, std::pair<float, float>>>& ins,
                      long var, bool ease = true, long mode = 0, const std::string& type = "NDBL")
    {
        std::string p = I(static_cast<long>(ins.size()));
        for (const auto& [n, r] : ins)
            p += In(n, n.rfind("leaf", 0) == 0 ? "NDAN" : "NDBL") + F(r.first) + F(r.second);
        p += I(var) + I(ease ? 1 : 0) + I(mode) + I(0);
        return Node(type, name, 7, p);
    }
    tGraphFile& Graph(const std::string& name, const std::vector<std::pair<std::string, std::string>>& nodes,
                      const std::string& track = "", long expected = 0, long version = 3,
                      const std::string& list = "Moves", const std::string& type = "AGPH")
    {
        std::string p = Name32(list) + I(static_cast<long>(nodes.size()));
        for (const auto& [n, t] : nodes)
            p += In(n, t);
        if (type == "AGPH" && version >= 3)
            p += Name32(track) + I(expected);
        m_Text += "asset " + type + " \"" + name + "\" version=" + std::to_string(version) + "\ndata " + p + "\n";
        ++m_Count;
        return *this;
    }
    struct tTransitionDesc
    {
        std::string Name;
        float Time;
        std::string Destination;
    };
    tGraphFile& State(const std::string& name, const std::string& graph, const std::vector<tTransitionDesc>& ts,
                      bool loop = true, const std::string& def = "", long derived = 3)
    {
        std::string p = Name32(graph);
        if (derived >= 2)
        {
            p += I(static_cast<long>(ts.size()));
            for (const tTransitionDesc& t : ts)
                p += I(0) + Name32(t.Name) + F(t.Time) + I(1) + I(2) + Name32(t.Destination);
        }
        if (derived >= 3)
            p += I(loop ? 1 : 0) + Name32(def);
        return Node("NDST", name, derived, p);
    }
    struct tValueDesc
    {
        std::string Name;
        float Min, Max, Value;
    };
    tGraphFile& StateGraph(const std::string& name, const std::vector<std::string>& states,
                           const std::vector<tValueDesc>& values, long version = 2)
    {
        std::string p = Name32("Moves") + I(static_cast<long>(states.size()));
        for (const std::string& s : states)
            p += In(s, "NDST");
        p += I(static_cast<long>(values.size()));
        for (const tValueDesc& v : values)
            p += I(7) + Name32(v.Name) + F(v.Min) + F(v.Max) + F(v.Value);
        m_Text += "asset SGPH \"" + name + "\" version=" + std::to_string(version) + "\ndata " + p + "\n";
        ++m_Count;
        return *this;
    }
    std::string Text() const { return "set\n" + m_Text; }
    int Count() const { return m_Count; }

  private:
    std::string m_Text;
    int m_Count = 0;
};

// Two nodes in a chain; animation i plays clip i. Clip 0: 11 frames at 10 per second (1 s), node translation x =
// the frame; clip 1: 21 frames (2 s), x = 100 + the frame; clip 2: 11 frames with the track "step" of events at
// 0.1 and 0.6; clip 3: 11 frames with "step" of three events; clip 4: 11 frames, x = 50 + the frame.
inline tAnimListDesc GraphMoves()
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(3));
    auto clip = [](int id, uint32_t frames, float base)
    {
        tAnimClipDesc c = EmptyClip(3, frames, id);
        c.Fps = 10.0f;
        for (int n = 0; n < 3; ++n)
        {
            std::vector<std::array<float, 3>> t;
            for (uint32_t f = 0; f < frames; ++f)
                t.push_back({base + static_cast<float>(f), static_cast<float>(n), 0.0f});
            c.Nodes[static_cast<size_t>(n)].Channels = {Channel(0, AnimVectorKeys(t))};
        }
        return c;
    };
    d.Clips.push_back(clip(1, 11, 0.0f));
    d.Clips.push_back(clip(2, 21, 100.0f));
    tAnimClipDesc c2 = clip(3, 11, 0.0f);
    c2.Tracks.push_back({2, "step", {{1, 0.1f, 0, 0, "a"}, {6, 0.6f, 0, 0, "b"}}});
    d.Clips.push_back(c2);
    tAnimClipDesc c3 = clip(4, 11, 0.0f);
    c3.Tracks.push_back({2, "step", {{1, 0.1f, 0, 0, "a"}, {4, 0.4f, 0, 0, "b"}, {8, 0.8f, 0, 0, "c"}}});
    d.Clips.push_back(c3);
    d.Clips.push_back(clip(5, 11, 50.0f));
    for (int i = 0; i < 5; ++i)
        d.Anims.push_back({10 + i, 0, 0, 0, i});
    return d;
}

class GraphTest : public AnimTest
{
  protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        ZQAnimBlender_Initialise();
    }
    // The list "Moves" and the records, in one file.
    bool LoadGraphs(const tGraphFile& g)
    {
        return LoadAst(AnimListToAst("Moves", GraphMoves()) + g.Text(), "graphs" + std::to_string(m_Loads++));
    }
    template <class T> T* Get(const char* pName)
    {
        tZQAsset* p = tZQAssetPool::Find(pName, T::TypeID(), false);
        if (p != nullptr)
            p->DecRef();
        return static_cast<T*>(p);
    }
    int m_Loads = 0;
    static float X(tZQDisplayFrame& f, long node = 0) { return f.PRSData()[node].m_Translation.X; }
};
