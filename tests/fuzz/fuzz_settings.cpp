// Fuzzes the settings image: built from any bytes, every key read, the seven
// keys written and the image rebuilt from its own text; what was written
// reads back, and nothing else changed. The folder written is the one read
// with the input's last bytes added, CR, LF and NUL kept: a folder name may
// hold any byte but "/" and NUL, and a break in it must never reach the
// file as a line or section of its own.

#include "storage/line_file.h"
#include "storage/settings_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The reader's blanks at a line's ends: what it trims (CR and LF never reach it).
bool blank(char c) { return static_cast<unsigned char>(c) <= 32 && c != '\r' && c != '\n'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pelmo::SettingsImage image = pelmo::SettingsImage::fromLines(pelmo::splitLines(bytes));
    const bool random = image.readFlag("SETTEI", "Random", false);
    const std::string stored = image.readText("SETTEI", "Directory", "?");
    const std::int32_t index = image.readInteger("SETTEI", "PlayIndex", -1);
    const std::int32_t height = image.readInteger("FORM", "Height", 404);
    const std::int32_t otherHeight = height ^ 1; // differs from it, any value in range
    (void)pelmo::parseInteger(bytes);

    // A line file keeps no blanks at a value's ends: those are not compared.
    std::string folder = image.readText("SETTEI", "Directory", "");
    folder += bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 16));
    while (!folder.empty() && blank(folder.back()))
        folder.pop_back();
    while (!folder.empty() && blank(folder.front()))
        folder.erase(folder.begin());
    const bool fits = folder.find_first_of("\r\n") == std::string::npos;

    image.writeFlag("SETTEI", "Random", !random);
    image.writeText("SETTEI", "Directory", folder);
    image.writeInteger("SETTEI", "PlayIndex", index);
    image.writeInteger("FORM", "Height", otherHeight);

    const pelmo::SettingsImage again =
        pelmo::SettingsImage::fromLines(pelmo::splitLines(pelmo::joinLines(image.toLines())));
    if (again.readFlag("SETTEI", "Random", random) != !random
        || again.readText("SETTEI", "Directory", "?") != (fits ? folder : stored)
        || again.readInteger("SETTEI", "PlayIndex", index == 0 ? 1 : 0) != index
        || again.readInteger("FORM", "Height", height) != otherHeight)
        std::abort();
    // No line or section came or went: the image reads back as itself.
    if (again.toLines() != image.toLines())
        std::abort();
    return 0;
}
