// The command line, read as Linux programs read theirs: the shell has taken
// out the quoting already, so every argument is bytes of a file name as it
// stands, double quotes and all.
#pragma once

#include <string>

namespace rowsmith {

namespace commandline {

enum class StartAction {
    Open,    // start the window, with the file Path names when it exists
    Help,    // print HelpText() and end
    Version, // print VersionText() and end
};

struct Parsed {
    StartAction Action = StartAction::Open;
    // The arguments that are not options, joined by single blanks, byte for
    // byte: a name with blanks needs no quotes.
    std::string Path;
    // How many arguments from argv[0] on the toolkit may read for its own
    // options: none after "--", which are names whatever they look like.
    int ToolkitArgumentCount = 0;
};

// --help and --version anywhere before "--" (the first one given wins);
// "--" ends the options and is itself left out; everything else is a part
// of the name.
Parsed Parse(int Argc, const char* const* Argv);

// What --help and --version print, each ending with a line feed.
std::string HelpText();
std::string VersionText(int Major, int Minor);

} // namespace commandline

} // namespace rowsmith
