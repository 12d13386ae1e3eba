// The layout tables of docs/architecture.md name only folders that exist: a folder that is still to come is not listed
// there.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The folders one layout entry stands for: "a/{b,c}" is a/b and a/c; "a/<name>/..." stands for some folder of a/,
// so only a/ is checked.
std::vector<std::string> Folders(std::string entry)
{
    const size_t placeholder = entry.find('<');
    if (placeholder != std::string::npos)
        return {entry.substr(0, placeholder)};
    const size_t open = entry.find('{');
    const size_t close = entry.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {entry};
    std::vector<std::string> folders;
    std::stringstream choices(entry.substr(open + 1, close - open - 1));
    for (std::string choice; std::getline(choices, choice, ',');)
        folders.push_back(entry.substr(0, open) + choice + entry.substr(close + 1));
    return folders;
}

// A layout table is one whose heading row's first cell is "Folder"; its rows' first cells name folders.
TEST(LayoutDoc, TheLayoutTablesNameOnlyFoldersThatExist)
{
    const std::filesystem::path root = KARAOKE_ROOT;
    std::ifstream doc(root / "docs/architecture.md");
    ASSERT_TRUE(doc) << "docs/architecture.md";
    bool inLayout = false;
    int checked = 0;
    for (std::string line; std::getline(doc, line);)
    {
        if (line.rfind("|", 0) != 0)
        {
            inLayout = false;
            continue;
        }
        if (line.rfind("| Folder |", 0) == 0)
            inLayout = true;
        if (!inLayout || line.rfind("| `", 0) != 0)
            continue;
        // The first cell: one or more folders in backticks.
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at))
        {
            const size_t end = cell.find('`', at + 1);
            ASSERT_NE(end, std::string::npos) << line;
            for (const std::string& folder : Folders(cell.substr(at + 1, end - at - 1)))
            {
                EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
                ++checked;
            }
            at = end + 1;
        }
    }
    EXPECT_GT(checked, 0) << "no layout table found";
}
} // namespace
