// The file start-up, run once before the tests of a program that reads through the engine's file systems, as the
// program runs it before anything reads a file. Including this header is enough.
#pragma once

#include "ZQFile/ZQFile.h"

#include <gtest/gtest.h>

class tFileStartUp : public ::testing::Environment
{
  public:
    void SetUp() override { ZQFile_Initialise(); }
};

inline ::testing::Environment* const g_pFileStartUp = ::testing::AddGlobalTestEnvironment(new tFileStartUp);
