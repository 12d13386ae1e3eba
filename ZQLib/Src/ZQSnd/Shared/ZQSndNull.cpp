/*
 * Answers sound requests without playing anything: the methods return at once, the volume setters
 * report ERR_OK without storing a value, and claims, loads and lookups return null. Callers must
 * therefore accept a null handle, block or effect even though no error is reported.
 */
#include "ZQSnd/ZQSndI.h"

void tZQSndNull::UpdateSoundMode() {}

tZQSysSoundMode tZQSndNull::GetSoundMode()
{
    // UpdateSoundMode does nothing, so this gives back whatever mode the member already holds.
    return m_CurrentSoundMode;
}

float tZQSndNull::GetGlobalVolume(int32_t)
{
    // Stays zero even after SetGlobalVolume has reported ERR_OK, so a caller cannot read back the
    // volume it set.
    return 0.0f;
}

tZQSnd::tError tZQSndNull::SetGlobalVolume_UpdateAuto(int32_t, float)
{
    return ERR_OK;
}

tZQSnd::tError tZQSndNull::SetGlobalVolume_Automated(int32_t, float)
{
    return ERR_OK;
}

tZQSnd::tError tZQSndNull::SetGlobalVolume(int32_t, float)
{
    return ERR_OK;
}

tZQSnd_Handle* tZQSndNull::Claim(const char*, float, uint32_t)
{
    // Null is the ordinary answer here and does not mean that the name was unknown.
    return nullptr;
}

tZQSnd_Handle* tZQSndNull::Play(const char*, float, uint32_t)
{
    return nullptr;
}

tZQSnd_Handle* tZQSndNull::Stop(const char*, uint32_t)
{
    return nullptr;
}

void tZQSndNull::PauseAll(const char*, bool) {}

void tZQSndNull::StopAll(const char*, uint32_t) {}

tZQSnd_Block* tZQSndNull::LoadSoundBlock(const char*)
{
    return nullptr;
}

tZQSnd_Block* tZQSndNull::GetFirstBlock()
{
    return nullptr;
}

void tZQSndNull::Poll() {}

void tZQSndNull::SetListener(int32_t, const msmatrix*) {}

void tZQSndNull::SetListenerVelocity(int32_t, const zqvector*) {}

void tZQSndNull::ReleaseTempHandles() {}

const char* tZQSndNull::GetEffectIDFromHandle(tZQSnd_Handle*)
{
    return nullptr;
}

void tZQSndNull::ReleaseExtendedData(void*) {}

tZQSnd_Handle* tZQSndNull::ReuseHandle(tZQSnd_Handle*, uint32_t)
{
    return nullptr;
}

void tZQSndNull::InitialisePreallocatedMemory(uint32_t, uint32_t) {}

void tZQSndNull::SetGlobalVariable(char*, float) {}

tZQAssetDebugList::RetType tZQSndNull::Debug(void*)
{
    return tZQAssetDebugList::RETTYPE_NONE;
}

int32_t tZQSndNull::GetSoundBlockSize()
{
    return 0;
}

tZQSnd_Effect* tZQSndNull::GetEffect(uint32_t)
{
    return nullptr;
}

tZQSnd_Effect* tZQSndNull::FindEffect(const char*)
{
    return nullptr;
}
