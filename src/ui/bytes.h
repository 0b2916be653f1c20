#pragma once
// The core's bytes and Qt's strings: paths for the file system, and texts
// to show (which may hold names in any encoding).

#include "base/text_encoding.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

namespace pelmo {

// Bytes to show: names that are not UTF-8 decoded or escaped, huge ones cut.
inline QString shownText(std::string_view bytes)
{
    const std::string text = displayText(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path for Qt's file classes.
inline QString pathFromBytes(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A path chosen in Qt back to the file system's bytes.
inline std::string bytesFromPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A local file URL's path with its exact bytes, also when they are not UTF-8.
inline std::string bytesFromUrl(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

} // namespace pelmo
