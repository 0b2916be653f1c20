// Fuzzes the settings image: built from any bytes, every key read, the seven
// keys written and the image rebuilt from its own text; what was written
// reads back.

#include "storage/line_file.h"
#include "storage/settings_image.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pelmo::SettingsImage image = pelmo::SettingsImage::fromLines(pelmo::splitLines(bytes));
    const bool random = image.readFlag("SETTEI", "Random", false);
    const std::string folder = image.readText("SETTEI", "Directory", "");
    const std::int32_t index = image.readInteger("SETTEI", "PlayIndex", -1);
    const std::int32_t height = image.readInteger("FORM", "Height", 404);
    (void)pelmo::parseInteger(bytes);

    // Values as a close writes them; the folder keeps no line breaks and no
    // blanks at its ends (a line file cannot hold them).
    std::string cleanFolder;
    for (char c : folder)
        if (c != '\r' && c != '\n' && c != '\0')
            cleanFolder += c;
    while (!cleanFolder.empty() && static_cast<unsigned char>(cleanFolder.back()) <= 32)
        cleanFolder.pop_back();
    while (!cleanFolder.empty() && static_cast<unsigned char>(cleanFolder.front()) <= 32)
        cleanFolder.erase(cleanFolder.begin());
    image.writeFlag("SETTEI", "Random", !random);
    image.writeText("SETTEI", "Directory", cleanFolder);
    image.writeInteger("SETTEI", "PlayIndex", index);
    image.writeInteger("FORM", "Height", height - 1);

    const pelmo::SettingsImage again =
        pelmo::SettingsImage::fromLines(pelmo::splitLines(pelmo::joinLines(image.toLines())));
    if (again.readFlag("SETTEI", "Random", random) != !random
        || again.readText("SETTEI", "Directory", "?") != cleanFolder
        || again.readInteger("SETTEI", "PlayIndex", index == 0 ? 1 : 0) != index
        || again.readInteger("FORM", "Height", height) != height - 1)
        std::abort();
    return 0;
}
