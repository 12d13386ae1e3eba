// Builds WAD archives: an 8-byte magic that also tells the byte order of every later number, the version, the
// size of the table of contents (version 258 on), the table of contents, then the entries' data in the order the
// table lists them.
//
// A folder body is the count of child folders, the count of files, the child folders' names, the file entries
// (uncompressed size, compressed size, offset: 4 bytes before version 257 and 8 bytes from it, compressed flag,
// name), then the child folders' bodies. Names are zero-terminated. A compressed entry holds an LZ stream for the
// engine's decoder; an entry asked to be compressed is stored plain when packing does not make it smaller, or when a
// reader that unpacks it in place (its packed bytes read into the end of a buffer of its size and WAD_UNPACK_SPARE
// bytes more, and unpacked towards the start) would overtake packed bytes it has not read yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tWadFileSpec
{
    std::string m_Name;
    std::vector<uint8_t> m_Data;
    bool m_bCompress = false;
};

struct tWadFolderSpec
{
    std::string m_Name; // empty for the root
    std::vector<tWadFolderSpec> m_Folders;
    std::vector<tWadFileSpec> m_Files;
};

struct tWadOptions
{
    bool m_bLittleEndian = false; // the console's order is big-endian
    int32_t m_Version = 258;
    // False keeps entries that only a reader which copes with overlapping input can unpack (tests of such readers).
    bool m_bUnpacksInPlace = true;
};

// The room a reader leaves behind a compressed entry's unpacked bytes for its packed bytes.
constexpr size_t WAD_UNPACK_SPARE = 1024;

constexpr int32_t WAD_VERSION_FIRST = 256;
constexpr int32_t WAD_VERSION_LAST = 258;

// The archive of the tree, or false with the reason in rError: a version outside 256 to 258, an empty name or
// one holding a separator, two names in one folder that differ only in letter case, or an archive past 2 GiB.
bool WadWriter_Build(const tWadFolderSpec& Root, const tWadOptions& Options, std::vector<uint8_t>& rArchive,
                     std::string& rError);

// Reads a folder of the disc into a tree, sorted by name. Files whose path below the folder (with '/' between
// folders) matches one of the shell patterns are marked for compression. False with the reason on a read error.
bool WadWriter_ReadFolder(const std::string& Path, const std::vector<std::string>& CompressPatterns,
                          tWadFolderSpec& rRoot, std::string& rError);
