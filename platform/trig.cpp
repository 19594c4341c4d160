// Correctly rounded sine and cosine in IEEE double arithmetic and integers.
#include "trig.h"

#include <cstdint>
#include <cstring>

// Two paths. The fast one reduces x to r = x - k pi/2 and evaluates sin or cos
// of r in double-double arithmetic with a proven error bound; when that bound
// cannot tell which way the result rounds (about one call in ten thousand), the
// slow one does it all again in fixed point of 8, then 16, then 40 words of 32
// bits. Only IEEE double additions and multiplications, each rounded once
// (built with -ffp-contract=off): Dekker's product, no fused multiply-add.

namespace {

// ---- Bits of doubles ---------------------------------------------------------

uint64_t BitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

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

// ---- Tables --------------------------------------------------------------------

// The bits of 2/pi after the binary point, 32 to a word, most significant first:
// 2560 bits, enough for the largest double at the slow path's widest.
constexpr int twoOverPiWords = 80;
const uint32_t twoOverPi[twoOverPiWords] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08,
    0x6599855F, 0x14A06840, 0x8DFFD880, 0x4D732731, 0x06061556, 0xCA73A8C9,
    0x60E27BC0, 0x8C6B47C4, 0x19C367CD, 0xDCE8092A, 0x8359C476, 0x8B961CA6,
    0xDDAF44D1, 0x5719053E, 0xA5FF0705, 0x3F7E33E8, 0x32C2DE4F, 0x98327DBB,
    0xC33D26EF, 0x6B1E5EF8, 0x9F3A1F35, 0xCAF27F1D, 0x87F12190, 0x7C7C246A,
    0xFA6ED577, 0x2D30433B, 0x15C614B5, 0x9D19C3C2, 0xC4AD414D, 0x2C5D000C,
    0x467D862D, 0x71E39AC6, 0x9B006233, 0x7CD2B497, 0xA7B4D555, 0x37F63ED7,
    0x1810A3FC, 0x764D2A9D,
};

// pi/2 - 1, 32 bits to a word, most significant first.
constexpr int halfPiWords = 44;
const uint32_t halfPiFraction[halfPiWords] = {
    0x921FB544, 0x42D18469, 0x898CC517, 0x01B839A2, 0x52049C11, 0x14CF98E8,
    0x04177D4C, 0x76273644, 0xA29410F3, 0x1C6809BB, 0xDF2A3367, 0x9A748636,
    0x605614DB, 0xE4BE286E, 0x9FC26ADA, 0xDAA3848B, 0xC90B6AEC, 0xC4BCFD8D,
    0xE89885D3, 0x4C6FDAD6, 0x17FEB96D, 0xE80D6FDB, 0xDC70D7F6, 0xB5133F4B,
    0x5D3E4822, 0xF8963FCC, 0x9250CCA3, 0xD9C8B67B, 0x8400F971, 0x42C77E0B,
    0x31B4906C, 0x38ABA734, 0xD22C7F51, 0xFA499EBF, 0x06CABA47, 0xB9475B2C,
    0x38C5E6AC, 0x410AA577, 0x3DAA520E, 0xE12D2CDA, 0xCE186A9C, 0x95793009,
    0xE2E8D811, 0x943042F8,
};

