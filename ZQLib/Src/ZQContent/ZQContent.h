// Downloadable content across consoles. This console has no downloadable-content service: Get answers null, so
// the game offers none.
#pragma once

// One package of downloadable content; the platform that has them derives from it.
class tZQContentPackage
{
  public:
    virtual ~tZQContentPackage() = default;
};

class tZQContent
{
  public:
    static constexpr long MAX_PACKAGES = 4;

    // The service, or null where the platform has none (as here).
    static tZQContent* Get();
    // Destroys the packages that are set, clears them and the count.
    void Release();

    tZQContentPackage* m_pContentPackages[MAX_PACKAGES] = {};
    long m_Count = 0;
    long m_AvailableCount = 0;
};
