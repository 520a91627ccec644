/*
 * Walks argv once from argv[1] on, turning --help and --version into an action until "--" ends the
 * options. Every other argument is appended to Path with one blank between. "--" also sets how
 * many arguments the toolkit may read. HelpText and VersionText build what those two actions
 * print.
 */
#include "editor/CommandLine.h"

#include <string_view>

namespace rowsmith {

namespace commandline {

Parsed Parse(int Argc, const char* const* Argv) {
    Parsed parsed;
    // With no "--" the toolkit may read every argument, so the count starts at Argc.
    parsed.ToolkitArgumentCount = Argc;
    bool options = true;
    bool first = true;
    for (int i = 1; i < Argc; ++i) {
        const std::string_view argument = Argv[i];
        if (options) {
            // Example: rowsmith -x -- --help gives ToolkitArgumentCount 2 and Path "-x --help",
            // because the second option check is skipped once options is false.
            if (argument == "--") {
                options = false;
                parsed.ToolkitArgumentCount = i;
                continue;
            }
            if (argument == "--help" || argument == "--version") {
                // Only an action still at Open changes, so "--version --help" ends as Version.
                if (parsed.Action == StartAction::Open)
                    parsed.Action = argument == "--help" ? StartAction::Help : StartAction::Version;
                continue;
            }
        }
        // A flag is used rather than Path.empty(), so an empty argument still counts as a part: ""
        // followed by "a" gives " a".
        if (!first)
            parsed.Path += ' ';
        parsed.Path += argument;
        first = false;
    }
    return parsed;
}

std::string HelpText() {
    return "使い方: rowsmith [ファイル名]\n"
           "ファイルを行の一覧として開きます。ファイル名がなければ、空の一覧で始めます。\n"
           "引数が二つ以上あるときは、空白ひとつでつないだものをファイル名とします。\n"
           "引用符も名前の一部です。\n"
           "\n"
           "  --help     この説明を表示して終了します\n"
           "  --version  バージョンを表示して終了します\n"
           "  --         これより後の引数はすべてファイル名です（「-」で始まる名前に）\n";
}

std::string VersionText(int Major, int Minor) {
    // VersionText(1, 2) gives "Rowsmith version 1.2" and a line feed.
    return "Rowsmith version " + std::to_string(Major) + "." + std::to_string(Minor) + "\n";
}

} // namespace commandline

} // namespace rowsmith
