// Correctly rounded sine and cosine in IEEE double arithmetic and integers.
#include "trig.h"

#include <cstdint>
#include <cstring>

#include "bits.h"
#include "trig_tables.h"

// Two paths. The fast one reduces x to r = x - k pi/2 and evaluates sin or cos
// of r in double-double arithmetic with a proven error bound; when that bound
// cannot tell which way the result rounds (about one call in ten thousand), the
// slow one does it all again in fixed point of 8, then 16, then 40 words of 32
// bits. Only IEEE double additions and multiplications, each rounded once
// (built with -ffp-contract=off): Dekker's product, no fused multiply-add.

namespace {

// ---- Bits of doubles ---------------------------------------------------------

double DoubleOf(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// 2^e for a normal exponent, exactly.
double PowerOfTwo(int e) { return DoubleOf(static_cast<uint64_t>(e + 1023) << 52); }

constexpr uint64_t signBit = 0x8000000000000000ull;
constexpr uint64_t mantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t exponentMask = 0x7FF0000000000000ull;

// ---- Double-double arithmetic -------------------------------------------------

// s + e = a + b exactly (Knuth).
inline void AddExactly(double a, double b, double &s, double &e) {
    s = a + b;
    double bv = s - a;
    e = (a - (s - bv)) + (b - bv);
}

// s + e = a + b exactly, when |a| >= |b| or a = 0 (Dekker).
inline void AddOrderedExactly(double a, double b, double &s, double &e) {
    s = a + b;
    e = b - (s - a);
}

// high + low = a, each of at most 26 significant bits (Veltkamp); |a| < 2^995.
inline void Split(double a, double &high, double &low) {
    double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
}

// p + e = a * b exactly (Dekker), for products far from overflow and underflow.
inline void MultiplyExactly(double a, double b, double &p, double &e) {
    p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// The tables (2/pi, pi/2 and sin and cos at steps of 1/256) are in trig_tables.cpp.

// ---- Fast path: sin or cos of a reduced argument -----------------------------

// The fast path's error bound relative to the result: EvaluateReduced's
// 2^-67.6, with room for the reductions' relative errors (2^-104 at most), for
// |high| in place of the exact value and for rounding the bound's sum.
constexpr double evaluationBound = 0x1p-67;

// sin(r) or cos(r) for r = rh + rl, 0 <= rh <= 0.786, |rl| <= ulp(rh)/2, as a
// double-double y with |y - f(r)| <= 2^-67.6 |f(r)|.
//
// With a = i/256 the nearest step (|d| <= 2^-9 for d = r - a):
//   sin(a + d) = A + B d + A (cos d - 1) + B (sin d - d),  A = sin a, B = cos a,
//   cos(a + d) = A + B d + A (cos d - 1) + B (sin d - d),  A = cos a, B = -sin a.
// A + B d is formed in double-double from the table; the tails, at most 2^-19
// and 2^-20.6 |d|, in double from Taylor polynomials (the terms left out are
// below 2^-87 and 2^-90 |d|). Errors: cos d - 1 is 3 roundings from exact, its
// product and sum 2 more, and using dh for d (|dl| <= 2^-53 |dh|) adds 2^-71:
// 2^-69.2 |A| in all. sin d - d is 5 roundings from exact, then 2 more and dh
// for d: 2^-70.2 |B d|. The table, the products' small parts and the sum of the
// low words stay under 2^-102 |y|. As |A| <= 2.25 |y| and |B d| <= 1.13 |y| in
// every case (the worst is sin at i = 1, d = -1/512), the error is at most
// (2.25 * 2^-69.2 + 1.13 * 2^-70.2) |y| < 2^-67.6 |y|.
void EvaluateReduced(double rh, double rl, bool cosine, double &yh, double &yl) {
    int i = static_cast<int>(rh * sinCosSteps + 0.5);
    // Exact: both are multiples of ulp(rh) and the difference is at most 2^-9.
    double d0 = rh - i * (1.0 / sinCosSteps);
    double dh, dl;
    AddExactly(d0, rl, dh, dl);
    const double *row = sinCosTable[i];
    double ah, al, bh, bl;
    if (cosine) {
        ah = row[2], al = row[3], bh = -row[0], bl = -row[1];
    } else {
        ah = row[0], al = row[1], bh = row[2], bl = row[3];
    }
    double d2 = dh * dh;
    double sinTail = dh * d2 * (-1.0 / 6 + d2 * (1.0 / 120 + d2 * (-1.0 / 5040)));
    double cosTail = d2 * (-0.5 + d2 * (1.0 / 24 + d2 * (-1.0 / 720)));
    double p, pe, s, se;
    MultiplyExactly(bh, dh, p, pe);
    AddExactly(ah, p, s, se);
    double low = se + (pe + (al + (bh * dl + bl * dh + (ah * cosTail + bh * sinTail))));
    AddOrderedExactly(s, low, yh, yl);
}

// ---- Wide fixed point, for the slow path and the reduction of large x --------

constexpr int widestLimbs = 40;

// A number in [0, 2^32): word 0 is the integer part, words 1 .. n the fraction,
// most significant first, for some width n <= widestLimbs.
struct Wide {
    uint32_t limb[widestLimbs + 1];
};

void SetWide(Wide &a, uint32_t integer, int n) {
    a.limb[0] = integer;
    for (int i = 1; i <= n; ++i) a.limb[i] = 0;
}

bool IsZero(const Wide &a, int n) {
    for (int i = 0; i <= n; ++i)
        if (a.limb[i] != 0) return false;
    return true;
}

// a += b; the sum stays below 2^32.
void AddWide(Wide &a, const Wide &b, int n) {
    uint64_t carry = 0;
    for (int i = n; i >= 0; --i) {
        uint64_t sum = static_cast<uint64_t>(a.limb[i]) + b.limb[i] + carry;
        a.limb[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

// a -= b, for a >= b.
void SubtractWide(Wide &a, const Wide &b, int n) {
    uint64_t borrow = 0;
    for (int i = n; i >= 0; --i) {
        uint64_t difference = static_cast<uint64_t>(a.limb[i]) - b.limb[i] - borrow;
        a.limb[i] = static_cast<uint32_t>(difference);
        borrow = (difference >> 32) & 1;
    }
}

// out = a * b cut to n fraction words, for a product below 2^32; out may be a
// or b. The error is below (n + 3) 2^-32n: the products left out sit at n + 2
// words and beyond, and the guard word n + 1 is dropped after the carries.
void MultiplyWide(const Wide &a, const Wide &b, Wide &out, int n) {
    uint64_t column[widestLimbs + 3] = {};
    for (int i = 0; i <= n; ++i) {
        if (a.limb[i] == 0) continue;
        int last = n + 1 - i < n ? n + 1 - i : n;
        for (int j = 0; j <= last; ++j) {
            uint64_t product = static_cast<uint64_t>(a.limb[i]) * b.limb[j];
            column[i + j] += product & 0xFFFFFFFFu;
            if (i + j > 0) column[i + j - 1] += product >> 32;
        }
    }
    uint64_t carry = 0;
    for (int c = n + 1; c >= 0; --c) {
        uint64_t sum = column[c] + carry;
        if (c <= n) out.limb[c] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

// a /= divisor, cut to n fraction words (error below 2^-32n).
void DivideWide(Wide &a, uint32_t divisor, int n) {
    uint64_t remainder = 0;
    for (int i = 0; i <= n; ++i) {
        uint64_t current = (remainder << 32) | a.limb[i];
        a.limb[i] = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
}

// Bits first .. first + 31 of 2/pi after the point (bit 1 is the first; those
// before the point are 0).
uint32_t TwoOverPiBits(int first) {
    if (first + 31 < 1) return 0;
    if (first < 1) return TwoOverPiBits(1) >> (1 - first);
    int word = (first - 1) / 32, offset = (first - 1) % 32;
    uint32_t bits = twoOverPi[word] << offset;
    if (offset != 0) bits |= twoOverPi[word + 1] >> (32 - offset);
    return bits;
}

// Payne and Hanek's reduction, exact for every finite double: ax = (q + f) pi/2
// or (q - f) pi/2 (negative), q in 0 .. 3 modulo 4, f in [0, 1/2] in n fraction
// words with |f - exact| < 2^(1 - 32n). For ax = m 2^e (m an integer of 53 bits),
// the bits of 2/pi up to number e - 2 only add multiples of 4 to ax 2/pi and are
// skipped; those beyond e + 32 (n + 2) add less than 2^(-32n - 11) and are cut.
void ReduceWide(double ax, int n, int &quadrant, bool &negative, Wide &f) {
    uint64_t bits = BitsOf(ax);
    uint64_t m = (bits & mantissaMask) | (1ull << 52);
    int e = static_cast<int>(bits >> 52) - 1075;
    int fractionWords = n + 2;
    int last = e + 32 * fractionWords;
    int first = e - 1 > 1 ? e - 1 : 1;
    int windowWords = n + 3;
    uint32_t window[widestLimbs + 3];  // least significant first
    for (int k = 0; k < windowWords; ++k) {
        int top = last - 32 * k - 31;
        uint32_t word = TwoOverPiBits(top);
        if (top < first) {
            int keep = top + 31 - first + 1;
            word = keep <= 0 ? 0 : word & ((1u << keep) - 1);
        }
        window[k] = word;
    }
    // product = m * window, least significant word first
    uint32_t product[widestLimbs + 5];
    uint32_t m0 = static_cast<uint32_t>(m), m1 = static_cast<uint32_t>(m >> 32);
    uint64_t carry = 0;
    for (int k = 0; k < windowWords; ++k) {
        uint64_t current = static_cast<uint64_t>(m0) * window[k] + carry;
        product[k] = static_cast<uint32_t>(current);
        carry = current >> 32;
    }
    product[windowWords] = static_cast<uint32_t>(carry);
    carry = 0;
    for (int k = 0; k < windowWords; ++k) {
        uint64_t current = static_cast<uint64_t>(m1) * window[k] + product[k + 1] + carry;
        product[k + 1] = static_cast<uint32_t>(current);
        carry = current >> 32;
    }
    product[windowWords + 1] = static_cast<uint32_t>(carry);

    quadrant = static_cast<int>(product[fractionWords] & 3);
    negative = (product[fractionWords - 1] & 0x80000000u) != 0;
    if (negative) {
        // f = 1 - fraction, and the quarter turn above
        quadrant = (quadrant + 1) & 3;
        uint64_t borrow = 0;
        for (int k = 0; k < fractionWords; ++k) {
            uint64_t difference = 0 - static_cast<uint64_t>(product[k]) - borrow;
            product[k] = static_cast<uint32_t>(difference);
            borrow = (difference >> 32) & 1;
        }
    }
    f.limb[0] = 0;
    for (int t = 1; t <= n; ++t) f.limb[t] = product[fractionWords - t];
}

// r = f pi/2 for f from ReduceWide: |r - exact| < 2^(7 - 32n), r <= pi/4.
void ScaleByHalfPi(const Wide &f, int n, Wide &r) {
    Wide halfPi;
    halfPi.limb[0] = 1;
    for (int t = 1; t <= n; ++t) halfPi.limb[t] = halfPiFraction[t - 1];
    MultiplyWide(f, halfPi, r, n);
}

// The bit of weight 2^p of a (p <= 31, and p >= -32n).
uint32_t BitAt(const Wide &a, int p) {
    if (p >= 0) return (a.limb[0] >> p) & 1;
    int t = -p - 1;
    return (a.limb[1 + t / 32] >> (31 - t % 32)) & 1;
}

// The weight of a's leading bit, or a value below -32n when a = 0.
int LeadingBit(const Wide &a, int n) {
    for (int i = 0; i <= n; ++i) {
        if (a.limb[i] == 0) continue;
        int p = 31;
        while (!((a.limb[i] >> p) & 1)) --p;
        return i == 0 ? p : p - 32 * i;
    }
    return -32 * n - 1;
}

// ---- Fast path: reduction and the rounding test ------------------------------

// pi/2 = halfPi1 + halfPi2 + halfPi3 + about 2^-122.9: the first two of 33 bits,
// so that k times them is exact for |k| < 2^20.
constexpr double halfPi1 = 0x1.921fb544p+0;
constexpr double halfPi2 = 0x1.0b4611a6p-34;
constexpr double halfPi3 = 0x1.3198a2e037073p-69;
constexpr double twoOverPiNearest = 0x1.45f306dc9c883p-1;
constexpr double codyWaiteLimit = 0x1p20;
constexpr int fastWideLimbs = 4;

// A double-double within 2^-105 of a (nonzero, below 1) wide number, from its
// leading 106 bits.
void WideToDoubleDouble(const Wide &a, int n, double &high, double &low) {
    int lead = LeadingBit(a, n);
    if (lead < -32 * n) {
        high = low = 0;
        return;
    }
    uint64_t top = 0, next = 0;
    for (int p = lead; p > lead - 53; --p) top = (top << 1) | (p >= -32 * n ? BitAt(a, p) : 0u);
    for (int p = lead - 53; p > lead - 106; --p) next = (next << 1) | (p >= -32 * n ? BitAt(a, p) : 0u);
    double h = static_cast<double>(top) * PowerOfTwo(lead - 52);
    double l = static_cast<double>(next) * PowerOfTwo(lead - 105);
    AddOrderedExactly(h, l, high, low);
}

// Shared by sin (cosine = false) and cos: x finite with |x| >= 2^-27.
void EstimateFinite(double x, bool cosine, TrigEstimate &estimate) {
    double ax = DoubleOf(BitsOf(x) & ~signBit);
    double rh, rl, reductionBound;
    int quadrant;
    if (ax <= 0.785) {
        rh = ax, rl = 0, quadrant = 0, reductionBound = 0;
    } else if (ax < codyWaiteLimit) {
        // Cody and Waite: ax - k pi/2 with the parts of pi/2 above; a and the
        // products are exact (Sterbenz for a, k < 2^20), the two additions of
        // low words are rounded: error below 2^-104 |r| + 2^-151, plus k times
        // the 2^-122.9 that the three parts miss of pi/2.
        double k = static_cast<double>(static_cast<int>(ax * twoOverPiNearest + 0.5));
        double a = ax - k * halfPi1;
        double bh, bl, p3, e3, ch, cl;
        AddExactly(a, -(k * halfPi2), bh, bl);
        MultiplyExactly(k, halfPi3, p3, e3);
        AddExactly(bh, -p3, ch, cl);
        AddExactly(ch, cl + (bl - e3), rh, rl);
        quadrant = static_cast<int>(k) & 3;
        reductionBound = (k + 1) * 0x1p-122;
    } else {
        // Payne and Hanek with four words: r within 2^-121, and 2^-104 |r| more
        // from the double-doubles.
        Wide f, r;
        bool negative;
        ReduceWide(ax, fastWideLimbs, quadrant, negative, f);
        ScaleByHalfPi(f, fastWideLimbs, r);
        WideToDoubleDouble(r, fastWideLimbs, rh, rl);
        if (negative) rh = -rh, rl = -rl;
        reductionBound = 0x1p-120;
    }
    // cos t = sin(t + pi/2); sin(q pi/2 + r) is sin r, cos r, -sin r, -cos r;
    // sin(-r) = -sin r and cos(-r) = cos r.
    int turn = (quadrant + (cosine ? 1 : 0)) & 3;
    bool useCos = (turn & 1) != 0;
    bool flip = (turn & 2) != 0;
    if (rh < 0) {
        rh = -rh, rl = -rl;
        if (!useCos) flip = !flip;
    }
    if (!cosine && x < 0) flip = !flip;
    double yh, yl;
    EvaluateReduced(rh, rl, useCos, yh, yl);
    if (flip) yh = -yh, yl = -yl;
    estimate.high = yh;
    estimate.low = yl;
    estimate.bound = DoubleOf(BitsOf(yh) & ~signBit) * evaluationBound + reductionBound;
}

// ---- Slow path -----------------------------------------------------------------

// sin r (cosine = false) or cos r for 0 <= r <= pi/4 by Taylor's series, until
// a term is 0. Every term carries less than 2^(7 - 32n) of error (those of r,
// r^2 and the cuts, shrunk by each step's factor below 1/6), and there are
// fewer than 2^8 terms, so |sum - exact| < 2^(15 - 32n).
void SumSeries(const Wide &r, bool cosine, int n, Wide &sum) {
    Wide r2, term;
    MultiplyWide(r, r, r2, n);
    if (cosine)
        SetWide(term, 1, n);
    else
        term = r;
    sum = term;
    for (uint32_t k = 1;; ++k) {
        MultiplyWide(term, r2, term, n);
        DivideWide(term, cosine ? (2 * k - 1) * (2 * k) : (2 * k) * (2 * k + 1), n);
        if (IsZero(term, n)) break;
        if (k & 1)
            SubtractWide(sum, term, n);
        else
            AddWide(sum, term, n);
    }
}

// Rounds v > 0 to nearest by its bits; true when every value within
// 2^-trusted of v rounds alike, false when the bits past the rounding bit, down
// to 2^-trusted, are all the rounding bit's opposite (a midpoint that close).
bool RoundWide(const Wide &v, int n, int trusted, double &result) {
    int lead = LeadingBit(v, n);
    if (lead - 53 < -32 * n) {
        result = 0;
        return false;
    }
    uint64_t mantissa = 0;
    for (int p = lead; p > lead - 53; --p) mantissa = (mantissa << 1) | BitAt(v, p);
    uint32_t roundBit = BitAt(v, lead - 53);
    bool decided = false;
    for (int p = lead - 54; p >= -trusted && !decided; --p) decided = BitAt(v, p) == roundBit;
    if (roundBit) {
        ++mantissa;
        if (mantissa == 1ull << 53) mantissa >>= 1, ++lead;
    }
    result = static_cast<double>(mantissa) * PowerOfTwo(lead - 52);
    return decided;
}

// Shared by the slow sin and cos, x finite with |x| >= 2^-27. No double comes
// nearer a multiple of pi/2 than 2^-61 (6381956970095103 2^797), so 256 bits
// leave some 180 past a result's last place; should a result still lie that
// near a midpoint, the wider tries decide (the widest one's rounding stands).
double ComputeSlowly(double x, bool cosine) {
    static const int widths[] = {8, 16, widestLimbs};
    double ax = DoubleOf(BitsOf(x) & ~signBit);
    double result = 0;
    for (int n : widths) {
        int quadrant;
        bool negative;
        Wide f, r, sum;
        ReduceWide(ax, n, quadrant, negative, f);
        ScaleByHalfPi(f, n, r);
        int turn = (quadrant + (cosine ? 1 : 0)) & 3;
        bool useCos = (turn & 1) != 0;
        bool flip = (turn & 2) != 0;
        if (negative && !useCos) flip = !flip;
        if (!cosine && x < 0) flip = !flip;
        SumSeries(r, useCos, n, sum);
        // The reduction's 2^(7 - 32n) and the series' 2^(15 - 32n).
        bool decided = RoundWide(sum, n, 32 * n - 16, result);
        if (flip) result = -result;
        if (decided) break;
    }
    return result;
}

// ---- Special values --------------------------------------------------------------

constexpr double sinIsXBelow = 0x1p-26;  // |sin x - x| < |x|^3/6, less than half a step of x
constexpr double cosIsOneBelow = 0x1p-27;  // 1 - cos x < 2^-55, less than half the step below 1

bool IsFinite(double x) { return (BitsOf(x) & exponentMask) != exponentMask; }

double Magnitude(double x) { return DoubleOf(BitsOf(x) & ~signBit); }

}  // namespace

bool EstimateSin(double x, TrigEstimate *estimate) {
    if (!IsFinite(x) || Magnitude(x) < sinIsXBelow) return false;
    EstimateFinite(x, false, *estimate);
    return true;
}

bool EstimateCos(double x, TrigEstimate *estimate) {
    if (!IsFinite(x) || Magnitude(x) < cosIsOneBelow) return false;
    EstimateFinite(x, true, *estimate);
    return true;
}

// high = fl(high + low), so the estimate rounds to high unless the exact value
// can leave high's rounding interval: |low| + bound must stay below half the
// smaller step beside high (half the step below, at a power of two). The sum
// is rounded upwards at worst to that power of two, so "below" stays exact.
bool RoundEstimate(const TrigEstimate &estimate, double *result) {
    uint64_t bits = BitsOf(estimate.high) & ~signBit;
    uint64_t exponent = bits & exponentMask;
    uint64_t drop = (bits & mantissaMask) == 0 ? 54 : 53;
    if (exponent <= (drop << 52)) return false;
    double halfStep = DoubleOf(exponent - (drop << 52));
    if (Magnitude(estimate.low) + estimate.bound < halfStep) {
        *result = estimate.high;
        return true;
    }
    return false;
}

double ComputeSinSlowly(double x) {
    if (!IsFinite(x)) return x - x;
    if (Magnitude(x) < sinIsXBelow) return x;
    return ComputeSlowly(x, false);
}

double ComputeCosSlowly(double x) {
    if (!IsFinite(x)) return x - x;
    if (Magnitude(x) < cosIsOneBelow) return 1.0;
    return ComputeSlowly(x, true);
}

namespace {

// The fast path where it decides the rounding, else the slow one.
double Compute(double x, bool cosine) {
    TrigEstimate estimate;
    double result;
    if (!(cosine ? EstimateCos(x, &estimate) : EstimateSin(x, &estimate)))
        return cosine ? ComputeCosSlowly(x) : ComputeSinSlowly(x);
    if (RoundEstimate(estimate, &result)) return result;
    return ComputeSlowly(x, cosine);
}

}  // namespace

double ComputeSin(double x) { return Compute(x, false); }

double ComputeCos(double x) { return Compute(x, true); }
