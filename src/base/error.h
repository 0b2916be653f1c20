#pragma once
// The one failure type of the player. Its message is the text the error box
// shows (before the full-stop rule), in UTF-8 with paths as their raw bytes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmo {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "リストのインデックスが範囲を超えています (%d)"
[[nodiscard]] Error listIndexError(std::int64_t index);
// "ファイル %s は開けません": a file cannot be opened for reading.
[[nodiscard]] Error cannotOpenError(std::string_view path);
// "ファイル %s を作成できません": a file cannot be created for writing.
[[nodiscard]] Error cannotCreateError(std::string_view path);
// "ファイル %s に歌詞を保存できません (表示どおりに書ける文字コードがありません)":
// no encoding gives the editor's text back.
[[nodiscard]] Error lyricsEncodingError(std::string_view path);
// "ストリームへの書き込みエラー": a write came up short.
[[nodiscard]] Error writeError();
// "ファイル %s は音声ファイルではありません": a file that holds no sound
// (text, a picture, a video without sound).
[[nodiscard]] Error notAudioFileError(std::string_view path);
// "ファイル %s を再生するデコーダーがありません": sound in a format nothing
// installed decodes.
[[nodiscard]] Error noDecoderError(std::string_view path);
// "ファイル %s を読み込めません": a file that opened fails as it is read.
[[nodiscard]] Error readError(std::string_view path);
// "MCI デバイスがありません": a media command with no device open.
[[nodiscard]] Error noDeviceError();

// The error box text: the message, plus "." when it is not empty and its last
// character sorts after "." (a letter or a Japanese character gets one, ")" not).
[[nodiscard]] std::string errorBoxText(std::string_view message);

} // namespace pelmo
