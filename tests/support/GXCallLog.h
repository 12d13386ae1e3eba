// A recorder of the GX calls that set state (Platform/GX/GXHostRecorder.h), installed for its lifetime.
#pragma once

#include "Platform/GX/GXHostRecorder.h"

#include <string>
#include <vector>

// Constructing a log installs it as the recorder, and each reported call is appended to one
// vector, which the counts and the text scan in call order. Clearing it between steps limits later
// counts to the calls made since.
class tGXCallLog : public tGXHostCallRecorder
{
  public:
    struct tCall
    {
        std::string Name;
        int32_t Index;
    };

    tGXCallLog() { GXHost_SetCallRecorder(this); }
    // Sets null rather than putting back an earlier recorder, so the lifetimes of two logs must
    // not overlap.
    ~tGXCallLog() override { GXHost_SetCallRecorder(nullptr); }
    // The recorder is registered by address: a copy would not be installed, yet its destructor
    // would uninstall the original.
    tGXCallLog(const tGXCallLog&) = delete;
    tGXCallLog& operator=(const tGXCallLog&) = delete;

    void OnCall(const char* pName, int32_t Index) override { m_Calls.push_back({pName, Index}); }

    void Clear() { m_Calls.clear(); }
    const std::vector<tCall>& Calls() const { return m_Calls; }
    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const tCall& c : m_Calls)
            n += c.Name == name ? 1 : 0;
        return n;
    }
    size_t Count(const std::string& name, int32_t index) const
    {
        size_t n = 0;
        for (const tCall& c : m_Calls)
            n += c.Name == name && c.Index == index ? 1 : 0;
        return n;
    }
    // The names in call order, one a line, for failure messages.
    std::string Text() const
    {
        std::string s;
        for (const tCall& c : m_Calls)
            s += c.Name + "(" + std::to_string(c.Index) + ")\n";
        return s;
    }

  private:
    std::vector<tCall> m_Calls;
};
