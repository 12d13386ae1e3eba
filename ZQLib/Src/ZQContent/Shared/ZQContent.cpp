/*
 * Answers that no content service exists and destroys whatever packages are held.
 */
#include "ZQContent/ZQContent.h"

tZQContent* tZQContent::Get()
{
    return nullptr;
}

void tZQContent::Release()
{
    for (tZQContentPackage*& pPackage : m_pContentPackages)
    {
        delete pPackage;
        pPackage = nullptr;
    }
    m_Count = 0;
}
