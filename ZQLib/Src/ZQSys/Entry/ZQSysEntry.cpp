// The program's entry point; the programs compile this file in. Everything it starts lives in the ZQSys
// library, so tests can run the same start-up.
#include "ZQSys/ZQSys.h"

int main(int argc, char** argv)
{
    const int code = ZQSys_Main(argc, argv);
    // Not a jump into ZQSys_Main, even optimised: stack traces end at main, as they should.
    asm volatile("");
    return code;
}
