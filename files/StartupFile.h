// The file named on the command line.
#pragma once

#include <QString>

namespace StartupFile {

// The program's arguments (without the program itself) joined by single
// blanks, with every double quote removed. Nothing else is trimmed or split.
QString PathFromArguments(int argc, const char* const* argv);

// True when Path names an existing regular file (symbolic links followed);
// folders, devices, FIFOs and sockets do not count.
bool IsExistingFile(const QString& Path);

} // namespace StartupFile
