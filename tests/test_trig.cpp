// Sine and cosine correctly rounded: every result against MPFR at 256 bits.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game_state.h"
#include "play.h"
#include "reachable_angles.h"
#include "trig.h"

namespace {

struct Function {
    const char *name;
    double (*compute)(double);
    double (*computeSlowly)(double);
    bool (*estimate)(double, TrigEstimate *);
    int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
};

const Function functions[] = {
    {"sin", ComputeSin, ComputeSinSlowly, EstimateSin, mpfr_sin},
    {"cos", ComputeCos, ComputeCosSlowly, EstimateCos, mpfr_cos},
};

std::string Hex(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// MPFR at 256 bits, within half a 256-bit step of the exact value: when both of
// its 256-bit neighbours round to the same double, that double is the exact
// value correctly rounded.
class Reference {
  public:
    Reference() {
        mpfr_init2(input, 53);
        mpfr_inits2(256, value, neighbour, scratch, static_cast<mpfr_ptr>(nullptr));
    }
    ~Reference() { mpfr_clears(input, value, neighbour, scratch, static_cast<mpfr_ptr>(nullptr)); }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    // Returns f(x) correctly rounded; certain is false if 256 bits could not tell.
    double Round(const Function &f, double x, bool &certain) {
        mpfr_set_d(input, x, MPFR_RNDN);
        f.reference(value, input, MPFR_RNDN);
        double result = mpfr_get_d(value, MPFR_RNDN);
        certain = true;
        if (mpfr_nan_p(value) || mpfr_zero_p(value)) return result;  // NaN, or sin 0 exactly
        mpfr_set(neighbour, value, MPFR_RNDN);
        mpfr_nextbelow(neighbour);
        certain = SameDouble(mpfr_get_d(neighbour, MPFR_RNDN), result);
        mpfr_set(neighbour, value, MPFR_RNDN);
        mpfr_nextabove(neighbour);
        certain = certain && SameDouble(mpfr_get_d(neighbour, MPFR_RNDN), result);
        return result;
    }

    // Whether the last value rounded lies within an estimate's bound.
    bool Covers(const TrigEstimate &estimate) {
        mpfr_sub_d(scratch, value, estimate.high, MPFR_RNDN);
        mpfr_sub_d(scratch, scratch, estimate.low, MPFR_RNDN);
        mpfr_abs(scratch, scratch, MPFR_RNDN);
        return mpfr_cmp_d(scratch, estimate.bound) <= 0;
    }

    // How far the last value lies from the nearest midpoint between doubles, in
    // steps between doubles there, given its rounding.
    double MidpointDistance(double rounded) {
        double beyond = std::nextafter(rounded, mpfr_cmp_d(value, rounded) > 0 ? INFINITY : -INFINITY);
        double step = std::fabs(beyond - rounded);
        mpfr_sub_d(scratch, value, rounded, MPFR_RNDN);
        mpfr_abs(scratch, scratch, MPFR_RNDN);
        mpfr_div_d(scratch, scratch, step, MPFR_RNDN);
        mpfr_d_sub(scratch, 0.5, scratch, MPFR_RNDN);
        return mpfr_get_d(scratch, MPFR_RNDN);
    }

  private:
    mpfr_t input, value, neighbour, scratch;
};

// Expects every input's sin and cos bit for bit as the reference gives them,
// by the whole function and (slowToo) by the slow path alone, and every fast
// estimate within its bound.
void ExpectCorrectlyRounded(const std::vector<double> &inputs, bool slowToo) {
    Reference reference;
    for (const Function &f : functions) {
        int wrong = 0, wrongSlowly = 0, outOfBound = 0, uncertain = 0;
        for (double x : inputs) {
            bool certain;
            double expected = reference.Round(f, x, certain);
            if (!certain) {
                ++uncertain;
                continue;
            }
            double result = f.compute(x);
            if (!SameDouble(result, expected) && wrong++ < 5)
                ADD_FAILURE() << f.name << "(" << Hex(x) << ") = " << Hex(result) << ", correctly rounded "
                              << Hex(expected);
            if (slowToo) {
                double slowly = f.computeSlowly(x);
                if (!SameDouble(slowly, expected) && wrongSlowly++ < 5)
                    ADD_FAILURE() << f.name << "(" << Hex(x) << ") slowly = " << Hex(slowly)
                                  << ", correctly rounded " << Hex(expected);
            }
            TrigEstimate estimate;
            if (f.estimate(x, &estimate) && !reference.Covers(estimate) && outOfBound++ < 5)
                ADD_FAILURE() << f.name << "(" << Hex(x) << "): estimate " << Hex(estimate.high) << " + "
                              << Hex(estimate.low) << " further than its bound " << Hex(estimate.bound);
        }
        EXPECT_EQ(wrong, 0) << f.name << " wrongly rounded, of " << inputs.size();
        EXPECT_EQ(wrongSlowly, 0) << f.name << " wrongly rounded by the slow path";
        EXPECT_EQ(outOfBound, 0) << f.name << " estimates outside their bound";
        EXPECT_EQ(uncertain, 0) << f.name << " results 256 bits could not round";
    }
}

std::vector<double> UniformDoubles(int count, double low, double high, uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> distribution(low, high);
    std::vector<double> inputs(count);
    for (double &x : inputs) x = distribution(generator);
    return inputs;
}

// Random signs and mantissas, the exponent field uniform over every finite one
// (subnormals included).
std::vector<double> SpreadOverExponents(int count, uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::vector<double> inputs(count);
    for (double &x : inputs) {
        uint64_t bits = generator();
        uint64_t exponent = generator() % 2047;
        bits = (bits & 0x800FFFFFFFFFFFFFull) | exponent << 52;
        std::memcpy(&x, &bits, sizeof x);
    }
    return inputs;
}

}  // namespace

TEST(Trig, SpecialValuesAsCDefinesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double x, sin, cos;
    } cases[] = {
        {0.0, 0.0, 1.0},       {-0.0, -0.0, 1.0},   {inf, nan, nan},           {-inf, nan, nan},
        {nan, nan, nan},       {-nan, nan, nan},    {tiny, tiny, 1.0},         {-tiny, -tiny, 1.0},
        {0x1p-1022, 0x1p-1022, 1.0},                {-0x1.fffffffffffffp-1023, -0x1.fffffffffffffp-1023, 1.0},
        {0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-1},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(SameDouble(ComputeSin(c.x), c.sin)) << "sin(" << Hex(c.x) << ") = " << Hex(ComputeSin(c.x));
        EXPECT_TRUE(SameDouble(ComputeCos(c.x), c.cos)) << "cos(" << Hex(c.x) << ") = " << Hex(ComputeCos(c.x));
        EXPECT_TRUE(SameDouble(ComputeSinSlowly(c.x), c.sin)) << "slow sin(" << Hex(c.x) << ")";
        EXPECT_TRUE(SameDouble(ComputeCosSlowly(c.x), c.cos)) << "slow cos(" << Hex(c.x) << ")";
    }
    // The edges of each path and of each reduction, the largest doubles, and the
    // double nearest a multiple of pi/2 (6381956970095103 * 2^797, 2^-61 away).
    ExpectCorrectlyRounded(
        {0x1p-26, 0x1.fffffffffffffp-27, 0x1p-27, 0x1.0000000000001p-27, 0.785, 0x1.91eb851eb851fp-1,
         0x1.921fb54442d18p-1, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 0x1.921fb54442d18p+2,
         0x1.fffffffffffffp+19, 0x1p20, 0x1.0000000000001p20, 1e22, 0x1p1023, 0x1.fffffffffffffp+1023,
         -0x1.fffffffffffffp+1023, 6381956970095103.0 * 0x1p797, -6381956970095103.0 * 0x1p797, 2.5, 1000.0,
         wallH, wallP, wallT, wallF, wallN, wallN - wallP},
        true);
}

