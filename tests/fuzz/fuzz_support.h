#pragma once
// What the fuzz targets share: a folder of their own, made once per process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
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

// Reads a fuzz input as a script of choices; past its end it gives zeros.
class Script {
public:
    explicit Script(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    std::uint16_t word()
    {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&choices)[N])
    {
        return choices[byte() % N];
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

} // namespace pelmo::fuzz
