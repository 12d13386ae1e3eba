// Container records written as asset-file text (tools/ast's language), for the record tests and the fuzz seeds.
#pragma once

#include <string>

// The local matrix's 16 floats, row by row, for a translation.
inline std::string Translated(float x, float y, float z)
{
    const float m[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    std::string s;
    for (float f : m)
        s += (s.empty() ? "f32:" : " f32:") + std::to_string(f);
    return s;
}

// A 'WLST' record: flags, matrix, parent type and name (an empty type is 0), object type and name.
inline std::string Container(const std::string& name, unsigned flags, const std::string& matrix,
                             const std::string& parentType, const std::string& parentName,
                             const std::string& objectType, const std::string& objectName, int version = 1)
{
    std::string s = "asset WLST " + name + " version=" + std::to_string(version) + "\n";
    s += "data u32:" + std::to_string(flags) + " " + matrix + "\n";
    s += "data " + (parentType.empty() ? std::string("u32:0") : "id:" + parentType) + " rstr:\"" + parentName + "\"\n";
    s += "data id:" + objectType + " rstr:\"" + objectName + "\"\n";
    return s;
}
