// How a disc name or an output name breaks into the host folder names it walks, shared by the data root and the
// output root.
#pragma once

#include <string>
#include <vector>

namespace DVDNames
{
// Splits a name at '/' and '\' after dropping one leading '|'; empty components and "." are skipped, so a leading
// separator starts at the root. Returns null with the components, or the reason the name is refused.
inline const char* Split(const char* name, std::vector<std::string>& parts)
{
    parts.clear();
    if (!name)
        return "no name was given";
    if (*name == '|')
        ++name;
    std::string part;
    for (const char* p = name;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (part == "..")
                return "'..' would leave the root folder";
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                return nullptr;
            continue;
        }
        part += *p;
    }
}

// The case-blind form of a host name: A to Z folded to lower case, every other byte kept.
inline std::string Fold(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
} // namespace DVDNames
