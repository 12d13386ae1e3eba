// dance build DESCRIPTION OUT.sng    writes the dance file of a description
// dance script DESCRIPTION OUT.txt   writes the input script in which remote 0 performs it
#include "Dance.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "build") != 0 && std::strcmp(argv[1], "script") != 0))
    {
        std::fprintf(stderr, "usage: dance build|script DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    dance::tDance description;
    std::string error;
    if (!dance::Parse(text.str(), description, error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    const std::string bytes =
        std::strcmp(argv[1], "build") == 0 ? dance::SngBytes(description) : dance::Script(description);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
