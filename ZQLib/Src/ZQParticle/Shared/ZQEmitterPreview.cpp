// The asset browser's preview of an emitter: a camera circling the emitter's bounds once every 4096 previews, the
// emitter processed and drawn under the default lights, and a block of text describing it.
#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQTrig/ZQTrig.h"

namespace
{
// The camera's angle around the emitter in 4096ths of a turn; it runs on across previews and emitters.
int32_t s_Rx = 0;
} // namespace

// Opens the mesh sort, draws the emitter through its own camera and a widened clip zone, puts the
// caller's zone back, then writes the text. Y comes in as the position of the first text line and
// leaves as the position after the last; X is never assigned here.
void tZQEmitter::Preview(float& X, float& Y)
{
    // Pairs with SortMeshList and Release at the end of the method; a return added between them
    // would skip both.
    tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
    const tZQ2DBox saved = *ZQ2D_GetClipZone();
    SetActive(1);

    const tZQCullBox& box = m_CullBox;
    const zqvector centre((box.m_Min.X + box.m_Max.X) * 0.5f, (box.m_Min.Y + box.m_Max.Y) * 0.5f,
                          (box.m_Min.Z + box.m_Max.Z) * 0.5f, 0.0f);
    const float max = box.GetMaxBound();

    zqcamera camera;
    ZQCamera_Initialise(&camera);
    tZQ2DBox screen, zone;
    ZQ2D_GetScreenRect(&screen);
    // The full screen width, between the caller's own top and bottom edges.
    zone.TopLeft = tZQ2DCoord{screen.TopLeft.X, saved.TopLeft.Y};
    zone.BotRight = tZQ2DCoord{screen.BotRight.X, saved.BotRight.Y};
    ZQ2D_SetClipZone(&zone);

    camera.Target = centre;
    // With a bound of 30 the camera keeps 30 units from the centre horizontally and 10 above it,
    // so larger emitters are seen from further away.
    camera.Location = zqvector(centre.X + max * ZQTrig_TableSin(s_Rx), centre.Y + max * ZQTrig_TableCos(s_Rx),
                               centre.Z + max / 3.0f, 0.0f);
    // The first preview uses 0; after that the angle runs from 1 to 4096, and 4097 wraps to 1.
    if (++s_Rx > 4096)
        s_Rx -= 4096;
    ZQCamera_SetCurrent(nullptr, &camera);
    ZQModelViewer::CreateLight();
    // Tested against the camera made current just above, so it must follow SetCurrent. A culled
    // emitter is not processed, but its text still appears.
    const tZQCullResult result = IsVisible(ZQCULL_ONSCREEN, ZQCamera_GetCurrent());
    if (result != ZQCULL_CULLED)
        Process(ZQCamera_GetCurrent(), result);
    ZQ2D_SetClipZone(&saved);

    // Multiplies before dividing so that the fraction is lost only at the end: 512 gives 45, and
    // 100 gives 8.
    const auto degrees = [](long Angle) { return static_cast<int>(Angle * 360 / 4096); };
    Y = ZQFont_DrawString(X, Y, "Max particles:\t%d", static_cast<int>(m_NumParticles));
    Y = ZQFont_DrawString(X, Y, "Location:\t(%.1f, %.1f, %.1f)", static_cast<double>(m_Matrix.m44[0][3]),
                          static_cast<double>(m_Matrix.m44[1][3]), static_cast<double>(m_Matrix.m44[2][3]));
    if (m_pEmitAsset != nullptr)
        Y = ZQFont_DrawString(X, Y, "Emit asset:\t%s", m_pEmitAsset->GetName());
    Y = ZQFont_DrawString(X, Y, "Off axis:\t%d Deg", degrees(m_OffAxis));
    Y = ZQFont_DrawString(X, Y, "Off axis sprd:\t%d Deg", degrees(m_OffAxisVariation));
    Y = ZQFont_DrawString(X, Y, "Off plane:\t%d Deg", degrees(m_OffPlane));
    Y = ZQFont_DrawString(X, Y, "Off plane sprd:\t%d Deg", degrees(m_OffPlaneVariation));
    Y = ZQFont_DrawString(X, Y, "Emit speed:\t%.2f", static_cast<double>(m_EmitSpeed));
    Y = ZQFont_DrawString(X, Y, "Emit variation:\t%.2f%%", static_cast<double>(100.0f * m_EmitVariation));
    Y = ZQFont_DrawString(X, Y, "Drag:\t\t%.2f%%", static_cast<double>(100.0f * m_Drag));
    Y = ZQFont_DrawString(X, Y, "Respawn:\t%s", m_Respawn ? "Yes" : "No");
    Y = ZQFont_DrawString(X, Y, "Lifespan:\t%.2f", static_cast<double>(m_Lifespan));
    Y = ZQFont_DrawString(X, Y, "Num forces:\t%d", static_cast<int>(m_NumForces));
    Y = ZQFont_DrawString(X, Y, "Num planes:\t%d", static_cast<int>(m_NumPlanes));
    Y = ZQFont_DrawString(X, Y, "System type:\tIterative");
    if (m_pEmitPolygon != nullptr)
        Y = ZQFont_DrawString(X, Y, "Emit polygon:\t%s", m_pEmitPolygon->GetName());

    tZQBinSort::SortMeshList(27);
    tZQBinSort::Release();
}
