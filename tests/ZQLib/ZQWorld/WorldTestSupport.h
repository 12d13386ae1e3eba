// Shared by the scene-graph tests: an object that records what the graph asks of it, a call log, and nodes made
// at run time that free themselves.
#pragma once

#include "ZQCamera/ZQCamera.h"
#include "ZQWorld/ZQWorldNode.h"

#include <memory>
#include <string>
#include <vector>

class tCallLog
{
  public:
    void Add(const std::string& s) { m_Calls.push_back(s); }
    std::vector<std::string> m_Calls;
};

// A stand-in for a model: answers a chosen visibility and records each test and each drawing.
class tRecordingObject : public tZQWorldProcessAPI
{
  public:
    tRecordingObject(std::string name, tCallLog& log, tZQCullResult answer)
        : m_Name(std::move(name)), m_pLog(&log), m_Answer(answer)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m_Matrix.m44[r][c] = r == c ? 1.0f : 0.0f;
    }
    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult parent, zqcamera*) override
    {
        m_pLog->Add("test " + m_Name);
        m_LastParent = parent;
        return m_Answer;
    }
    long Process(zqcamera*, tZQCullResult r) override
    {
        m_pLog->Add("draw " + m_Name);
        m_LastDrawn = r;
        m_bShadowPass = tZQWorldNode_Base::IsShadowPass();
        return 1;
    }

    std::string m_Name;
    tCallLog* m_pLog;
    tZQCullResult m_Answer;
    tZQCullResult m_LastParent = ZQCULL_UNDEFINED;
    tZQCullResult m_LastDrawn = ZQCULL_UNDEFINED;
    bool m_bShadowPass = false;
    msmatrix m_Matrix;
};

// A graph of containers built at run time, each with its recording object; destroyed children first.
class tTestGraph
{
  public:
    explicit tTestGraph(tCallLog& log) : m_pLog(&log) {}
    ~tTestGraph()
    {
        while (!m_Nodes.empty())
            m_Nodes.pop_back();
    }

    tZQWorldNode_List* Node(const std::string& name, tZQCullResult answer, unsigned long flags,
                            tZQWorldNode_List* pParent = nullptr, bool atEnd = false)
    {
        m_Objects.push_back(std::make_unique<tRecordingObject>(name, *m_pLog, answer));
        m_Nodes.push_back(std::make_unique<tZQWorldNode_List>(name.c_str()));
        tZQWorldNode_List* node = m_Nodes.back().get();
        node->SetZQWorldProcessAPI(m_Objects.back().get(), true);
        node->SetFlags(flags & 0x1F);
        if (pParent != nullptr)
        {
            if (atEnd)
                pParent->AddChildAtEnd(node);
            else
                pParent->AddChild(node);
        }
        return node;
    }
    tRecordingObject* Object(size_t index) { return m_Objects[index].get(); }

  private:
    tCallLog* m_pLog;
    std::vector<std::unique_ptr<tRecordingObject>> m_Objects;
    std::vector<std::unique_ptr<tZQWorldNode_List>> m_Nodes;
};
