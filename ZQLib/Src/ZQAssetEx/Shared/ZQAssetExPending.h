// PENDING: stand-ins for the services of other subsystems that the variable assets call, until those exist. Each
// names the call it stands for; when the service lands, its call replaces the stand-in's body at this one place,
// and the stand-in goes.

#pragma once

namespace ZQAssetExPending
{
// ZQFont_DrawString(X, Y, pText) (rendering core): draws a line of the asset preview and gives its height. No
// font exists yet, so nothing is drawn and the line takes no room.
inline float DrawString(float X, float Y, const char* pText)
{
    (void)X;
    (void)Y;
    (void)pText;
    return 0.0f;
}
} // namespace ZQAssetExPending
