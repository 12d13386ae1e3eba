// Shared by the variable store's tests.
#pragma once

#include "VarsRecord.h"
#include "ZQVars/Shared/ZQVarsText.h"
#include "ZQVars/ZQVars.h"

#include <gtest/gtest.h>

// A store that inherits from another.
class tChildVars : public tZQVars
{
  public:
    explicit tChildVars(tZQVars* pParent) : m_pParent(pParent) {}
    tZQVars* GetInheritedVars() const override { return m_pParent; }

  private:
    tZQVars* m_pParent;
};

// Every test leaves the text table as it found it: each reference taken was given back exactly once.
class tVarsTest : public ::testing::Test
{
  protected:
    void SetUp() override { m_LiveTexts = ZQVarsText::LiveCount(); }
    void TearDown() override { EXPECT_EQ(ZQVarsText::LiveCount(), m_LiveTexts) << "text references leaked"; }

  private:
    size_t m_LiveTexts = 0;
};
