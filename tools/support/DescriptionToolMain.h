// The whole program of a tool that compiles one description file into one output file: the two paths from the
// command line, the description read whole, the compiler's refusal printed with the description's path, the bytes
// written. Exit status 0 when written, 1 when refused or not read or written, 2 for a wrong command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using tDescriptionCompiler = bool (*)(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);

// pTool names the tool in its messages; pOperands names its two paths in the usage ("DESCRIPTION.txt OUTPUT.ast");
// pAbout says what it writes, under the usage's first line.
int DescriptionToolMain(int argc, char** argv, const char* pTool, const char* pOperands, const char* pAbout,
                        tDescriptionCompiler Compile);
