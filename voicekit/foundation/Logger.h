// The kit's process-wide diagnostic sink, with a level and a display setting that the host may change.
#pragma once

#include <cstdarg>

namespace Tivrel::Foundation
{

class Logger
{
  public:
    Logger() = default;
    virtual ~Logger() = default;
    virtual void Write(const char* format, va_list arguments) = 0;

    static void SetLogLevel(unsigned char level);
    static void SetLogDisplay(unsigned char display);
    // Installs the logger; the one installed before is not freed (its owner keeps it).
    static void SetLogger(Logger* logger);

    static unsigned char s_iLogLevel;
    static unsigned char s_iLoggerDisplay;
    static Logger* s_pLogger;
};

// Writes to the console's report output.
class ConsoleLogger : public Logger
{
  public:
    void Write(const char* format, va_list arguments) override;
};

} // namespace Tivrel::Foundation
