/*
 * Keeps one optional callback and one time stamp; without a callback nothing is shown.
 */
#include "ZQIntroScreens/ZQIntroScreens.h"

tZQIntroScreens::tDisplayFn tZQIntroScreens::m_spDisplayFirstScreenFn = nullptr;
uint32_t tZQIntroScreens::m_TimeFirstScreenDisplayed = 0;

bool tZQIntroScreens::ShowInitialScreen()
{
    return m_spDisplayFirstScreenFn ? m_spDisplayFirstScreenFn() : false;
}
