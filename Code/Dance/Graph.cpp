/*
 * Keeps up to MAX_GRAPHS ring buffers of floats in one array, one after another, each with its own
 * write position that AddValue moves on. GetRange goes back from those positions to find the
 * extremes of the newest values.
 */
#include "Code/Dance/Graph.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

// A length of 0 is raised to 1, which keeps the array non-empty and the remainders in GetRange
// defined.
tGraph::tGraph(unsigned long NumEntries, unsigned long NumGraphs, const char* pName)
    : m_NumEntries(NumEntries > 0 ? NumEntries : 1), m_NumGraphs(NumGraphs), m_pValues(nullptr), m_Entry(), m_Name()
{
    ZQASSERTL(NumGraphs <= MAX_GRAPHS, ASSERT_CONDITION, "NumGraphs <= MAX_GRAPHS");
    if (m_NumGraphs > MAX_GRAPHS)
        m_NumGraphs = MAX_GRAPHS;
    m_pValues = ZQNEW(tZODov::NORMAL) float[m_NumEntries * (m_NumGraphs > 0 ? m_NumGraphs : 1)];
    Reset();
    if (pName != nullptr)
        std::strncpy(m_Name, pName, sizeof m_Name - 1);
}

tGraph::~tGraph()
{
    delete[] m_pValues;
}

void tGraph::Reset()
{
    for (unsigned long i = 0; i < m_NumEntries * m_NumGraphs; ++i)
        m_pValues[i] = 0.0f;
    for (unsigned long& entry : m_Entry)
        entry = 0;
}

void tGraph::AddValue(unsigned long Graph, float Value)
{
    ZQASSERTL(Graph < m_NumGraphs, ASSERT_CONDITION, "Graph < m_NumGraphs");
    if (Graph >= m_NumGraphs)
        return;
    m_pValues[Graph * m_NumEntries + m_Entry[Graph]] = Value;
    if (++m_Entry[Graph] >= m_NumEntries)
        m_Entry[Graph] = 0;
}

void tGraph::GetRange(unsigned long Shown, float& rMin, float& rMax) const
{
    if (Shown == 0 || Shown > m_NumEntries)
        Shown = m_NumEntries;
    rMin = -1.0f;
    rMax = 1.0f;
    for (unsigned long g = 0; g < m_NumGraphs; ++g)
    {
        // Starts at the oldest of the Shown values: with 100 entries, position 10 and Shown 30 it
        // runs 80 to 99, then 0 to 9.
        unsigned long e = (m_Entry[g] + m_NumEntries - Shown) % m_NumEntries;
        for (unsigned long k = 0; k < Shown; ++k, e = (e + 1) % m_NumEntries)
        {
            const float v = GetValue(g, e);
            rMin = v < rMin ? v : rMin;
            rMax = v > rMax ? v : rMax;
        }
    }
}
