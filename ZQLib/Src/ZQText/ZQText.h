// A table of localised messages, looked up by textual ID (or by number in a ".dat" table) and returned in the
// engine's multi-byte text encoding, ready to be drawn.
//
// Message files:
//  - ".dat": a compiled string table (ZQText_StringTable.h), the form the game ships per language;
//  - ".txt": NUL-separated entries "ID:text"; entries starting with '#' are comments; a file without NUL bytes
//    is taken as 8-bit character codes and re-encoded;
//  - any other name of an existing file: the older compiled form (big-endian message records of 16-bit text).
#pragma once

#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText_StringTable.h"

#include <cstdarg>
#include <cstdint>
#include <type_traits>

// One argument of MessageToString: a number (printed by "%n" in decimal, by "&n" in hexadecimal) or a string
// (printed by "$n"). Anything else does not convert, so a call cannot pass what the message cannot print.
class tZQTextArg
{
  public:
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    tZQTextArg(T value) : m_Word(static_cast<uint32_t>(static_cast<int64_t>(value))), m_pText(nullptr), m_bText(false)
    {
    }
    tZQTextArg(const char* text) : m_Word(0), m_pText(text), m_bText(true) {}
    tZQTextArg(char* text) : m_Word(0), m_pText(text), m_bText(true) {}

    bool IsText() const { return m_bText; }
    uint32_t GetWord() const { return m_Word; }
    const char* GetText() const { return m_pText; }

  private:
    uint32_t m_Word;
    const char* m_pText;
    bool m_bText;
};

class tZQText
{
  public:
    static constexpr long STRING_SIZE = 2048;
    static constexpr int32_t MAX_ARGS = 10; // "%0" to "%9"

    explicit tZQText(const char* pName);
    tZQText(long MaxSize, long MaxMessages);
    ~tZQText();
    tZQText(const tZQText&) = delete;
    tZQText& operator=(const tZQText&) = delete;

    bool ClaimMessages(long MaxSize, long MaxMessages, bool UsingBinFile);
    bool LoadMessages(const char* pName);
    bool LoadDAT(const char* Path);
    bool LoadTXT(const char* pName);
    void ReleaseMessages();

    // Never null: a missing ID gives the ID itself back.
    const char* MessageLookUp(const char* MessageID) const;
    const char* MessageLookUp(int32_t MessageID) const;
    int32_t GetStringID(const char* pIDText) const;

    // The message with its arguments, in one buffer shared by all tables (valid until the next call). In the
    // message "%n", "$n" and "&n" print argument n (0 to 9) as a decimal number, a string and a hexadecimal
    // number; "%%", "$$" and "&&" print the character; "\\n", "\\t" and "\\\\" (a doubled backslash and the
    // letter) print a line feed, a tab and a backslash. A reference to an argument that was not passed, or of
    // the other kind, is copied as it stands. The text is cut at a character boundary to fit the buffer.
    template <typename... tArgs> char* MessageToString(const char* MessageID, tArgs... args) const
    {
        if constexpr (sizeof...(tArgs) == 0)
            return MessageToStringArgs(MessageID, nullptr, 0);
        else
        {
            const tZQTextArg list[] = {tZQTextArg(args)...};
            return MessageToStringArgs(MessageID, list, static_cast<int32_t>(sizeof...(tArgs)));
        }
    }
    char* MessageToStringArgs(const char* MessageID, const tZQTextArg* args, int32_t count) const;
    // The same from a variable argument list. pArgKinds says what the list holds, one character per argument in
    // order: 's' a string (const char*), any other character an int. Only those arguments are read (at most 10),
    // so a message that refers to more, or to another kind, cannot reach past what was passed.
    char* MessageToStringVA(const char* MessageID, const char* pArgKinds, va_list args) const;

    // The language code ("en", "de", ...), with the locality's region appended ("enGB") when a locality is set
    // and the language-and-region pair is among the supported cultures (pSupportedLangs: comma-separated culture
    // codes; null: the built-in list). OverrideLanguage -1 means the system language.
    static const char* GetLanguageAbbreviation(tZQSysLanguage OverrideLanguage, const char* pSupportedLangs);

    int32_t GetMessageCount() const { return m_NoOfMessages; }
    const tZQText_StringTable& GetStringTable() const { return m_StringTableBin; }

  private:
    bool LoadOldFormat(const char* pName, long fileSize);
    void SortIDs();
    bool ClaimIDTable(int32_t messages);
    void FailLoad();

    int32_t m_NoOfMessages;
    int32_t m_MaxMessages;
    int32_t m_MaxSize;
    char* m_pText;
    char** m_ppMessageIDs;
    tZQText_StringTable m_StringTableBin;

    static char m_String[STRING_SIZE];
};

extern tZQText gZQText;
extern tZQText gCorvaneMSText;
