// The host link's mailbox over any bytes: the input is the tool's mail file, which the link reads and takes away.
#include "Platform/DVD/DVD.h"
#include "Platform/HIO2/HIO2.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string s_Root;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_Root.empty())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zqhio2fuzz-XXXXXX").string();
        s_Root = mkdtemp(pattern.data());
        std::filesystem::create_directory(s_Root + "/hio2");
        DVDHost_SetOutputRoot(s_Root.c_str());
        HIO2Init();
        std::atexit([] { std::filesystem::remove_all(s_Root); });
    }
    static int s_Mails = 0;
    HIO2Handle handle = HIO2Open(
        HIO2_DEVICE_FOLDER, [](HIO2Handle) { ++s_Mails; }, nullptr);
    if (handle == HIO2_INVALID_HANDLE_VALUE)
        __builtin_trap();
    std::ofstream(s_Root + "/hio2/mail.in", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    HIO2Host_Poll();
    uint32_t mail = 0;
    (void)HIO2ReadMailbox(handle, &mail);
    if (std::filesystem::exists(s_Root + "/hio2/mail.in"))
        __builtin_trap(); // a mail file is always taken away
    HIO2Close(handle);
    return 0;
}
