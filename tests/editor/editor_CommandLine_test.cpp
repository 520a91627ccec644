// The command line as Linux programs read it: the arguments are the name's
// bytes as the shell left them; --help, --version and -- are the options.
#include "editor/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rowsmith;
using namespace rowsmith::commandline;

// Each row lists the arguments after the program's name and what Parse must make of them; the loop
// puts "rowsmith" first as argv[0].
TEST(CommandLine, ArgumentsAreTheNameAsItStands) {
    struct Row {
        const char* name;
        std::vector<const char*> arguments; // after the program's name
        StartAction action;
        std::string path;
        // In every row this is 1 plus the arguments before any "--"; the "--" and all after it are
        // withheld, so "a", "--", "--version" gives 2.
        int toolkit; // arguments the toolkit may read, the program's name included
    };
    const Row rows[] = {
        {"none", {}, StartAction::Open, "", 1},
        {"one name, quotes and all",
         {"my \"quoted\" name.txt"},
         StartAction::Open,
         "my \"quoted\" name.txt",
         2},
        {"bytes that are no UTF-8", {"caf\xE9.txt"}, StartAction::Open, "caf\xE9.txt", 2},
        {"several joined by single blanks", {"two", "words.txt"}, StartAction::Open, "two words.txt", 3},
        {"blanks inside kept", {" a  b ", "\"c\""}, StartAction::Open, " a  b  \"c\"", 3},
        {"--help", {"--help"}, StartAction::Help, "", 2},
        {"--version", {"--version"}, StartAction::Version, "", 2},
        {"the first option wins", {"--version", "--help"}, StartAction::Version, "", 3},
        {"-- ends the options", {"--", "--help"}, StartAction::Open, "--help", 1},
        {"-- only once", {"--", "--", "x"}, StartAction::Open, "-- x", 1},
        {"a name before --", {"a", "--", "--version"}, StartAction::Open, "a --version", 2},
        {"other dashes are names", {"-", "-x", "--helpful"}, StartAction::Open, "- -x --helpful", 4},
    };
    // SCOPED_TRACE tags each failure with the row's name, so a failing row can be told apart
    // inside the one test.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<const char*> argv{"rowsmith"};
        argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
        const Parsed parsed = Parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.Action, r.action);
        EXPECT_EQ(parsed.Path, r.path);
        EXPECT_EQ(parsed.ToolkitArgumentCount, r.toolkit);
    }
}

TEST(CommandLine, HelpAndVersionTexts) {
    const std::string help = HelpText();
    // rfind from position 0 can only match at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ(help.rfind("使い方: rowsmith [ファイル名]\n", 0), 0u);
    // "--" is looked for with two trailing blanks, so it must find its own entry and not the "--"
    // inside "--help" or "--version".
    for (const char* option : {"--help", "--version", "--  "})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(help.back(), '\n');
    // The minor number follows the point as given: 1 and 23 give "1.23".
    EXPECT_EQ(VersionText(1, 23), "Rowsmith version 1.23\n");
}