// sin(i/256) and cos(i/256) for i = 0 .. 202 as double-doubles {sin high, sin
// low, cos high, cos low}: each high part is the value rounded to nearest, each
// low part the rest rounded to nearest (computed at 3000 bits), so that
// |high + low - value| <= 2^-106 |value|.
constexpr int sinCosSteps = 256;
const double sinCosTable[203][4] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.ffffaaaaaeeefp-9, -0x1.2b12b0ce9b237p-65, 0x1.ffff000015555p-1, 0x1.27d27df7df7bbp-55},
    {0x1.fffeaaaaeeeefp-8, -0x1.e45e2ec67b77cp-62, 0x1.fffc000155552p-1, 0x1.f4a01a0196daep-55},
    {0x1.7ffdc00103330p-7, -0x1.15efa2be503dbp-61, 0x1.fff70006bffe0p-1, -0x1.9984c57e6cfb8p-55},
    {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55},
    {0x1.3ffacab12d517p-6, 0x1.519b3218acccfp-60, 0x1.ffe700341529fp-1, -0x1.b3bc25e3e4cb3p-57},
    {0x1.7ff7001033255p-6, 0x1.efe2b51527336p-64, 0x1.ffdc006bff7e6p-1, 0x1.ae6dae86977bdp-55},
    {0x1.bff1b57858e83p-6, 0x1.df20c232a4f03p-60, 0x1.ffcf00c8140e9p-1, -0x1.c3e3e857e2d30p-55},
    {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55},
    {0x1.1ff0d03d81efcp-5, 0x1.b74e4aa1f4c7fp-59, 0x1.ffaf0222ba3bdp-1, -0x1.426013ff0feb7p-57},
    {0x1.3feb2b12d45d5p-5, 0x1.4ec54203d1c11p-60, 0x1.ff9c03414a7bap-1, 0x1.991f4be6c59bfp-57},
    {0x1.5fe445fd1660fp-5, 0x1.d7a6e37a23793p-59, 0x1.ff8704c4021c8p-1, -0x1.d80c59264b631p-57},
    {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56},
    {0x1.9fd23c2d680dfp-5, -0x1.70b1a2ba5f590p-60, 0x1.ff57094be0f62p-1, 0x1.780a6d6b9aac9p-55},
    {0x1.bfc6d78586dacp-5, 0x1.8e4fd03dbf236p-62, 0x1.ff3c0c8103a31p-1, 0x1.4856dbddc0e66p-56},
    {0x1.dfb9b316f372ap-5, -0x1.b3adb2cd8fe77p-61, 0x1.ff1f107a44695p-1, 0x1.2552d1d5613d6p-58},
    {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55},
    {0x1.0fccd58e190ecp-4, -0x1.ef54e5b79b73cp-58, 0x1.fedf1b2f0f71dp-1, -0x1.358030423989ep-58},
    {0x1.1fc343d808befp-4, -0x1.f3d32e6f3be4fp-58, 0x1.febc222a8ef9fp-1, 0x1.7934934f54c77p-58},
    {0x1.2fb8925ecc920p-4, -0x1.1aceeb6944bb7p-60, 0x1.fe972a6a16e73p-1, -0x1.9b4127ab3d548p-58},
    {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57},
    {0x1.4f9f904ecb8ffp-4, 0x1.6fdd8bf8cda76p-58, 0x1.fe473f4b1d7d6p-1, 0x1.a001dd2227ed4p-55},
    {0x1.5f911fd10b737p-4, -0x1.0184f02be9102p-58, 0x1.fe1c4c3c873ebp-1, -0x1.5a9c9057c4a02p-60},
    {0x1.6f814fc248d1fp-4, -0x1.1e7a14e279b6ap-59, 0x1.fdef5b11cf45dp-1, -0x1.e833a08634830p-56},
    {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55},
    {0x1.8f5d5132710c4p-4, 0x1.ae29046de7c88p-61, 0x1.fd8f7f1dbcb07p-1, -0x1.c752ecfaa985bp-55},
    {0x1.9f4902d55d1f9p-4, 0x1.2696d7eac1dc1p-58, 0x1.fd5c94b43e000p-1, -0x1.2e768cb4f92f9p-57},
    {0x1.af33152f68f8fp-4, 0x1.3f7698bdd23f1p-58, 0x1.fd27acee550dbp-1, 0x1.c3f64be936b41p-55},
    {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57},
    {0x1.cf021c624b168p-4, -0x1.f6aedf73fb13fp-62, 0x1.fcb7e622e090ep-1, 0x1.efee620ded043p-55},
    {0x1.dee6f16c1cce6p-4, -0x1.50f8e2fb71673p-59, 0x1.fc7d078d1bc88p-1, 0x1.075d2447db685p-55},
    {0x1.eec9e78f2502bp-4, 0x1.3535175887f66p-60, 0x1.fc402c7a79d2cp-1, 0x1.f515d61e3b7d1p-56},
    {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55},
    {0x1.0744fbcb7a34fp-3, -0x1.35f080b446e47p-57, 0x1.fbc081d406d54p-1, 0x1.19ca5c619c114p-55},
    {0x1.0f3378ddd71d1p-3, 0x1.d8468724f0f9ep-57, 0x1.fb7db2bfe0695p-1, 0x1.21dadf4f65ab1p-55},
    {0x1.1720e6bcd1c11p-3, -0x1.370a768c28cc9p-57, 0x1.fb38e82e31880p-1, -0x1.cd45c28dde5cfp-56},
    {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58},
    {0x1.26f8752c02859p-3, 0x1.99d3f99560e16p-60, 0x1.faa961a75fcd7p-1, 0x1.154aedc530b90p-55},
    {0x1.2ee285e4ab88fp-3, -0x1.e4d0f05dee058p-57, 0x1.fa5ea641c36f2p-1, 0x1.04da6ed17cc7cp-59},
    {0x1.36cb67bae7e52p-3, -0x1.2b58c9385fe0dp-59, 0x1.fa11f07dab019p-1, 0x1.4c36f0cfac1a2p-55},
    {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55},
    {0x1.46997f1dccbd6p-3, 0x1.5772779edaa4cp-61, 0x1.f972970ed7014p-1, 0x1.82d46ff943b09p-55},
    {0x1.4e7ea4dc5f27bp-3, 0x1.949db2ac072fcp-58, 0x1.f91ff40374d01p-1, -0x1.7d03f4d3a9e4cp-57},
    {0x1.56627c1c68959p-3, -0x1.c1a626f9f35f9p-57, 0x1.f8cb57d848b36p-1, -0x1.e28ca6524cc98p-60},
    {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55},
    {0x1.66261f92dc7f2p-3, 0x1.4732388b03388p-58, 0x1.f81c3576fc132p-1, -0x1.a210f729d0428p-56},
    {0x1.6e05dc05a4d4cp-3, -0x1.32c5c8b81c919p-66, 0x1.f7c1afeffde24p-1, -0x1.8f55bc47540b1p-56},
    {0x1.75e42a72afa53p-3, 0x1.25101dbbe3de1p-57, 0x1.f76532a779bc3p-1, -0x1.cc2b661f73e17p-56},
    {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55},
    {0x1.859c5dc3cb85dp-3, 0x1.bdacb1bb1532ap-58, 0x1.f6a65245cbf89p-1, 0x1.21006d1ee0324p-55},
    {0x1.8d7632efaa944p-3, -0x1.20fa262cbb953p-57, 0x1.f643efeb82acdp-1, 0x1.6b00ac1fe28acp-56},
    {0x1.954e7aa577d22p-3, 0x1.add11e2b03481p-57, 0x1.f5df974d73509p-1, -0x1.1041b91c41e29p-55},
    {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57},
    {0x1.a4fa424f55f0fp-3, 0x1.88fc2611aa255p-57, 0x1.f51104d95a9c8p-1, -0x1.1bc67d4243730p-55},
    {0x1.accdb297a0765p-3, -0x1.9883b57d6cdeap-58, 0x1.f4a6cbd1e3a79p-1, 0x1.13df0edaebb57p-55},
    {0x1.b49f76125c1fdp-3, 0x1.697d0c986b191p-60, 0x1.f43a9e23ca996p-1, -0x1.c057991f742e7p-55},
    {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57},
    {0x1.c43dd759d02eep-3, -0x1.5bcc2e3046626p-63, 0x1.f35c66865cff8p-1, 0x1.7cda41f3feef8p-55},
    {0x1.cc0a6588289a3p-3, -0x1.868d09bc87c6bp-57, 0x1.f2ea5d753ffedp-1, 0x1.cc4215f56d583p-55},
    {0x1.d3d527ac41d38p-3, -0x1.6fa59a447a134p-58, 0x1.f2766179ef1c7p-1, -0x1.2932f8987bcb6p-57},
    {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56},
    {0x1.e36528ac848dap-3, -0x1.240b73f3963fep-60, 0x1.f188929693ef2p-1, -0x1.81f656ea94ccfp-55},
    {0x1.eb2a57f8ae5a3p-3, -0x1.0be06af572cebp-57, 0x1.f10ec09c5873bp-1, 0x1.d9072762c1283p-55},
    {0x1.f2ed9c1aa91c4p-3, -0x1.6142de810c2b7p-57, 0x1.f092fd9385c7ep-1, 0x1.750563a9bed86p-59},
    {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55},
    {0x1.013721ea7b3e5p-2, 0x1.10fa1d5106315p-56, 0x1.ef95a647176b9p-1, -0x1.a2aefc066f251p-55},
    {0x1.0515cbf65155cp-2, -0x1.9b8c29dfd8ec7p-56, 0x1.ef141300d2f26p-1, -0x1.2aa1b08ded372p-55},
    {0x1.08f370ec7138ap-2, -0x1.183d7d425e7ecp-57, 0x1.ee9090a6a4ba0p-1, 0x1.48d59a9171632p-55},
    {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59},
    {0x1.10ab9c2204c59p-2, -0x1.843c6295a07bfp-56, 0x1.ed83c0c682d90p-1, 0x1.8605a9115beaep-57},
    {0x1.14861aa94ddebp-2, -0x1.be881b5b615a4p-57, 0x1.ecfa744d5efa1p-1, -0x1.56d0a4af541d0p-58},
    {0x1.185f84aa9359bp-2, -0x1.5486ede74dbb2p-57, 0x1.ec6f3ad9efe2ap-1, -0x1.0bc0bfbb6aeaap-55},
    {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55},
    {0x1.200f0bb685180p-2, 0x1.31bdc968ef588p-57, 0x1.eb53033302187p-1, -0x1.40e3e817e1641p-56},
    {0x1.23e52111aaf36p-2, -0x1.4f080334eff18p-56, 0x1.eac2061bbaf4fp-1, 0x1.2c1d53e94658dp-57},
    {0x1.27ba1287c8102p-2, -0x1.0fb418a5581b0p-59, 0x1.ea2f1e42969b4p-1, -0x1.bd66b6627d017p-55},
    {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55},
    {0x1.2f607a724b365p-2, 0x1.70f6b47bd3fc4p-56, 0x1.e90390983fa78p-1, -0x1.28954c7f8dd8fp-55},
    {0x1.3331e94049f87p-2, 0x1.e0cb6b40c302cp-56, 0x1.e86aebf29a9edp-1, 0x1.9397afdbb58a7p-55},
    {0x1.370224dc7913dp-2, -0x1.badca2c0c47d0p-57, 0x1.e7d05ee232573p-1, -0x1.c4621b65d22fbp-55},
    {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55},
    {0x1.3e9ef33fb22cbp-2, -0x1.cd85ab33f11b4p-58, 0x1.e6958ded33e8ep-1, -0x1.a2d4a62b00c99p-59},
    {0x1.426b7e69ee697p-2, -0x1.f09c75705c59fp-56, 0x1.e5f54b436e9d0p-1, 0x1.7eb0fd02fc8bcp-55},
    {0x1.4636c728c71a8p-2, -0x1.3e9c8df9261a7p-57, 0x1.e55322a4868cep-1, -0x1.ff59bf4b08084p-55},
    {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55},
    {0x1.4dc982387258bp-2, -0x1.57b6fc37e14d8p-56, 0x1.e4092211d5b7ep-1, 0x1.bc7573acc79e9p-56},
    {0x1.5190ecf68a77ap-2, 0x1.b357155eef0f3p-56, 0x1.e3614b680d6a5p-1, -0x1.27793aa015237p-56},
    {0x1.55570623d1c18p-2, 0x1.4cdaa70975dbep-59, 0x1.e2b7915d21fccp-1, 0x1.3149be81a8fd3p-55},
    {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58},
    {0x1.5cdf34b4dfb98p-2, 0x1.7458b493a1d20p-56, 0x1.e15e75ccac6c3p-1, 0x1.3261811c2a8d6p-55},
    {0x1.60a1429078775p-2, 0x1.b1fd80ba89133p-58, 0x1.e0af15a03dbcep-1, 0x1.fe8e702771ae6p-58},
    {0x1.6461efcaec077p-2, -0x1.94dc7178bd734p-56, 0x1.dffdd4c4e17bep-1, 0x1.51415af290396p-55},
    {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55},
    {0x1.6bdf195b1456ap-2, -0x1.1c05d4d4179b8p-57, 0x1.de95b3c84374dp-1, 0x1.8b4bf71c7de42p-55},
    {0x1.6f9b8e33a0255p-2, 0x1.42bc14ee9da0dp-56, 0x1.ddded50f228d6p-1, -0x1.e80c8d42ba2bfp-57},
    {0x1.73569370bc62bp-2, 0x1.bf3442bdd527ep-56, 0x1.dd26187754695p-1, 0x1.f16517d83bbcap-56},
    {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58},
    {0x1.7ac8402e05c9bp-2, 0x1.a39e39ea9f25cp-56, 0x1.dbaf08907fb2fp-1, 0x1.9a5395924f2ffp-55},
    {0x1.7e7ee03c86d4ep-2, -0x1.b63bcdabf5af2p-56, 0x1.daf0b6b888e83p-1, 0x1.a249e2b5e5ceap-55},
    {0x1.823401cc47836p-2, -0x1.08091b8d964c7p-56, 0x1.da3089f002f90p-1, -0x1.15b9a62d60141p-55},
    {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55},
    {0x1.8999ba9c84fbap-2, 0x1.c1fef1753c7bfp-59, 0x1.d8aaa28fd6bf6p-1, -0x1.d74eb5f28a765p-55},
    {0x1.8d4a4a774992fp-2, 0x1.44a02ea766326p-56, 0x1.d7e4e97e17b4ap-1, -0x1.3b770352bed94p-57},
    {0x1.90f94d07e4ce8p-2, 0x1.32c8fb2f2ea25p-56, 0x1.d71d5887967eep-1, -0x1.516e003d9dd64p-58},
    {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55},
    {0x1.98529b9027235p-2, -0x1.70c0c231d4808p-56, 0x1.d588b20c6846ep-1, -0x1.bef54b0f32a77p-55},
    {0x1.9bfce02e80510p-2, 0x1.09e39a320b0a4p-56, 0x1.d4bb9e1c619e0p-1, 0x1.f34bb77858f61p-55},
    {0x1.9fa588d01ba55p-2, -0x1.6aa35ae5de16ap-59, 0x1.d3ecb570e3e87p-1, 0x1.8b4d9843b2bf5p-55},
    {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56},
    {0x1.a6f1f77c1718ap-2, 0x1.e7b0a3486494fp-56, 0x1.d2496924f9ac7p-1, 0x1.f17673d6927ffp-55},
    {0x1.aa95b63a09277p-2, -0x1.6293eb13c0381p-57, 0x1.d1750727d94f0p-1, 0x1.0d52b1ec1a48ep-55},
    {0x1.ae37ca626888ap-2, 0x1.2d294cf918262p-57, 0x1.d09ed3b5d8937p-1, 0x1.a8d847bc2c5bbp-55},
    {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55},
    {0x1.b576e46bce0e6p-2, 0x1.beb8a2f9cde89p-56, 0x1.ceecfbcdd4213p-1, 0x1.b682a76d7e904p-60},
    {0x1.b913e30dbac43p-2, -0x1.e38ad2f6c3ff1p-56, 0x1.ce115909a82e5p-1, 0x1.1f139bb31109ap-55},
    {0x1.bcaf289be92ddp-2, 0x1.8b06e5fb8daacp-56, 0x1.cd33e83449b34p-1, 0x1.61068cd16da9fp-57},
    {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57},
    {0x1.c3e07a11b2c6ep-2, -0x1.76c26153de447p-57, 0x1.cb739fcd8563cp-1, -0x1.7e793b55ea6a2p-55},
    {0x1.c7767ec7fd19ep-2, -0x1.eb14d1a3d5826p-58, 0x1.ca90c9fc67d0bp-1, -0x1.46a81485e3462p-57},
    {0x1.cb0abc07ee997p-2, -0x1.2d6ebfce7c050p-56, 0x1.c9ac299aa677fp-1, 0x1.7560844703578p-55},
    {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56},
    {0x1.d22dd1d59e5a4p-2, -0x1.3a439e78d5440p-57, 0x1.c7dd8cb9835c3p-1, -0x1.dd23c3aa785f7p-55},
    {0x1.d5bca34047661p-2, 0x1.28a44a75fc29cp-56, 0x1.c6f39208be53bp-1, -0x1.741dbfbaadb42p-55},
    {0x1.d9499eee7456bp-2, 0x1.40792a7dee83dp-59, 0x1.c607d0648d2c1p-1, -0x1.2169fa0e8ce47p-56},
    {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57},
    {0x1.e05e06e345a5dp-2, 0x1.0f838535e3a93p-57, 0x1.c42afbf2b2c93p-1, -0x1.f2a77b07f14e6p-57},
    {0x1.e3e56c1582a69p-2, -0x1.0a4821099f88fp-58, 0x1.c339eb01ddd81p-1, -0x1.caaf5ee82c5c0p-55},
    {0x1.e76aed627be4ep-2, 0x1.8937d7fe3f57fp-56, 0x1.c24716d7437f3p-1, -0x1.4874850e5d927p-56},
    {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
    {0x1.ee703638867dap-2, -0x1.3872f1aaf5cbdp-56, 0x1.c05c28a1d1369p-1, 0x1.f9a1ac93aee95p-55},
    {0x1.f1eff6bc4f97bp-2, 0x1.17212f8a7525cp-56, 0x1.bf641081e7536p-1, 0x1.b7bd71628a9a1p-55},
    {0x1.f56dc5504b742p-2, 0x1.a18434fc65e81p-56, 0x1.be6a38fe1236ap-1, 0x1.fdab7587b02acp-56},
    {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56},
    {0x1.fc637eb397bb8p-2, 0x1.d8f507b2ea243p-56, 0x1.bc714fb3c2766p-1, 0x1.eb19c8a06c310p-56},
    {0x1.ffdb628d2f57ap-2, 0x1.f4a992e905b6ap-57, 0x1.bb723fe630f32p-1, 0x1.72bd2452d0a39p-56},
    {0x1.01a8a345c7871p-1, 0x1.a6deb08435ee0p-55, 0x1.ba7174a6847dep-1, -0x1.defb28953f677p-60},
    {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58},
    {0x1.051b80908da4ap-1, 0x1.f7686b96f8f0ep-57, 0x1.b86aafd5c1d79p-1, 0x1.a6cc07549db15p-55},
    {0x1.06d3686946e5bp-1, 0x1.3f5ae4538ff1bp-55, 0x1.b764b84b704c2p-1, -0x1.f5848c21b389bp-55},
    {0x1.088a496eada47p-1, 0x1.e07780127666dp-56, 0x1.b65d095c8b12ep-1, 0x1.1d33cb4db26bdp-56},
    {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58},
    {0x1.0bf4f02508a1cp-1, 0x1.da0ced695fe43p-57, 0x1.b44889717757cp-1, 0x1.b17c0070c2815p-61},
    {0x1.0da8b26b5672ep-1, -0x1.a58def0bee909p-55, 0x1.b33bba89c8948p-1, 0x1.ea6a51d1f6ca9p-55},
    {0x1.0f5b670908515p-1, 0x1.a7ed13e5fbb05p-56, 0x1.b22d3866838c8p-1, -0x1.6e9a5f4ff5b7dp-59},
    {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56},
    {0x1.12bda080d5abcp-1, 0x1.d3a97fee7e959p-55, 0x1.b00b1ea8f10dep-1, -0x1.958d71955fb3fp-55},
    {0x1.146d21f8b7f82p-1, 0x1.bf9535e2739a8p-56, 0x1.aef78930bd275p-1, -0x1.f836279746f94p-56},
    {0x1.161b8f038f54ep-1, -0x1.c5ee5cde48178p-58, 0x1.ade244c123f9fp-1, 0x1.8d3fc4dfa0f9cp-55},
    {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55},
    {0x1.197525197fbefp-1, 0x1.810a2d8e3468ap-57, 0x1.abb2b352810eep-1, 0x1.db59f6f843f91p-55},
    {0x1.1b204acb02fddp-1, -0x1.f190c70cbb5fep-58, 0x1.aa98688308913p-1, -0x1.b83d607cd5072p-63},
    {0x1.1cca555c5309bp-1, -0x1.fc53db3120a83p-58, 0x1.a97c731b4b1d2p-1, 0x1.1245d6144e0cdp-56},
    {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57},
    {0x1.201b12774c9b6p-1, -0x1.d31fe293d1034p-59, 0x1.a73f8cf4800e8p-1, -0x1.c372ed4bdefbfp-57},
    {0x1.21c1c1b0394cfp-1, 0x1.e5b324b23aa31p-58, 0x1.a61e9e72586afp-1, 0x1.58330e2fd453fp-55},
    {0x1.23674f277c73cp-1, 0x1.87167f61285ffp-56, 0x1.a4fc09d1b5825p-1, -0x1.4cce741fb33a5p-55},
    {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55},
    {0x1.26aefe3bf437cp-1, -0x1.657b40100c3a6p-60, 0x1.a2b1f2c0f4ff0p-1, 0x1.c9fe748eedc9cp-56},
    {0x1.28511c917a067p-1, -0x1.01df1d9a16b70p-55, 0x1.a18a729aee445p-1, 0x1.95e25736c0357p-60},
    {0x1.29f21295fbf51p-1, -0x1.6bd333b0b0cbbp-55, 0x1.a06150ea97ba3p-1, 0x1.bc4a6cdcbf214p-55},
    {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55},
    {0x1.2d307f29469cfp-1, 0x1.ba5fe5f921e0bp-56, 0x1.9e0a2d9121f73p-1, -0x1.5e7ba2bd64f0ap-56},
    {0x1.2ecdf279a3082p-1, 0x1.d3557e0e7e37ep-55, 0x1.9cdc2e3f25e5cp-1, 0x1.3f99112993f62p-55},
    {0x1.306a36fc26359p-1, -0x1.21305ba6473abp-55, 0x1.9bac92111dfcep-1, 0x1.0ce9c6f353e9ap-55},
    {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55},
    {0x1.339f2d27bfc05p-1, -0x1.ddf4717254e6fp-55, 0x1.994887e0f6a3fp-1, 0x1.0be6cea471d02p-56},
    {0x1.3537db9be0367p-1, 0x1.b327e7af040f0p-57, 0x1.98141c42e1310p-1, 0x1.d1ff80488f08dp-55},
    {0x1.36cf54d83ed56p-1, 0x1.6e1f20c8b5b7dp-57, 0x1.96de1890d17cep-1, 0x1.caa25dc8e6991p-55},
    {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55},
    {0x1.39faa14d08f31p-1, -0x1.cd164b88ce902p-57, 0x1.946d4dca688fcp-1, 0x1.02c6f2978af1dp-55},
    {0x1.3b8e715a2840ap-1, -0x1.97653a7d2f07ap-56, 0x1.93328926d9e92p-1, -0x1.bb77003600cdap-55},
    {0x1.3d2105d8f07fep-1, 0x1.1602a42d4b3d4p-57, 0x1.91f63150e3b52p-1, -0x1.80bd33fb3df2ep-57},
    {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56},
    {0x1.404275e2677f7p-1, -0x1.f859aade89fd2p-56, 0x1.8f78cd00b1899p-1, -0x1.d5d3da9ac3dd3p-58},
    {0x1.41d14e4ba6790p-1, 0x1.4608fd287ecf5p-55, 0x1.8e37c303d9ad1p-1, -0x1.463a4b53d4bf8p-57},
    {0x1.435ee4e3b1f86p-1, 0x1.fd05667361565p-55, 0x1.8cf52acf5ffc0p-1, 0x1.eb45b71ac7cc5p-56},
    {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55},
    {0x1.4676466b180b9p-1, 0x1.d4f2a623cabd3p-56, 0x1.8a6b54cb74779p-1, 0x1.754938eccac38p-55},
    {0x1.48000e431159fp-1, -0x1.b194a7463ed10p-55, 0x1.89241985d871fp-1, 0x1.c48d9c413ed84p-55},
    {0x1.49888e1b17ba8p-1, 0x1.85f236b9ef692p-56, 0x1.87db551c43a98p-1, 0x1.cc790421e159ap-58},
    {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56},
    {0x1.4c95afaa965d9p-1, 0x1.99f87b905eef7p-55, 0x1.85453601c8e3ep-1, -0x1.8826853e7560ap-57},
    {0x1.4e1a4e54ed51bp-1, -0x1.a492f89b7c76ap-55, 0x1.83f7dde701ca0p-1, -0x1.152cf609bc6e8p-59},
    {0x1.4f9d9ee511c85p-1, 0x1.2ed6c74c625f7p-55, 0x1.82a901d47d1dcp-1, 0x1.7cbb4128c4c1ep-55},
    {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57},
    {0x1.52a04faad11b6p-1, 0x1.07d7bd78bcb9cp-55, 0x1.8006c3052d917p-1, 0x1.aa8fb560a8d95p-55},
    {0x1.541facddbb724p-1, 0x1.232c28520d391p-56, 0x1.7eb362eaa1488p-1, 0x1.a1d65a4a5959fp-58},
    {0x1.559db5f115436p-1, -0x1.7229f7edd6050p-56, 0x1.7d5e841cd1f93p-1, 0x1.ba5492fa6d189p-58},
    {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57},
    {0x1.5895c5c24923bp-1, 0x1.b97f22c957c4fp-55, 0x1.7ab04fbc626b6p-1, 0x1.36a41f9c8150ap-55},
    {0x1.5a0fc98813a12p-1, -0x1.d82e2b7d4227bp-55, 0x1.7956fcd7f6543p-1, -0x1.ab276e9d45ae4p-55},
    {0x1.5b88733e316d1p-1, -0x1.077c33cd5e751p-55, 0x1.77fc309cacd6ep-1, 0x1.a61550088db65p-58},
    {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57},
    {0x1.5e75b29a1c1dfp-1, 0x1.c266e6544ba29p-55, 0x1.7542318e2a1fap-1, 0x1.da5b28e9eb3b9p-55},
    {0x1.5fea4552a9e57p-1, 0x1.0b6cef7ee20b7p-55, 0x1.73e30174efba1p-1, -0x1.5d3ae3d94ad5fp-57},
    {0x1.615d78210faddp-1, -0x1.e3827d0c03315p-56, 0x1.72825d78d2dd2p-1, -0x1.5c7ee90b400a9p-55},
    {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55},
    {0x1.643fb833f9e07p-1, -0x1.4a1c5cd0442cdp-57, 0x1.6fbcbf5bf3ba2p-1, 0x1.eaec3811b3b5dp-55},
    {0x1.65aec2963e755p-1, 0x1.126f96b71053cp-55, 0x1.6e57c800cf55ep-1, 0x1.60286dedbd0a6p-55},
    {0x1.671c6749de429p-1, -0x1.57b95de1e1fdfp-55, 0x1.6cf1624e01782p-1, 0x1.d2f32a51e82e8p-56},
    {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56},
    {0x1.69f379f0044d7p-1, 0x1.d89d29f8584f8p-55, 0x1.6a20517c6c950p-1, 0x1.a6fd059b9724cp-55},
    {0x1.6b5ce50b7821ap-1, -0x1.5d5158f702e0fp-57, 0x1.68b5a92eb6253p-1, -0x1.9a91ad985f89cp-55},
};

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

double ComputeSin(double x) {
    TrigEstimate estimate;
    double result;
    if (!EstimateSin(x, &estimate)) return ComputeSinSlowly(x);
    if (RoundEstimate(estimate, &result)) return result;
    return ComputeSlowly(x, false);
}

double ComputeCos(double x) {
    TrigEstimate estimate;
    double result;
    if (!EstimateCos(x, &estimate)) return ComputeCosSlowly(x);
    if (RoundEstimate(estimate, &result)) return result;
    return ComputeSlowly(x, true);
}
