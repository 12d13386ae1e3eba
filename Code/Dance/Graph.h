// Rolling series of float values of one length, for inspecting the matcher: the gesture warp can feed its diagonal
// costs into one, and the dance judge keeps "Best Score" graphs of its best matches.
#pragma once

#include <cstdint>

class tGraph
{
  public:
    static constexpr unsigned long MAX_GRAPHS = 16;

    tGraph(unsigned long NumEntries, unsigned long NumGraphs, const char* pName);
    ~tGraph();
    tGraph(const tGraph&) = delete;
    tGraph& operator=(const tGraph&) = delete;

    void Reset();
    // Writes the value at the series' position, which moves on and wraps at the series' length.
    void AddValue(unsigned long Graph, float Value);
    float GetValue(unsigned long Graph, unsigned long Entry) const { return m_pValues[Graph * m_NumEntries + Entry]; }
    unsigned long GetWritePosition(unsigned long Graph) const { return m_Entry[Graph]; }
    unsigned long GetNumEntries() const { return m_NumEntries; }
    unsigned long GetNumGraphs() const { return m_NumGraphs; }
    const char* GetName() const { return m_Name; }
    // The range drawn for the Shown newest values of every series: at least -1 .. 1.
    void GetRange(unsigned long Shown, float& rMin, float& rMax) const;
    // Draws the MaxLength newest values of every series (all when 0 or more than there are) in the box, given in
    // the 640 x 480 virtual screen: a dark panel, one coloured line per series, the origin, the range and name.
    void PlotGraph(long MinX, long MinY, long MaxX, long MaxY, unsigned long MaxLength) const;
    static uint32_t SeriesColour(unsigned long Graph);

  private:
    unsigned long m_NumEntries;
    unsigned long m_NumGraphs;
    float* m_pValues;
    unsigned long m_Entry[MAX_GRAPHS];
    char m_Name[32];
};
