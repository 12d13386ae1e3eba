// The HUD's answers to what the sing controller asks of the screens around the song (tSingServices): another
// screen over the HUD, the lyric lines of a replaced driver, and the mix mode's change of stage.
#pragma once

void HUDSingHooks_Connect();
