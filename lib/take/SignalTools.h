#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace sorvane {

// The transform and the filter that the input check compares sound with
// (see InputCheck).

using Complex = std::complex<double>;

// a × b, written out: std::complex's operator* also checks for infinities
// and NaN (a call per product), which these sums never hold.
inline Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// A radix-2 fast Fourier transform of one size (a power of two).
class Fft
{
public:
    explicit Fft(size_t size);

    size_t size() const { return size_; }

    // In place; the inverse is not divided by the size.
    void transform(std::vector<Complex> &data, bool inverse) const;

private:
    size_t size_;
    std::vector<size_t> reversed_;
    std::vector<Complex> twiddles_;
};

// A second-order section (transposed direct form II), as the audio
// cookbook gives it.
class Biquad
{
public:
    Biquad() = default;     // lets everything through
    static Biquad lowPass(double hz, double q, double rate);
    static Biquad highPass(double hz, double q, double rate);

    double operator()(double x)
    {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0)
    {
    }

    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

} // namespace sorvane
