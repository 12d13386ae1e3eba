// The type IDs of asset classes defined above the asset layer, kept in one place so that files and finds agree:
// each class's static TypeID() returns its value (models and shaders are found through the pool's templated Find
// and FindOrCreate, materials through tZQMaterial::Create). (Lights, 'LGHT', are tZQLight's.)
#pragma once

#include "ZQAsset/ZQAsset.h"

namespace ZQAssetTypeID
{
// tZQModel::TypeID(): 'MDL' and a zero byte (models and animation).
constexpr uint32_t Model = (ZQAsset_FourCC("MDL ") & 0xFFFFFF00u);
// tZQShader::TypeID() (materials, scene graph and particles).
constexpr uint32_t Shader = ZQAsset_FourCC("SHDR");
// tZQMaterial's type, created through the pool by tZQMaterial::Create (materials, scene graph and particles).
constexpr uint32_t Material = ZQAsset_FourCC("MTRL");
// tZQBitmap::TypeID(): the bitmap asset's records (rendering core), registered by tWIIBitmap::Initialise.
constexpr uint32_t Bitmap = ZQAsset_FourCC("BMAP");
} // namespace ZQAssetTypeID
