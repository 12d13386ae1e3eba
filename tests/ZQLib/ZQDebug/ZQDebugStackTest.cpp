// The stack trace, the map file's symbols and the program's own symbols.
#include "ZQDebug/ZQDebug.h"

#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/ZQDebug/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any map loaded before with one that names nothing, so that traces fall back on the program's symbols.
void ForgetMapSymbols()
{
    tTempDataRoot root;
    root.Write("none.map", ".text section layout\n.ctors section layout\n");
    ASSERT_TRUE(ZQDebug_LoadSymbols("none"));
    ASSERT_EQ(ZQDebug_GetNumSymbols(), 0);
}

struct tSymbolCase
{
    const char* name;
    unsigned long start;
    unsigned long end;
};

TEST(MapSymbols, SymbolLinesBetweenTheTextAndCtorsHeadingsAreRead)
{
    tTempDataRoot root;
    root.Write("Solmar.map", Fixture("Game.map"));
    ASSERT_TRUE(ZQDebug_LoadSymbols("Solmar"));
    const tSymbolCase expected[] = {
        {"ZQSys_Main\tZQSysStartUp.o", 0x80005000, 0x80005040},
        {"zqmain \tMain.o", 0x80005040, 0x80005060},
        {"TabIndented\tTab.o", 0x80005190, 0x800051C0},
        {"Inner \tInner.o", 0x800051C0, 0x800051C8},
        {"Outer \tOuter.o", 0x800051C0, 0x800051D0},
    };
    ASSERT_EQ(ZQDebug_GetNumSymbols(), static_cast<long>(std::size(expected)));
    for (long i = 0; i < ZQDebug_GetNumSymbols(); ++i)
    {
        const tSymbolInfo& symbol = ZQDebug_GetSymbols()[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(symbol.pName, expected[i].name);
        EXPECT_EQ(symbol.pModule, nullptr);
        EXPECT_EQ(symbol.StartAddress, expected[i].start);
        EXPECT_EQ(symbol.EndAddress, expected[i].end);
    }
}

TEST(MapSymbols, EmptyOrMissingFilesLoadNothing)
{
    ForgetMapSymbols();
    tTempDataRoot root;
    root.Write("empty.map", "");
    EXPECT_FALSE(ZQDebug_LoadSymbols("empty"));
    EXPECT_FALSE(ZQDebug_LoadSymbols("absent"));
    EXPECT_EQ(ZQDebug_GetNumSymbols(), 0);
}

// A symbol line of the map, its name from column 37.
std::string SymbolLine(unsigned long address, const std::string& name)
{
    char line[96];
    std::snprintf(line, sizeof line, "%08lx 000010 %08lx %08lx  4 ", address - 0x80000000, address, address);
    return line + name + "\n";
}

TEST(MapSymbols, ReadingStopsAtTheTablesCapacity)
{
    std::string map = ".text section layout\n";
    for (long i = 0; i < ZQDEBUG_MAX_SYMBOLS + 5; ++i)
        map += SymbolLine(0x80000000 + 0x10 * static_cast<unsigned long>(i), "f" + std::to_string(i));
    tTempDataRoot root;
    root.Write("big.map", map);
    const long failsBefore = g_TotalAssertFails;
    ASSERT_TRUE(ZQDebug_LoadSymbols("big.map"));
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1); // "Not enough symbols", once
    ASSERT_EQ(ZQDebug_GetNumSymbols(), ZQDEBUG_MAX_SYMBOLS);
    const tSymbolInfo& last = ZQDebug_GetSymbols()[ZQDEBUG_MAX_SYMBOLS - 1];
    EXPECT_STREQ(last.pName, ("f" + std::to_string(ZQDEBUG_MAX_SYMBOLS - 1)).c_str());
    EXPECT_EQ(last.StartAddress, 0x80000000 + 0x10 * static_cast<unsigned long>(ZQDEBUG_MAX_SYMBOLS - 1));
}

TEST(MapSymbols, AShortLineAtTheEndOfTheFileIsNoSymbol)
{
    // Without a line break the last line ends on the file's last byte: nothing after it may be read as its name.
    tTempDataRoot root;
    root.Write("cut.map", ".text section layout\n" + SymbolLine(0x80001000, "whole") + "00000010 000010 8000");
    ASSERT_TRUE(ZQDebug_LoadSymbols("cut.map"));
    ASSERT_EQ(ZQDebug_GetNumSymbols(), 1);
    EXPECT_STREQ(ZQDebug_GetSymbols()[0].pName, "whole");
}

