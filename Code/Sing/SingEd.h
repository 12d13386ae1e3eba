// The controller of one sung song. What exists so far is the reader of a song's header file ("%s.sgv" beside the
// song's movie and annotations), which the song catalogue's verse tables are read through.
//
// The header: an optional word "SKIP", the magic "Sgv ", a version word, then from version 7 one word and two short
// strings, and from version 8 two more words; the chunks follow (tDanceEd::SkipChunksUntil). Words are big-endian.
#pragma once

class tZQAssetFile;

class tSingEd
{
  public:
    static constexpr unsigned long SGV_MAGIC = 0x53677620; // "Sgv "
    // The newest header version this game knows; newer ones are reported and read as if known.
    static constexpr long SGV_NEWEST_VERSION = 10;

    // Opens "<pPath>.sgv" and reads its header. Returns the open file positioned after the header, with the version
    // in rVersion, or null: no such file, a path too long for a file name, a wrong magic ("Invalid Sgv file
    // format") or a header cut short (the last two reported). The caller closes and deletes the file.
    static tZQAssetFile* LoadHeader(const char* pPath, long& rVersion);
};
