// Reports of refused dance data (gesture pools, time lines, dance files): an assertion in the development build, a
// console line in the release build, so the file at fault is named in both.
#pragma once

#include "Code/Sing/SongDataReport.h"

class tZQAssetFile;

// The file's name for a report, or a stand-in when it has none.
const char* Dance_FileName(const tZQAssetFile& File);
