/*
 * Works out the tables of a Fourier transform once for its size, then uses them for each
 * transform: the data is put in bit-reversed order and combined in passes of doubling length. Sets
 * up low-pass and high-pass filters from a frequency, a Q and a sample rate.
 */
#include "take/SignalTools.h"

#include <cmath>
#include <utility>

namespace sorvane {

Fft::Fft(size_t size) : size_(size), reversed_(size), twiddles_(size / 2)
{
    int bits = 0;
    while ((size_t(1) << bits) < size)
        ++bits;
    // Each index gets its bits in reverse order: with size 8, index 1 (001) gets 4 (100).
    for (size_t i = 0; i < size; ++i) {
        size_t reversed = 0;
        for (int bit = 0; bit < bits; ++bit)
            if (i & (size_t(1) << bit))
                reversed |= size_t(1) << (bits - 1 - bit);
        reversed_[i] = reversed;
    }
    for (size_t i = 0; i < size / 2; ++i)
        twiddles_[i] = std::polar(1.0, -2 * M_PI * double(i) / double(size));
}

void Fft::transform(std::vector<Complex> &data, bool inverse) const
{
    // Each pair is swapped once, from its lower index; a second swap would undo the first.
    for (size_t i = 0; i < size_; ++i)
        if (i < reversed_[i])
            std::swap(data[i], data[reversed_[i]]);
    for (size_t length = 2; length <= size_; length *= 2) {
        const size_t half = length / 2, step = size_ / length;
        for (size_t start = 0; start < size_; start += length) {
            for (size_t k = 0; k < half; ++k) {
                const Complex w = inverse ? std::conj(twiddles_[k * step]) : twiddles_[k * step];
                const Complex odd = times(data[start + k + half], w);
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

// The constructor divides by 1 + alpha. At 0 Hz the gain is 1.
Biquad Biquad::lowPass(double hz, double q, double rate)
{
    const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highPass(double hz, double q, double rate)
{
    const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

} // namespace sorvane
