#pragma once
// Paths and texts between the core's bytes and Qt's strings.

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace pelmo {

// Bytes as the file system's names are shown (UTF-8 on Linux).
inline QString fromBytes(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A path chosen in Qt back to the file system's bytes.
inline std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace pelmo
