#include "base/error.h"

namespace pelmo {

namespace {

// "ファイル <path> <what>": the shape of every message about one file.
Error aboutFile(std::string_view path, std::string_view what)
{
    return Error("ファイル " + std::string(path) + " " + std::string(what));
}

} // namespace

Error listIndexError(std::int64_t index)
{
    return Error("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
}

Error cannotOpenError(std::string_view path)
{
    return aboutFile(path, "は開けません");
}

Error cannotCreateError(std::string_view path)
{
    return aboutFile(path, "を作成できません");
}

Error lyricsEncodingError(std::string_view path)
{
    return aboutFile(path, "に歌詞を保存できません (表示どおりに書ける文字コードがありません)");
}

Error notAudioFileError(std::string_view path)
{
    return aboutFile(path, "は音声ファイルではありません");
}

Error noDecoderError(std::string_view path)
{
    return aboutFile(path, "を再生するデコーダーがありません");
}

Error readError(std::string_view path)
{
    return aboutFile(path, "を読み込めません");
}

Error writeError() { return Error("ストリームへの書き込みエラー"); }

Error noDeviceError() { return Error("MCI デバイスがありません"); }

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // The last byte of a multi-byte UTF-8 character is 0x80..0xBF, above ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace pelmo
