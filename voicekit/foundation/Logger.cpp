/*
 * Holds the log settings shared by the whole program and sends console output, format and
 * arguments unchanged, to the system's report function.
 */
#include "voicekit/foundation/Logger.h"

#include "Platform/OS/OS.h"

namespace Tivrel::Foundation
{

unsigned char Logger::s_iLogLevel = 0x23;
unsigned char Logger::s_iLoggerDisplay = 0x07;
Logger* Logger::s_pLogger = nullptr;

void Logger::SetLogLevel(unsigned char level)
{
    s_iLogLevel = level;
}

void Logger::SetLogDisplay(unsigned char display)
{
    s_iLoggerDisplay = display;
}

void Logger::SetLogger(Logger* logger)
{
    // Only the pointer is stored; the logger it replaces is not deleted.
    s_pLogger = logger;
}

void ConsoleLogger::Write(const char* format, va_list arguments)
{
    OSVReport(format, arguments);
}

} // namespace Tivrel::Foundation