TEST(Trig, EveryAngleTheGameCanReach) {
    std::vector<double> angles = ReachableAngles();
    EXPECT_GT(angles.size(), 10001u);
    ExpectCorrectlyRounded(angles, true);
}

TEST(Trig, HundredThousandOverAllExponents) { ExpectCorrectlyRounded(SpreadOverExponents(100000, 10), true); }

// Its own CTest test: the longest of them, some seconds.
TEST(Trig, MillionRandomInMinusTenToTen) { ExpectCorrectlyRounded(UniformDoubles(1000000, -10, 10, 11), false); }

// The results nearest a midpoint between doubles, where rounding is hardest.
// Two searches: (1) built from the series near 0, where sin x = x - x^3/6 + ...
// and cos x = 1 - x^2/2 + ... creep past midpoints by less than a step per
// input: the x where x - sin x or 1 - cos x is a midpoint's distance, solved by
// Newton's method in MPFR, and the doubles beside it; (2) a scan of two million
// inputs in [-10, 10] and of the game's angles by the fast estimate, whose
// closest few thousand are measured again by MPFR. Each search keeps the cases
// within 2^-20 of a step of a midpoint; those are all checked, must make the fast
// path hand over to the slow one, and must include some really hard ones.
TEST(Trig, InputsNearestAMidpoint) {
    Reference reference;
    mpfr_t x, target, g, slope;
    mpfr_inits2(256, x, target, g, slope, static_cast<mpfr_ptr>(nullptr));
    std::vector<double> candidates[2];
    // (1) sin: x - sin x = (j + 1/2) 2^(e - 52) for x in [2^e, 2^(e + 1));
    //     cos: 1 - cos x = (j + 1/2) 2^-53.
    for (int which = 0; which < 2; ++which) {
        std::vector<double> offsets;  // target values of x - sin x or 1 - cos x
        if (which == 0) {
            for (int e = -26; e <= -12; ++e)
                for (double j = 0; j < std::ldexp(8.0 / 6, 2 * e + 52); j = j < 16 ? j + 1 : j * 1.7)
                    offsets.push_back(std::ldexp(j + 0.5, e - 52));
        } else {
            for (double j = 0; j < 0x1p30; j = j < 64 ? j + 1 : j * 1.3) offsets.push_back(std::ldexp(j + 0.5, -53));
        }
        for (double offset : offsets) {
            mpfr_set_d(target, offset, MPFR_RNDN);
            // start from x^3/6 or x^2/2 alone
            mpfr_mul_d(x, target, which == 0 ? 6 : 2, MPFR_RNDN);
            if (which == 0)
                mpfr_cbrt(x, x, MPFR_RNDN);
            else
                mpfr_sqrt(x, x, MPFR_RNDN);
            for (int step = 0; step < 12; ++step) {
                if (which == 0) {  // g = x - sin x - target, slope = 1 - cos x
                    mpfr_sin(g, x, MPFR_RNDN);
                    mpfr_sub(g, x, g, MPFR_RNDN);
                    mpfr_cos(slope, x, MPFR_RNDN);
                    mpfr_ui_sub(slope, 1, slope, MPFR_RNDN);
                } else {  // g = 1 - cos x - target, slope = sin x
                    mpfr_cos(g, x, MPFR_RNDN);
                    mpfr_ui_sub(g, 1, g, MPFR_RNDN);
                    mpfr_sin(slope, x, MPFR_RNDN);
                }
                mpfr_sub(g, g, target, MPFR_RNDN);
                mpfr_div(g, g, slope, MPFR_RNDN);
                mpfr_sub(x, x, g, MPFR_RNDN);
            }
            double nearest = mpfr_get_d(x, MPFR_RNDN);
            for (double c : {std::nextafter(nearest, 0.0), nearest, std::nextafter(nearest, 1.0)})
                for (double sign : {1.0, -1.0}) candidates[which].push_back(sign * c);
        }
    }
    // (2) the scan, by the fast estimate: how far high + low lies from the midpoint beside it
    std::vector<double> scanned = UniformDoubles(2000000, -10, 10, 12);
    std::vector<double> angles = ReachableAngles();
    scanned.insert(scanned.end(), angles.begin(), angles.end());
    for (int which = 0; which < 2; ++which) {
        for (double input : scanned) {
            TrigEstimate estimate;
            if (!functions[which].estimate(input, &estimate)) continue;
            double step = std::fabs(std::nextafter(estimate.high, estimate.low > 0 ? INFINITY : -INFINITY) -
                                    estimate.high);
            if (std::fabs(step / 2 - std::fabs(estimate.low)) < step * 0x1p-12) candidates[which].push_back(input);
        }
    }
    mpfr_clears(x, target, g, slope, static_cast<mpfr_ptr>(nullptr));

    std::vector<double> hard;
    for (int which = 0; which < 2; ++which) {
        const Function &f = functions[which];
        double hardest = 1, hardestInput = 0;
        int kept = 0;
        for (double input : candidates[which]) {
            bool certain;
            double rounded = reference.Round(f, input, certain);
            double distance = std::fabs(reference.MidpointDistance(rounded));
            if (distance >= 0x1p-20) continue;
            ++kept;
            hard.push_back(input);
            if (distance < hardest) hardest = distance, hardestInput = input;
            TrigEstimate estimate;
            double fast;
            EXPECT_FALSE(f.estimate(input, &estimate) && RoundEstimate(estimate, &fast))
                << f.name << "(" << Hex(input) << "), " << distance << " of a step from a midpoint, left to the fast path";
        }
        std::printf("%s: %d inputs within 2^-20 of a step of a midpoint; the nearest, %a, within 2^%.1f\n", f.name,
                    kept, hardestInput, std::log2(hardest));
        EXPECT_GE(kept, 100) << f.name;
        EXPECT_LT(hardest, 0x1p-45) << f.name;
    }
    ExpectCorrectlyRounded(hard, true);
}

// The bullets move by these functions: at re-aim draws 514 and 890, glibc 2.36
// rounds sin and cos the wrong way, and the game must not follow it. (From 0,
// so that the last bit shows in the position.)
TEST(Trig, BulletsMoveByTheCorrectlyRoundedValues) {
    ResetGameState();
    difficulty = DIFFICULTY_NORMAL;
    player.x = 320, player.y = 240;
    frameCount = 1;  // no re-aim this frame
    const int draws[] = {514, 890};
    for (int i = 0; i < bulletCount; ++i) bullets[i] = Bullet{0, 0.0, 0.0, ComputeReaimAngle(draws[i % 2]), 2.0};
    UpdatePlay();
    for (int i = 0; i < bulletCount; ++i) {
        double angle = ComputeReaimAngle(draws[i % 2]);
        EXPECT_EQ(bullets[i].x, ComputeCos(angle) * 2.0) << i;
        EXPECT_EQ(bullets[i].y, -ComputeSin(angle) * 2.0) << i;
    }
    ResetGameState();
}
