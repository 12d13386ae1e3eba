/*
 * Computes the box for a full-screen picture by keeping one half of the screen's size and
 * enlarging the other around the centre.
 */
#include "Code/Main/SetUpBox.h"

#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"

void SetUpBox(tZQ2DBox& rBox, tZQBitmap*, float Width, float Height)
{
    float halfWidth = static_cast<float>(__ZQScreen.Width / 2);
    float halfHeight = static_cast<float>(__ZQScreen.Height / 2);
    const float screenRatio = halfWidth / halfHeight;
    const float aspect = ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN
                             ? 16.0f / 9.0f
                             : 4.0f / 3.0f;
    const float correction = aspect / screenRatio;
    const float pictureRatio = Width / Height;
    // On a 640 x 480 screen at 4:3, a 16:9 picture keeps halfHeight 240 and gets halfWidth of
    // about 427, so x runs from about -107 to 747.
    if (aspect <= pictureRatio)
        halfWidth = halfHeight * pictureRatio / correction;
    else
        halfHeight = halfWidth / pictureRatio * correction;
    rBox = tZQ2DBox{{320.0f - halfWidth, 240.0f - halfHeight}, {320.0f + halfWidth, 240.0f + halfHeight}};
}