TEST(StackTrace, AddressesAreNamedByTheSymbolThatHoldsThem)
{
    tTempDataRoot root;
    root.Write("Solmar.map", Fixture("Game.map"));
    ASSERT_TRUE(ZQDebug_LoadSymbols("Solmar"));
    ZQDebug_ClearStack();
    const unsigned long addresses[] = {0x80005000, 0x8000503F, 0x80005040, 0x800051C4, 0x800051CC, 0x80009000};
    for (unsigned long address : addresses)
        MSDebug_FindFunction(address);
    const char* expected[] = {"ZQSys_Main\tZQSysStartUp.o",
                              "ZQSys_Main\tZQSysStartUp.o",
                              "zqmain \tMain.o",
                              "Outer \tOuter.o", // two symbols hold it and neither has a module: the last
                              "Outer \tOuter.o",
                              "(Unknown static function)"};
    ASSERT_EQ(ZQDebug_GetStackDepth(), 6);
    for (long i = 0; i < 6; ++i)
    {
        EXPECT_EQ(ZQDebug_GetStackAddress(i), addresses[i]);
        EXPECT_STREQ(ZQDebug_GetStackFunction(i), expected[i]);
    }
    EXPECT_EQ(ZQDebug_GetStackAddress(6), 0u);
    EXPECT_STREQ(ZQDebug_GetStackFunction(6), "");
    EXPECT_STREQ(ZQDebug_GetStackFunction(-1), "");
}

TEST(StackTrace, ATraceHoldsAtMost32Addresses)
{
    ForgetMapSymbols();
    ZQDebug_ClearStack();
    for (unsigned long i = 0; i < 40; ++i)
        MSDebug_FindFunction(0x1000 + i);
    EXPECT_EQ(ZQDebug_GetStackDepth(), ZQDEBUG_MAX_STACK);
    EXPECT_EQ(ZQDebug_GetStackAddress(ZQDEBUG_MAX_STACK - 1), 0x1000u + ZQDEBUG_MAX_STACK - 1);
}

namespace deep
{
__attribute__((noinline)) void InnermostCaller(int depth)
{
    if (depth > 0)
        InnermostCaller(depth - 1);
    else
        ZQDebug_TraceStack();
    asm volatile(""); // keeps the recursive call from becoming a jump
}

template <class T> struct tHolder
{
    __attribute__((noinline)) static void Trace(T value)
    {
        InnermostCaller(static_cast<int>(value));
        asm volatile(""); // keeps the call from becoming a jump, which would leave this frame out
    }
};
} // namespace deep

TEST(StackTrace, TheProgramsOwnSymbolsNameTheCallersDemangled)
{
    ForgetMapSymbols();
    deep::tHolder<long>::Trace(2);
    ASSERT_GE(ZQDebug_GetStackDepth(), 5);
    // The trace starts with the caller of the trace: three levels of the recursion, then the template.
    for (long i = 0; i < 3; ++i)
        EXPECT_STREQ(ZQDebug_GetStackFunction(i), "(anonymous namespace)::deep::InnermostCaller(int)") << i;
    EXPECT_STREQ(ZQDebug_GetStackFunction(3), "(anonymous namespace)::deep::tHolder<long>::Trace(long)");
    EXPECT_NE(std::string(ZQDebug_GetStackFunction(4)).find("TheProgramsOwnSymbolsNameTheCallersDemangled"),
              std::string::npos);
    EXPECT_NE(ZQDebug_GetStackAddress(0), 0u);
}

TEST(StackTrace, AMapFileTakesThePlaceOfTheProgramsSymbols)
{
    tTempDataRoot root;
    root.Write("Solmar.map", Fixture("Game.map"));
    ASSERT_TRUE(ZQDebug_LoadSymbols("Solmar"));
    deep::tHolder<long>::Trace(0);
    ASSERT_GE(ZQDebug_GetStackDepth(), 1);
    // The map names none of the host's addresses.
    EXPECT_STREQ(ZQDebug_GetStackFunction(0), "(Unknown static function)");
}
} // namespace
