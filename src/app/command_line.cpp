/*
 * Sorts the arguments in a single pass into files, the program's own switches, skipped toolkit
 * options and the first option it cannot place. Nothing is printed or opened and no file is looked
 * up; the findings are only returned.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelmo {

namespace {

// Qt's options that take the next argument as their value.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",  "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-style", "-stylesheet", "-session", "-display", "-geometry",
    "-title", "-name", "-visual", "-ncols"};
// And those that stand alone.
constexpr std::array<std::string_view, 7> kQtFlags{"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount",
                                                   "-testability", "-graphicssystem"};

// Names must match in full, except -qmljsdebugger=, whose value is attached to it.
bool isQtOption(std::string_view argument)
{
    return std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), argument) != kQtOptionsWithValue.end()
           || std::find(kQtFlags.begin(), kQtFlags.end(), argument) != kQtFlags.end()
           || argument.starts_with("-qmljsdebugger=");
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    CommandLine line;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Tested first so that after "--" even "--help" is a file. A lone "-" is also taken as a
        // file name, and empty arguments are dropped.
        if (onlyFiles || argument.empty() || argument.front() != '-' || argument == "-") {
            if (argument.empty())
                continue;
            // The path is joined, not tidied: "../a.mp3" in "/home/u" becomes "/home/u/../a.mp3".
            line.files.push_back(argument.front() == '/' ? argument : workingFolder + "/" + argument);
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version" || argument == "-v") {
            line.version = true;
        } else if (!isQtOption(argument)) {
            // The empty string can stand for "none yet" because an empty argument never reaches
            // this branch.
            if (line.unknown.empty())
                line.unknown = argument;
        } else {
            line.ignored.push_back(argument);
            const bool takesValue = std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), argument)
                                    != kQtOptionsWithValue.end();
            // Moving the index on keeps the value from being read as a file: "-style fusion a.mp3"
            // ignores two arguments and leaves one file. An option at the very end is ignored
            // alone.
            if (takesValue && i + 1 < arguments.size())
                line.ignored.push_back(arguments[++i]);
        }
    }
    return line;
}

std::string helpText()
{
    return "使い方: PelmoPlayer [オプション] [ファイル...]\n"
           "\n"
           "再生リストを再生し、再生した曲に印を付けるプレーヤーです。\n"
           "ファイルを指定すると、.pml・.m3u・.m3u8 のファイルは再生リストとして開き\n"
           "（最初の一つだけ。リストに曲があるときは、置き換える前に確かめます）、\n"
           "そのほかのファイルはリストの最後に追加します。フォルダーを指定すると、\n"
           "フォルダーの追加と同じく、その中の曲を追加します。PelmoPlayer が\n"
           "すでに動いているときは、そのウィンドウにファイルを渡します。\n"
           "\n"
           "  -h, --help     この説明を表示して終了します\n"
           "  -v, --version  版を表示して終了します\n"
           "  --             これより後はすべてファイル名として扱います\n";
}

} // namespace pelmo
