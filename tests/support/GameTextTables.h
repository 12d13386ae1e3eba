#pragma once
// The game's text tables for a test's data root, compiled from their sources in data/text as the build compiles them.

#include "TextTableWriter.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadSourceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each table's source "<dataDir>/text/<table>/<source>.txt" goes into the root as "text/<table>/<code>.dat" for each
// of the language codes.
inline ::testing::AssertionResult WriteGameTextTables(tTempDataRoot& root, const std::string& dataDir,
                                                      const char* source, std::initializer_list<const char*> codes)
{
    for (const char* table : {"frontend", "trc", "credits"})
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!textwriter::Compile(ReadSourceFile(dataDir + "/text/" + table + "/" + source + ".txt"), bytes, error))
            return ::testing::AssertionFailure() << table << "/" << source << ".txt: " << error;
        for (const char* code : codes)
            root.Write(std::string("text/") + table + "/" + code + ".dat", std::string(bytes.begin(), bytes.end()));
    }
    return ::testing::AssertionSuccess();
}
