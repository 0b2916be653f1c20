// The lyrics beside an MP3: found and shown when the MP3 starts, kept while
// locked, saved back over the same file.

#include "base/error.h"
#include "base/paths.h"
#include "player/player.h"
#include "storage/file_io.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace pelmo {

namespace {

std::size_t longestLine(std::string_view bytes)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\n'); ; end = bytes.find('\n', start)) {
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        longest = std::max(longest, stop - start);
        if (end == std::string_view::npos)
            return longest;
        start = end + 1;
    }
}

} // namespace

void Player::lyricsStep(const std::string& path)
{
    if (lyricsLock_)
        return;
    const std::string_view ext = extensionOf(path);
    if (ext != ".mp3" && ext != ".MP3")
        return;
    const std::string base = path.substr(0, path.size() - 3);
    std::string candidate;
    if (fileExists(base + "txt"))
        candidate = base + "txt";
    else if (fileExists(base + "TXT"))
        candidate = base + "TXT";
    else {
        // No lyrics file, no save target: "song." names some other file.
        lyricsFile_.clear();
        lyricsEncoding_ = TextEncoding::Utf8;
        view_.showLyrics("");
        view_.showLyricsEnabled(false);
        return;
    }
    // The name is taken only once the load has succeeded, so a save never
    // writes these lyrics into another song's file.
    std::string bytes = readFile(candidate, kLyricsFileLimit);
    if (longestLine(bytes) > kLyricsLineLimit)
        throw cannotOpenError(candidate);
    LyricsText lyrics = decodeLyrics(std::move(bytes));
    lyricsFile_ = std::move(candidate);
    lyricsEncoding_ = lyrics.encoding;
    if (lyrics.text != view_.lyricsText()) {
        view_.showLyrics(lyrics.text);
        lyricsEdited();
    }
    view_.showLyricsEnabled(true);
    setLyricsLock(false);
}

void Player::saveLyrics()
{
    if (!fileExists(lyricsFile_))
        return;
    // Written only when the file will read back as the text shown. The
    // user's own file: in a folder they may not write, it is rewritten in place.
    const std::optional<std::string> bytes = encodeLyrics(view_.lyricsText(), lyricsEncoding_);
    if (!bytes)
        throw lyricsEncodingError(lyricsFile_);
    writeFileSafely(lyricsFile_, *bytes, NoTemporaryFile::RewritesInPlace);
}

void Player::toggleLyricsLock()
{
    setLyricsLock(!lyricsLock_);
}

void Player::setLyricsLock(bool on)
{
    lyricsLock_ = on;
    view_.showLyricsLock(on);
}

} // namespace pelmo
