#include "PiecewiseRealFft.h"
#include "RealFft.h"
#include "nuvarel/AlignedAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace nuvarel
{
namespace
{
using Floats = std::vector<float, AlignedAllocator<float>>;

double largestDifference (const Floats& a, const Floats& b, std::size_t count)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - b[i]));
    return worst;
}

double peak (const Floats& a, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (static_cast<double> (a[i])));
    return largest;
}

// Done in pieces, the transform is the whole one's to float rounding, both ways, at the
// smallest size and at the sizes the largest levels use.
TEST (PiecewiseRealFft, GivesTheWholeTransformBothWays)
{
    for (const int size : { 16, 64, 8192, 32768 })
    {
        std::mt19937 random (static_cast<unsigned> (size));
        std::normal_distribution<float> gauss;
        Floats time (static_cast<std::size_t> (size));
        for (auto& v : time)
            v = gauss (random);
        const auto bins = static_cast<std::size_t> (size / 2 + 1);

        const RealFft whole (size);
        Floats re (bins), im (bins), scratch (static_cast<std::size_t> (size + 2));
        whole.forward (time.data(), re.data(), im.data(), scratch.data());

        const PiecewiseRealFft piecewise (size);
        PiecewiseRealFft::Work work (size);
        Floats pieceRe (bins), pieceIm (bins);
        for (int piece = 0; piece < PiecewiseRealFft::pieces; ++piece)
            piecewise.forward (piece, time.data(), pieceRe.data(), pieceIm.data(), work);
        const auto scale = std::max (peak (re, bins), peak (im, bins));
        EXPECT_LT (largestDifference (re, pieceRe, bins) / scale, 1e-5) << size;
        EXPECT_LT (largestDifference (im, pieceIm, bins) / scale, 1e-5) << size;

        // A spectrum that is no real signal's (imaginary parts at DC and Nyquist) is read as
        // the whole inverse reads it.
        im.front() = 0.25f;
        im.back() = -0.5f;
        Floats back (static_cast<std::size_t> (size)), pieceBack (static_cast<std::size_t> (size));
        whole.inverse (re.data(), im.data(), back.data(), scratch.data());
        for (int piece = 0; piece < PiecewiseRealFft::pieces; ++piece)
            piecewise.inverse (piece, re.data(), im.data(), pieceBack.data(), work);
        EXPECT_LT (largestDifference (back, pieceBack, back.size()) / peak (back, back.size()), 1e-5) << size;
    }
}
} // namespace
} // namespace nuvarel
