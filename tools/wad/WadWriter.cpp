/*
 * Turns a folder on disc into a tree of file contents, and such a tree into the bytes of a WAD
 * archive. ReadTree fills the tree in name order; tBuilder then checks the names, packs the files
 * and writes the table of contents twice, first to measure it and then with the real offsets.
 * Collect, Body and the final data loop depend on one shared order, that of m_Stored, so a change
 * to the walk in one of them has to be made in the others.
 */
#include "WadWriter.h"

#include "WadLZ.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iterator>

namespace
{
const uint8_t MAGIC_LITTLE[8] = {0x47, 0x57, 0x41, 0x44, 0x00, 0x1A, 0xEA, 0x61};
const uint8_t MAGIC_BIG[8] = {0x44, 0x41, 0x57, 0x47, 0x61, 0xEA, 0x1A, 0x00};
constexpr uint64_t MAX_ARCHIVE = 0x7FFFFFFF;

// One file as it will be stored.
struct tStored
{
    // Points into the caller's tree, which must stay unchanged until the build is done.
    const tWadFileSpec* pSpec;
    std::vector<uint8_t> packed; // empty when stored plain
    uint64_t offset = 0;
    // An empty vector can stand for plain storage because a packed stream is never empty: even for
    // no input it holds a flag word and an end code, 7 bytes.
    uint64_t Bytes() const { return packed.empty() ? pSpec->m_Data.size() : packed.size(); }
};

class tBuilder
{
  public:
    tBuilder(const tWadOptions& options) : m_Options(options) {}

    // Meant for one call per builder, since m_Stored and m_Next are not cleared at the start. The
    // archive is left untouched when a check fails.
    bool Build(const tWadFolderSpec& root, std::vector<uint8_t>& archive, std::string& error)
    {
        if (m_Options.m_Version < WAD_VERSION_FIRST || m_Options.m_Version > WAD_VERSION_LAST)
        {
            error = "version " + std::to_string(m_Options.m_Version) + " is not one of 256, 257 and 258";
            return false;
        }
        if (!Collect(root, "", error))
            return false;

        // The table first, with placeholder offsets, to learn where the data starts.
        std::vector<uint8_t> toc;
        // Offsets have a fixed width, so this pass has the same size as the final one although
        // they are still 0.
        Body(root, toc);
        // Magic and version take 12 bytes, the table's size 4 more. In version 258, a root with
        // one 5-byte file named "a" has a table of 8 + 20 + 2 = 30 bytes, so its data starts at
        // 46.
        const uint64_t header = m_Options.m_Version >= 258 ? 16 : 12;
        uint64_t at = header + toc.size();
        for (tStored& s : m_Stored)
        {
            s.offset = at;
            at += s.Bytes();
        }
        // The limit also keeps the table's size and each offset within the 32-bit fields they are
        // cast to.
        if (at > MAX_ARCHIVE)
        {
            error = "the archive would exceed 2 GiB";
            return false;
        }

        const uint8_t* magic = m_Options.m_bLittleEndian ? MAGIC_LITTLE : MAGIC_BIG;
        archive.assign(magic, magic + 8);
        Put32(archive, static_cast<uint32_t>(m_Options.m_Version));
        if (m_Options.m_Version >= 258)
            Put32(archive, static_cast<uint32_t>(toc.size()));
        // The measuring pass has advanced the index to the end; without the reset, Body would read
        // past m_Stored.
        m_Next = 0;
        Body(root, archive);
        for (const tStored& s : m_Stored)
        {
            const std::vector<uint8_t>& bytes = s.packed.empty() ? s.pSpec->m_Data : s.packed;
            archive.insert(archive.end(), bytes.begin(), bytes.end());
        }
        return true;
    }

  private:
    const tWadOptions& m_Options;
    std::vector<tStored> m_Stored; // in the order the table lists the files
    size_t m_Next = 0;

