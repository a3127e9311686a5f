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
// smallest size and at the sizes the largest levels use, however finely its passes are cut.
TEST (PiecewiseRealFft, GivesTheWholeTransformBothWays)
{
    struct Case
    {
        int size, passPieces;
    };
    for (const auto [size, passPieces] :
         { Case { 16, 1 }, Case { 64, 1 }, Case { 64, 4 }, Case { 8192, 1 }, Case { 32768, 2 }, Case { 65536, 4 } })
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

        const PiecewiseRealFft piecewise (size, passPieces);
        PiecewiseRealFft::Work work (size);
        Floats pieceRe (bins), pieceIm (bins);
        for (int piece = 0; piece < piecewise.pieces(); ++piece)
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
        for (int piece = 0; piece < piecewise.pieces(); ++piece)
            piecewise.inverse (piece, re.data(), im.data(), pieceBack.data(), work);
        EXPECT_LT (largestDifference (back, pieceBack, back.size()) / peak (back, back.size()), 1e-5) << size;
    }
}

// A spectrum still being summed is read by the inverse's first pieces, and cleared after
// them: every bin is named by exactly one piece, and an inverse fed each piece's bins just
// before that piece and cleared of them just after gives the full inverse.
TEST (PiecewiseRealFft, NamesEveryBinTheInverseReadsAndOnlyThatPieceReadsIt)
{
    for (const int passPieces : { 1, 2, 3, 4 })
    {
        const int size = 256;
        const auto bins = static_cast<std::size_t> (size / 2 + 1);
        const PiecewiseRealFft piecewise (size, passPieces);
        std::vector<int> named (bins, 0);
        std::mt19937 random (static_cast<unsigned> (passPieces));
        std::normal_distribution<float> gauss;
        Floats re (bins), im (bins), arriving (bins, 0.0f), arrivingIm (bins, 0.0f);
        for (std::size_t k = 0; k < bins; ++k)
            re[k] = gauss (random), im[k] = gauss (random);
        PiecewiseRealFft::Work work (size);
        Floats whole (static_cast<std::size_t> (size)), fed (static_cast<std::size_t> (size));
        for (int piece = 0; piece < piecewise.pieces(); ++piece)
            piecewise.inverse (piece, re.data(), im.data(), whole.data(), work);
        for (int piece = 0; piece < piecewise.pieces(); ++piece)
        {
            for (const auto range : piecewise.binsReadBy (piece))
                for (int k = range.first; k < range.last; ++k)
                {
                    ++named[static_cast<std::size_t> (k)];
                    arriving[static_cast<std::size_t> (k)] = re[static_cast<std::size_t> (k)];
                    arrivingIm[static_cast<std::size_t> (k)] = im[static_cast<std::size_t> (k)];
                }
            piecewise.inverse (piece, arriving.data(), arrivingIm.data(), fed.data(), work);
            for (const auto range : piecewise.binsReadBy (piece))
                for (int k = range.first; k < range.last; ++k)
                    arriving[static_cast<std::size_t> (k)] = arrivingIm[static_cast<std::size_t> (k)] = 0.0f;
        }
        for (std::size_t k = 0; k < bins; ++k)
            EXPECT_EQ (1, named[k]) << "bin " << k << ", passes in " << passPieces;
        EXPECT_EQ (whole, fed) << passPieces;
    }
}
} // namespace
} // namespace nuvarel
