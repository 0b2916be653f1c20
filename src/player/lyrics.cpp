// The lyrics beside an MP3: found and shown when the MP3 starts, kept while
// locked, saved back over the same file.

#include "base/paths.h"
#include "player/player.h"
#include "storage/file_io.h"

namespace pelmo {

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
        lyricsFile_ = base;
        lyricsEncoding_ = TextEncoding::Utf8;
        view_.showLyrics("");
        view_.showLyricsEnabled(false);
        return;
    }
    // The name is taken only once the load has succeeded, so a save never
    // writes these lyrics into another song's file.
    LyricsText lyrics = decodeLyrics(readFile(candidate, kLyricsFileLimit));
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
    writeFileSafely(lyricsFile_, encodeLyrics(view_.lyricsText(), lyricsEncoding_));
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
