/*
 * Reads and writes integers one byte at a time with shifts, so the result does not depend on the
 * host's byte order and the pointer needs no alignment; no length is checked, so the caller must
 * have all 2, 4 or 8 bytes there.
 */
#pragma once

#include <cstdint>

namespace sorvane {

// Numbers as file formats store them: RIFF (WAV) little-endian, Standard
// MIDI Files big-endian.
inline uint32_t littleEndian32(const void *bytes)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t littleEndian16(const void *bytes)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    // The bytes 0x34 0x12 give 0x34 | 0x1200 = 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

inline void putLittleEndian32(char *bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
}

inline void putLittleEndian64(char *bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
}

inline uint32_t bigEndian32(const void *bytes)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace sorvane
