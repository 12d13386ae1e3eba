#pragma once
// What the culling tests share: the default camera's view and the results by name, for readable failures.
#include "ZQCull/ZQCull.h"

namespace culltest
{
// The default camera on a 640 x 480 display: at the origin looking along +Y, near 32, far 80000, 45 degrees
// vertically at 4:3. At distance d the view reaches x = +-0.552285 d and z = +-0.414214 d.
constexpr float kHalfW = 0.55228475f;
constexpr float kHalfH = 0.41421357f;

inline const char* ResultName(tZQCullResult r)
{
    switch (r)
    {
    case ZQCULL_CULLED:
        return "culled";
    case ZQCULL_SCISSORED:
        return "scissored";
    case ZQCULL_ONSCREEN:
        return "on screen";
    case ZQCULL_UNSCISSORED:
        return "unscissored";
    default:
        return "undefined";
    }
}
} // namespace culltest
