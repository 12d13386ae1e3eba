// Texture palette files over any bytes: a file that binds has every image made into a texture object and its
// first level decoded, which reads every texel the file claims to hold.
#include "Platform/TPL/TPL.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    TPLPalette pal;
    if (!TPLBind(&pal, data, static_cast<uint32_t>(size)))
        return 0;
    std::vector<uint8_t> rgba;
    for (uint32_t id = 0; id < TPLGetNumImages(&pal); ++id)
    {
        const TPLDescriptor* d = TPLGet(&pal, id);
        GXTexObj obj;
        GXTlutObj tlut;
        if (!TPLGetGXTexObjFromPalette(&pal, &obj, id) && !TPLGetGXTexObjFromPaletteCI(&pal, &obj, &tlut, 0, id))
            __builtin_trap();
        const GXHostPalette palette{d->palette, d->paletteEntries, d->paletteFormat};
        rgba.resize(static_cast<size_t>(d->width) * d->height * 4);
        const size_t available = size - static_cast<size_t>(d->texels - data);
        if (!GXHost_DecodeTexture(d->texels, available, d->width, d->height, d->format, &palette, rgba.data()))
            __builtin_trap();
    }
    return 0;
}
