#pragma once
// The settings file held in memory as an ordered list of sections, each an
// ordered list of lines, so that a rewrite keeps every other section and line
// in place. Section names and keys are compared without regard to ASCII
// case; of several equal names the last counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

// A decimal integer with optional sign in the 32-bit range, or "$", "x", "X",
// "0x", "0X" and hexadecimal digits up to FFFFFFFF taken as a 32-bit pattern.
[[nodiscard]] std::optional<std::int32_t> parseInteger(std::string_view text);

class SettingsImage {
public:
    // Comments, blank lines and lines before the first header are dropped;
    // key lines are kept with no spaces around their first "=".
    [[nodiscard]] static SettingsImage fromLines(const std::vector<std::string>& lines);
    // Each section as its header, its lines and one empty line.
    [[nodiscard]] std::vector<std::string> toLines() const;

    [[nodiscard]] std::string readText(std::string_view section, std::string_view key,
                                       std::string_view fallback) const;
    [[nodiscard]] std::int32_t readInteger(std::string_view section, std::string_view key,
                                           std::int32_t fallback) const;
    [[nodiscard]] bool readFlag(std::string_view section, std::string_view key, bool fallback) const;

    // A value holding CR or LF cannot be one line: the key keeps what it had.
    void writeText(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeFlag(std::string_view section, std::string_view key, bool value);

private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };

    [[nodiscard]] const Section* findSection(std::string_view name) const;
    [[nodiscard]] std::optional<std::string_view> findValue(std::string_view section,
                                                            std::string_view key) const;

    std::vector<Section> sections_;
};

} // namespace pelmo
