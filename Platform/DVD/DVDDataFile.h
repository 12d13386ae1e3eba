// Minimal read-only access to the files of the disc, which on the host is a data root folder ("data/" by
// default; the environment variable ZQ_DATA_ROOT or the program option --data DIR name another).
//
// Provisional seam: the engine's registry, ini and text-table readers read through these two calls until the
// engine's file-system chain (ZQFile_) exists; then they switch to ZQFile_ReadAll / ZQFile_GetSize and this
// header goes.
//
// Names are disc paths relative to the root ('/' separated; a leading '/' or '*' is ignored). A name with a ".."
// component, a backslash or an empty component is refused: no name can reach outside the root.
#pragma once

// The file's size in bytes, or -1 when it does not exist, is not a regular file, or the name is refused.
long DVDDataFile_GetSize(const char* name);
// Reads count bytes from the given offset into buffer; false unless all of them were read.
bool DVDDataFile_Read(const char* name, void* buffer, long offset, long count);

// The root folder. Null restores the default (ZQ_DATA_ROOT, else "data/").
void DVDDataFile_SetRoot(const char* path);
const char* DVDDataFile_GetRoot();
