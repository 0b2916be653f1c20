#pragma once
// What the fuzz targets share: a folder of their own, made once per process.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace pelmo::fuzz {

// A fresh folder for this process, kept until it ends; in memory when the
// system has a tmpfs there, where the saves' fsync costs nothing.
inline const std::string& scratchFolder()
{
    // Never destroyed, so that the removal at exit can still name it.
    static const std::string& folder = *new std::string([] {
        std::string name = "/dev/shm/pelmo-fuzz-XXXXXX";
        if (!::mkdtemp(name.data())) {
            name = "/tmp/pelmo-fuzz-XXXXXX";
            if (!::mkdtemp(name.data()))
                std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return name;
    }());
    return folder;
}

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace pelmo::fuzz
