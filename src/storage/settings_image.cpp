/*
 * Turns the lines of a settings file into sections and back, and answers typed reads and writes on
 * them. The line reader trims each line and the text around its first "=", so that lookups can
 * compare keys directly and return the rest of the line as the value. Flag reads build on integer
 * reads, and these and text reads share one lookup that searches from the back. The typed writes
 * end in the text write, which changes the very line a read would find.
 */
#include "storage/settings_image.h"

#include <algorithm>

namespace pelmo {

namespace {

// The result is a view into `s`, so the text behind it must outlive it. Tabs, CR and other control
// bytes count as blank.
std::string_view trim(std::string_view s)
{
    // Without the cast, a signed char would make bytes from 128 up negative, and UTF-8 text would
    // be trimmed as blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes must match first: std::equal reads as many characters from `b` as `a` has.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The key of a line: the text before its first "=", or nothing.
std::optional<std::string_view> keyOf(std::string_view line)
{
    // "a=b=c" has the key "a". A line starting with "=" has an empty key, which is not the same as
    // having none.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return line.substr(0, eq);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// The whole text must be a number: a trailing space or letter gives nothing.
std::optional<std::int32_t> parseInteger(std::string_view text)
{
    std::string_view digits = text;
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            digits = text.substr(prefix.size());
            base = 16;
            break;
        }
    }
    bool negative = false;
    // Only decimals take a sign; "$-1" fails in the loop, as "-" is no hexadecimal digit.
    if (base == 10 && !digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    // The negative limit is one higher, so that "-2147483648" still parses; 64 bits hold it as a
    // positive value until the end.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    for (char c : digits) {
        const int d = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Checking after every digit keeps `value` small enough that the next multiplication
        // cannot overflow 64 bits.
        if (value > limit)
            return std::nullopt;
    }
    // "$FFFFFFFF" reaches 4294967295 here and becomes -1.
    if (base == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int32_t>(negative ? -value : value);
}

SettingsImage SettingsImage::fromLines(const std::vector<std::string>& lines)
{
    SettingsImage image;
    for (const std::string& raw : lines) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // A repeated header starts a second section; the two are not merged.
            image.sections_.push_back(Section{std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (image.sections_.empty())
            continue;
        auto& target = image.sections_.back().lines;
        // " a = b = c " is stored as "a=b = c": only the blanks around the first "=" go.
        if (const auto key = keyOf(line)) {
            std::string joined(trim(*key));
            joined += '=';
            joined += trim(line.substr(key->size() + 1));
            target.push_back(std::move(joined));
        } else {
            // A line without "=" matches no key but is kept, so that toLines gives it back.
            target.emplace_back(line);
        }
    }
    return image;
}

std::vector<std::string> SettingsImage::toLines() const
{
    std::vector<std::string> out;
    for (const Section& section : sections_) {
        out.push_back("[" + section.name + "]");
        out.insert(out.end(), section.lines.begin(), section.lines.end());
        out.emplace_back();
    }
    return out;
}

// The pointer goes into sections_ and holds only until a section is added.
const SettingsImage::Section* SettingsImage::findSection(std::string_view name) const
{
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        if (equalIgnoringCase(it->name, name))
            return &*it;
    return nullptr;
}

// The view points into the stored line and is valid until that line changes. "key=" gives an empty
// value, not nothing, so readText then returns empty text instead of the fallback.
std::optional<std::string_view> SettingsImage::findValue(std::string_view section,
                                                         std::string_view key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    // Only the last section of that name is searched; a key held just by an earlier one is not
    // found.
    for (auto it = s->lines.rbegin(); it != s->lines.rend(); ++it) {
        const auto k = keyOf(*it);
        if (k && equalIgnoringCase(*k, key))
            return std::string_view(*it).substr(k->size() + 1);
    }
    return std::nullopt;
}

std::string SettingsImage::readText(std::string_view section, std::string_view key,
                                    std::string_view fallback) const
{
    return std::string(findValue(section, key).value_or(fallback));
}

std::int32_t SettingsImage::readInteger(std::string_view section, std::string_view key,
                                        std::int32_t fallback) const
{
    // A missing key becomes "", which parseInteger rejects, so missing, malformed and out-of-range
    // values all end in the fallback.
    return parseInteger(findValue(section, key).value_or("")).value_or(fallback);
}

bool SettingsImage::readFlag(std::string_view section, std::string_view key, bool fallback) const
{
    // Any nonzero number is true; a word such as "true" is no number and gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void SettingsImage::writeText(std::string_view section, std::string_view key, std::string_view value)
{
    // A break would end the line there and make the rest other lines,
    // sections even: such a value is not written.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return;
    // Sharing the readers' lookup makes a write hit the section they use. The cast is valid
    // because this method is not const.
    Section* s = const_cast<Section*>(findSection(section));
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    std::string line(key);
    line += '=';
    line += value;
    // The last matching line is replaced in place, with the key spelled as given here; earlier
    // duplicates stay.
    for (auto it = s->lines.rbegin(); it != s->lines.rend(); ++it) {
        const auto k = keyOf(*it);
        if (k && equalIgnoringCase(*k, key)) {
            *it = std::move(line);
            return;
        }
    }
    s->lines.push_back(std::move(line));
}

void SettingsImage::writeInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    writeText(section, key, std::to_string(value));
}

void SettingsImage::writeFlag(std::string_view section, std::string_view key, bool value)
{
    writeText(section, key, value ? "1" : "0");
}

} // namespace pelmo