    static bool SameName(const std::string& a, const std::string& b)
    {
        // The size test comes first because this form of std::equal takes the length from a alone.
        // The casts are needed since tolower is undefined for negative char values other than EOF.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                  [](char x, char y) {
                                                      return std::tolower(static_cast<unsigned char>(x)) ==
                                                             std::tolower(static_cast<unsigned char>(y));
                                                  });
    }

    // Folders and files share one list, so a file also clashes with a folder of the same name. The
    // root's own name is not checked, as it is never written.
    static bool CheckNames(const tWadFolderSpec& folder, const std::string& path, std::string& error)
    {
        std::vector<const std::string*> names;
        for (const tWadFolderSpec& f : folder.m_Folders)
            names.push_back(&f.m_Name);
        for (const tWadFileSpec& f : folder.m_Files)
            names.push_back(&f.m_Name);
        for (size_t i = 0; i < names.size(); ++i)
        {
            const std::string& name = *names[i];
            // Names end at a zero byte in the table, so one inside a name would cut it short and
            // shift the fields after it.
            if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
            {
                error = "the name '" + path + name + "' cannot be stored";
                return false;
            }
            for (size_t j = 0; j < i; ++j)
                if (SameName(name, *names[j]))
                {
                    error = "'" + path + name + "' and '" + path + *names[j] + "' differ only in letter case";
                    return false;
                }
        }
        return true;
    }

    // Packs the files in the order the table lists them: a folder's own files, then its child folders.
    bool Collect(const tWadFolderSpec& folder, const std::string& path, std::string& error)
    {
        if (!CheckNames(folder, path, error))
            return false;
        for (const tWadFileSpec& f : folder.m_Files)
        {
            tStored s{&f, {}, 0};
            if (f.m_bCompress)
            {
                s.packed = WadLZ_Compress(f.m_Data.data(), f.m_Data.size());
                // Equal size counts as no gain, which also sends empty files to plain storage. The
                // unpacking trial is the dearer test and runs only when the size is worth it.
                if (s.packed.size() >= f.m_Data.size() ||
                    (m_Options.m_bUnpacksInPlace &&
                     !WadLZ_UnpacksInPlace(s.packed, f.m_Data.data(), f.m_Data.size(), WAD_UNPACK_SPARE)))
                    s.packed.clear();
            }
            m_Stored.push_back(std::move(s));
        }
        // Children follow all files of this folder, the order in which Body takes entries from
        // m_Stored.
        for (const tWadFolderSpec& child : folder.m_Folders)
            if (!Collect(child, path + child.m_Name + "/", error))
                return false;
        return true;
    }

    // The shift picks the byte for each place: 258 comes out as 0, 0, 1, 2 in big-endian order and
    // as 2, 1, 0, 0 in little-endian.
    void Put32(std::vector<uint8_t>& out, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(m_Options.m_bLittleEndian ? v >> (8 * i) : v >> (24 - 8 * i)));
    }
    void Put64(std::vector<uint8_t>& out, uint64_t v) const
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<uint8_t>(m_Options.m_bLittleEndian ? v >> (8 * i) : v >> (56 - 8 * i)));
    }
    static void PutName(std::vector<uint8_t>& out, const std::string& name)
    {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }

    // Writes one folder and then, by recursion, its subfolders. m_Next runs on across the
    // recursion, so each file entry meets the tStored that Collect made for it.
    void Body(const tWadFolderSpec& folder, std::vector<uint8_t>& out)
    {
        Put32(out, static_cast<uint32_t>(folder.m_Folders.size()));
        Put32(out, static_cast<uint32_t>(folder.m_Files.size()));
        for (const tWadFolderSpec& child : folder.m_Folders)
            PutName(out, child.m_Name);
        for (size_t i = 0; i < folder.m_Files.size(); ++i)
        {
            const tStored& s = m_Stored[m_Next++];
            Put32(out, static_cast<uint32_t>(s.pSpec->m_Data.size()));
            // A plain entry has 0 here and a 0 flag below; its stored length is then the
            // uncompressed size.
            Put32(out, static_cast<uint32_t>(s.packed.size()));
            if (m_Options.m_Version < 257)
                Put32(out, static_cast<uint32_t>(s.offset));
            else
                Put64(out, s.offset);
            Put32(out, s.packed.empty() ? 0 : 1);
            PutName(out, s.pSpec->m_Name);
        }
        // The table lists every file of this folder before those of its children, as Collect packed them.
        for (const tWadFolderSpec& child : folder.m_Folders)
            Body(child, out);
    }
};

bool ReadTree(const std::filesystem::path& dir, const std::string& rel, const std::vector<std::string>& patterns,
              tWadFolderSpec& folder, std::string& error)
{
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    // The error-code overloads report failures through ec instead of throwing; the loop stops on
    // one and the check after it turns it into a message.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec)
    {
        error = "cannot list '" + dir.string() + "': " + ec.message();
        return false;
    }
    // Directory iteration has no defined order, so sorting makes the same folder give the same
    // archive each time.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        const std::string path = rel + name;
        if (entry.is_directory(ec))
        {
            // The reference to the new last element stays valid during the recursion, which adds
            // only to that child's own vectors.
            folder.m_Folders.push_back({name, {}, {}});
            if (!ReadTree(entry.path(), path + "/", patterns, folder.m_Folders.back(), error))
                return false;
        }
        else if (entry.is_regular_file(ec))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            tWadFileSpec file{name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), false};
            // A file that could not be opened leaves the stream failed but not at its end, and is
            // caught here. An empty file passes.
            if (!in.good() && !in.eof())
            {
                error = "cannot read '" + entry.path().string() + "'";
                return false;
            }
            for (const std::string& pattern : patterns)
                if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0)
                    file.m_bCompress = true;
            folder.m_Files.push_back(std::move(file));
        }
    }
    return true;
}
} // namespace

bool WadWriter_Build(const tWadFolderSpec& Root, const tWadOptions& Options, std::vector<uint8_t>& rArchive,
                     std::string& rError)
{
    tBuilder builder(Options);
    return builder.Build(Root, rArchive, rError);
}

bool WadWriter_ReadFolder(const std::string& Path, const std::vector<std::string>& CompressPatterns,
                          tWadFolderSpec& rRoot, std::string& rError)
{
    // Drops whatever the caller's tree held. After a failure further down, it may contain the part
    // read so far.
    rRoot = tWadFolderSpec{};
    std::error_code ec;
    if (!std::filesystem::is_directory(Path, ec))
    {
        rError = "'" + Path + "' is not a folder";
        return false;
    }
    // The empty prefix makes the paths that are matched against the patterns relative to this
    // folder.
    return ReadTree(Path, "", CompressPatterns, rRoot, rError);
}
