// Fuzzes the lyrics editor's text path: a lyrics file is read beside an MP3
// as the player starts it, the text is edited as a user types and deletes,
// and saved. A save writes a file that reads back as exactly the text the
// editor showed, or it refuses, writes nothing and leaves the text as it
// was; it refuses only text no encoding can give back (a line break the
// editor cannot hold, or a byte kept from a CP932 file that UTF-8 cannot
// write). The input is the file and the edits, split at its first two bytes.

#include "fuzz_support.h"

#include "base/error.h"
#include "fake_media_player.h"
#include "fake_view.h"
#include "lyrics/lyrics_text.h"
#include "player/player.h"
#include "storage/file_io.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using pelmo::fuzz::Script;

// Characters that CP932 writes as others, cannot hold, holds only in its
// extensions, or that stand for a kept byte; and marks and breaks.
constexpr char32_t kInteresting[] = {
    U'é', U'\u00A0', U'🎵', U'〜', U'～', U'¥', U'‾', U'\uFEFF', U'\u2028', U'\u2029', U'春', U'ア', U'ｱ', U'ﾃ',
    U'ｩ', U'‖', U'∥', U'−', U'－', U'¢', U'¬', U'①', U'ⅰ', U'髙', U'\\', U'~', 0x10FF00, 0x10FF0A, 0x10FF5C,
    0x10FF80, 0x10FF82, 0x10FFA0, 0x10FFE0, 0x10FFFD, 0x10FFFF,
};

char32_t characterFrom(Script& script)
{
    const std::uint8_t b = script.byte();
    if (b < 0x80)
        return b;  // ASCII, NUL, CR and LF included
    if (b < 0xC0)
        return kInteresting[(b - 0x80) % std::size(kInteresting)];
    const char32_t cp = ((char32_t{b} & 0x3F) << 16 | script.word()) % 0x110000;
    return cp >= 0xD800 && cp <= 0xDFFF ? U'\uFFFD' : cp;
}

std::u32string toUtf32(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

std::string toUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool holdsKeptByte(std::u32string_view text)
{
    for (char32_t cp : text)
        if (cp >= pelmo::kEscapedByteBase)
            return true;
    return false;
}

class Editing {
public:
    explicit Editing(const std::string& folder) : folder_(folder), player_(media_, view_, folder) {}

    [[nodiscard]] std::string lyricsPath() const { return folder_ + "/song.txt"; }

    // Starts the song: its lyrics are read and shown. False when they cannot be.
    bool start()
    {
        player_.playlist().add(folder_ + "/song.mp3");
        player_.setPlayIndex(player_.playlist().count() - 1);
        try {
            player_.playEntry();
        } catch (const pelmo::Error&) {
            return false;
        }
        read_ = pelmo::decodeLyrics(pelmo::readFile(lyricsPath()));
        pelmo::fuzz::require(view_.lyrics == read_.text);
        return true;
    }

    void edit(Script& script)
    {
        std::u32string text = toUtf32(view_.lyrics);
        const std::size_t at = script.word() % (text.size() + 1);
        if (script.byte() % 3 == 0) {
            text.erase(at, script.byte() % 8);
        } else {
            const int count = 1 + script.byte() % 4;
            for (int i = 0; i < count; ++i)
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), characterFrom(script));
        }
        view_.lyrics = toUtf8(text);
        player_.lyricsEdited();
    }

    // Saves; what was written is read back by starting the song again, and
    // a second save of it changes no byte.
    void save()
    {
        using pelmo::fuzz::require;
        const std::string shown = view_.lyrics;
        const std::string before = pelmo::readFile(lyricsPath());
        try {
            player_.saveLyrics();
        } catch (const pelmo::Error&) {
            require(pelmo::readFile(lyricsPath()) == before);
            require(view_.lyrics == shown);
            const std::u32string text = toUtf32(shown);
            require(text.find(U'\r') != std::u32string::npos
                    || (read_.encoding == pelmo::TextEncoding::Cp932 && holdsKeptByte(text)));
            return;
        }
        const std::string written = pelmo::readFile(lyricsPath());
        require(pelmo::decodeLyrics(written).text == shown);
        player_.setLyricsLock(false);
        require(start());
        require(view_.lyrics == shown);
        player_.saveLyrics();
        require(pelmo::readFile(lyricsPath()) == written);
    }

private:
    std::string folder_;
    pelmo::testing::FakeMediaPlayer media_;
    pelmo::testing::FakeView view_;
    pelmo::Player player_;
    pelmo::LyricsText read_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, (data[0] << 8) | data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const std::string folder = [] {
        const std::string f = pelmo::fuzz::scratchFolder() + "/lyrics";
        std::filesystem::create_directories(f);
        return f;
    }();

    Editing editing(folder);
    pelmo::writeFileSafely(editing.lyricsPath(), rest.substr(0, split));
    if (!editing.start())
        return 0;
    Script script(rest.substr(split));
    while (!script.done()) {
        // One save in four steps, and always one at the end.
        if (script.byte() % 4 == 0)
            editing.save();
        else
            editing.edit(script);
    }
    editing.save();
    return 0;
}
