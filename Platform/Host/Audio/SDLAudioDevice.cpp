#include "Platform/Host/Audio/SDLAudioDevice.h"

#include <SDL.h>

namespace HostAudio
{

namespace
{
// The queue the mixer keeps ahead of the device: enough to ride out a late frame, little enough not to lag.
constexpr uint32_t kQueueMilliseconds = 40;
constexpr int kFallbackRate = 48000;
} // namespace

tSDLAudioDevice::~tSDLAudioDevice()
{
    Close();
}

bool tSDLAudioDevice::Open(uint32_t rate, std::string* error)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        if (error)
            *error = std::string("SDL audio: ") + SDL_GetError();
        return false;
    }
    m_bSubsystem = true;
    // The device's own rate when SDL can tell it, so SDL has nothing to convert behind our back.
    SDL_AudioSpec preferred = {};
    const int deviceRate =
        SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0 ? preferred.freq : kFallbackRate;
    SDL_AudioSpec want = {};
    want.freq = deviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    SDL_AudioSpec have = {};
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_Device == 0)
    {
        if (error)
            *error = std::string("SDL audio device: ") + SDL_GetError();
        Close();
        return false;
    }
    m_DeviceRate = static_cast<uint32_t>(have.freq);
    m_pStream = SDL_NewAudioStream(AUDIO_S16SYS, 2, static_cast<int>(rate), AUDIO_S16SYS, 2, have.freq);
    if (!m_pStream)
    {
        if (error)
            *error = std::string("SDL audio conversion: ") + SDL_GetError();
        Close();
        return false;
    }
    m_MaxQueuedBytes = m_DeviceRate * 4 * kQueueMilliseconds / 1000;
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
}

void tSDLAudioDevice::Play(const int16_t* stereo, uint32_t frames)
{
    if (!m_Device || !m_pStream)
        return;
    if (SDL_AudioStreamPut(m_pStream, stereo, static_cast<int>(frames * 4)) != 0)
        return;
    // Through a buffer of the device's own: the mixer's thread claims no memory while it plays.
    for (int available = SDL_AudioStreamAvailable(m_pStream); available > 0;
         available = SDL_AudioStreamAvailable(m_pStream))
    {
        const int capacity = static_cast<int>(sizeof m_Converted);
        const int chunk = available < capacity ? available : capacity;
        const int got = SDL_AudioStreamGet(m_pStream, m_Converted, chunk);
        if (got <= 0)
            break;
        SDL_QueueAudio(m_Device, m_Converted, static_cast<Uint32>(got));
    }
    // A device that stops taking sound (unplugged, stalled) must not stop the mixer: after a second without
    // progress the queue is dropped.
    Uint32 queued = SDL_GetQueuedAudioSize(m_Device);
    Uint32 since = SDL_GetTicks();
    while (queued > m_MaxQueuedBytes)
    {
        SDL_Delay(1);
        const Uint32 now = SDL_GetQueuedAudioSize(m_Device);
        if (now < queued)
            since = SDL_GetTicks();
        else if (SDL_GetTicks() - since > 1000)
        {
            SDL_ClearQueuedAudio(m_Device);
            break;
        }
        queued = now;
    }
}

void tSDLAudioDevice::Close()
{
    if (m_Device)
        SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    if (m_pStream)
        SDL_FreeAudioStream(m_pStream);
    m_pStream = nullptr;
    if (m_bSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_bSubsystem = false;
}

} // namespace HostAudio
