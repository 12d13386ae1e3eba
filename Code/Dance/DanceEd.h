// The controller of one danced song. What exists so far is the walker over the chunks that follow a song file's
// header: song headers (".sgv"), dance files (".sng"), gesture pools (".gsb") and time lines (".tlb") all share it.
//
// A chunk is an optional word "SKIP", a four-character ID, a version word and, when the chunk began with "SKIP" or
// its ID is "Icon", a size word that counts itself and the payload. Words are big-endian. A chunk without a size
// cannot be passed over by a reader that does not know it.
#pragma once

class tZQAssetFile;

class tDanceEd
{
  public:
    static constexpr unsigned long CHUNK_SKIP = 0x534B4950; // "SKIP"
    static constexpr unsigned long CHUNK_ICON = 0x49636F6E; // "Icon"

    // Walks forward from the file's position to the chunk WantedID, passing over sized chunks. Returns that chunk's
    // version with the file at its payload (or, with bSkipWanted, past a sized wanted chunk), or -1: the file ended,
    // an unsized chunk of another ID stands in the way (the file then stands after its version word), or the chunks
    // are damaged (cut short, or a size that is below its own word or reaches past the file's end, which is
    // reported naming the file).
    static long SkipChunksUntil(tZQAssetFile& File, unsigned long WantedID, bool bSkipWanted);
};
