/*
 * Creates a cursor and turns off its pad emulation if it has that interface.
 */
#include "Code/Main/GamePending.h"

#include "ZQCursor/ZQCursor.h"

tZQCursor* GamePending::ClaimCursor()
{
    tZQCursor* pCursor = tZQCursor::New();
    if (auto* pInput = dynamic_cast<tZQCursorI*>(pCursor))
        pInput->SetPadCursorEmulation(false);
    return pCursor;
}
