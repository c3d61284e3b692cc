#pragma once

#include <unistd.h>
#include <utility>

namespace sorvane {

// Owns a file descriptor and closes it when it goes (-1: owns none).
struct Descriptor
{
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(Descriptor &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd, -1); }
    // Closes the descriptor now (when it owns one).
    void reset()
    {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
};

} // namespace sorvane
