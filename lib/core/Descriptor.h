#pragma once

#include <unistd.h>

namespace sorvane {

// Owns a file descriptor and closes it when it goes (-1: owns none).
struct Descriptor
{
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace sorvane
