// The HUD's answers to what the sing controller asks of the screens around the song (tSingServices): another
// screen over the HUD, the lyric lines of a replaced driver, and the mix mode's change of stage.
#pragma once

void HUDSingHooks_Connect();
// The mix's next stage made current, with its song's path and its movie's and kit's offsets; false on the last
// stage or when the stage's song has no name that fits.
bool HUDSingHooks_NextMixSong(char* pPath, unsigned long PathSize, unsigned long& rVideoOffset,
                              unsigned long& rTivrelOffset);
