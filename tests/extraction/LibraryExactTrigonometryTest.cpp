#include "extraction/LibraryExactTrigonometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

// The arguments whose fast value differs in its bits from the library's, rounded to float.
template <typename Fast, typename Library>
std::vector<double> mismatches (const std::vector<double>& arguments, Fast fast, Library library)
{
    std::vector<float> values (arguments.size());
    fast (arguments.data(), values.data(), static_cast<int> (arguments.size()));
    std::vector<double> different;

    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (bitsOf (values[i]) != bitsOf (static_cast<float> (library (arguments[i]))))
            different.push_back (arguments[i]);

    return different;
}

double librarySin (double x) { return std::sin (x); }
double libraryTan (double x) { return std::tan (x); }

using Evaluation = void (*) (const double*, float*, int);

// The functions as the engine calls them, and each instruction set they choose between.
struct Implementation
{
    const char* name;
    bool available;
    Evaluation sine, tangent;
};

template <TrigonometryInstructions instructions>
void sinWith (const double* x, float* out, int n) { sinAsFloat (instructions, x, out, n); }

template <TrigonometryInstructions instructions>
void tanWith (const double* x, float* out, int n) { tanAsFloat (instructions, x, out, n); }

void sinChosen (const double* x, float* out, int n) { sinAsFloat (x, out, n); }
void tanChosen (const double* x, float* out, int n) { tanAsFloat (x, out, n); }

std::vector<Implementation> implementations()
{
    using I = TrigonometryInstructions;
    return { { "chosen", true, sinChosen, tanChosen },
             { "portable", canUseTrigonometryInstructions (I::portable), sinWith<I::portable>, tanWith<I::portable> },
             { "avx2", canUseTrigonometryInstructions (I::avx2), sinWith<I::avx2>, tanWith<I::avx2> } };
}

class LibraryExactTrigonometry : public testing::TestWithParam<Implementation>
{
protected:
    void SetUp() override
    {
        if (! GetParam().available)
            GTEST_SKIP() << "this processor lacks " << GetParam().name;
    }
};

struct Range
{
    double low, high;
};

// Where the engine uses them: the sine's phase grows from 0 over a result, and the filters'
// tangents take arguments up to 0.49 pi; beyond those, ranges that exercise the fall-backs.
const Range ranges[] = {
    { -1.0e-9, 1.0e-9 }, { -0.01, 0.01 }, { -1.6, 1.6 }, { 0.0, 1.54 }, { -7.0, 7.0 },
    { 0.0, 3000.0 }, { -2.0e5, 2.0e5 }, { 9.0e5, 1.1e6 }, { -1.0e12, 1.0e12 },
};
}

TEST_P (LibraryExactTrigonometry, RandomArgumentsGiveTheLibrarysBits)
{
    std::mt19937_64 random (20261212);

    for (const auto& range : ranges)
    {
        SCOPED_TRACE (testing::Message() << "[" << range.low << ", " << range.high << "]");
        std::uniform_real_distribution<double> distribution (range.low, range.high);
        std::vector<double> arguments (200003);

        for (auto& x : arguments)
            x = distribution (random);

        EXPECT_TRUE (mismatches (arguments, GetParam().sine, librarySin).empty());
        EXPECT_TRUE (mismatches (arguments, GetParam().tangent, libraryTan).empty());
    }
}

// Arguments next to multiples of pi/2 (zeros and poles), values that round to powers of two,
// and the special values, each with its neighbouring doubles.
TEST_P (LibraryExactTrigonometry, DifficultArgumentsGiveTheLibrarysBits)
{
    std::vector<double> centres = { 0.0, -0.0, 1.0e-300, std::numeric_limits<double>::denorm_min(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(), 1.0e6, -1.0e6, 1.0e300 };

    for (int k = -40; k <= 40; ++k)
        centres.push_back (k * 1.5707963267948966);

    // sin x = 0.5 and 0.25, tan x = 1, 2 and 0.5: results on a power of two.
    for (const double x : { std::asin (0.5), std::asin (0.25), std::atan (1.0), std::atan (2.0), std::atan (0.5) })
        for (int k = -4; k <= 4; ++k)
            centres.push_back (x + k * 3.141592653589793);

    std::vector<double> arguments;

    // Results on the midpoint between two floats, where rounding the fast value or the
    // library's could go either way.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> distribution (0.001f, 0.999f);

    for (int i = 0; i < 20000; ++i)
    {
        const float f = distribution (random);
        const double midpoint = 0.5 * (static_cast<double> (f) + static_cast<double> (std::nextafter (f, 2.0f)));
        arguments.push_back (std::asin (midpoint));
        arguments.push_back (std::asin (midpoint) + 2.0 * 3.141592653589793);
        arguments.push_back (-std::asin (midpoint));
        arguments.push_back (std::atan (midpoint));
        arguments.push_back (std::atan (1.0 / midpoint));
    }

    for (const double centre : centres)
    {
        double below = centre, above = centre;
        arguments.push_back (centre);

        for (int step = 0; step < 200; ++step)
        {
            below = std::nextafter (below, -std::numeric_limits<double>::infinity());
            above = std::nextafter (above, std::numeric_limits<double>::infinity());
            arguments.push_back (below);
            arguments.push_back (above);
        }
    }

    // Every length, so that the arguments also land in the lanes of the tail.
    for (int length = 0; length < 9; ++length)
    {
        const std::vector<double> part (arguments.begin(), arguments.begin() + length);
        EXPECT_TRUE (mismatches (part, GetParam().sine, librarySin).empty());
    }

    const auto sinDifferent = mismatches (arguments, GetParam().sine, librarySin);
    const auto tanDifferent = mismatches (arguments, GetParam().tangent, libraryTan);
    EXPECT_TRUE (sinDifferent.empty()) << sinDifferent.size() << " differ, first " << sinDifferent.front();
    EXPECT_TRUE (tanDifferent.empty()) << tanDifferent.size() << " differ, first " << tanDifferent.front();
}

INSTANTIATE_TEST_SUITE_P (Instructions, LibraryExactTrigonometry, testing::ValuesIn (implementations()),
                          [] (const auto& info) { return std::string (info.param.name); });
