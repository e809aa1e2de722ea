#include "shell/wdl_model.h"

#include <bit>
#include <cmath>

#include "board/position.h"

namespace shell {

namespace {

// The chance to win of a score s is 1 / (1 + exp(-(s - a) / b)), that to
// lose the same of -s: a is the score that wins half the games, b how fast
// the chance grows around it. Both follow the material, as cubics in
// x = material / 58, clamped to where the games gave enough positions:
// with less on the board an edge is drawn more often.
// The block below is what tools/wdl_fit.py prints.

// Fitted by tools/wdl_fit.py: 1563 self-play games at 2+0.02, 167320 positions.
constexpr int LeastMaterial = 4;
constexpr int MostMaterial = 78;
constexpr double EvenChanceScore[] = {276.7793, -628.9234, 629.6163, -212.3525};
constexpr double ScoreSpread[] = {41.9279, 88.0523, -138.6635, 65.4085};

// A tablebase win is reported as 28999 and a mate beyond 30000: both are
// certain, and no evaluation comes near.
constexpr int DecisiveScore = 20000;

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

}  // namespace

WdlChances wdlFor(int score, int material) {
    if (score >= DecisiveScore) return {1000, 0, 0};
    if (score <= -DecisiveScore) return {0, 0, 1000};
    const int m = material < LeastMaterial ? LeastMaterial : material > MostMaterial ? MostMaterial : material;
    const double x = m / 58.0;
    // A shift below 0 would give the win and the loss more than the whole
    // between them; a spread near 0 would divide by it.
    const double shift = std::fmax(0.0, cubic(EvenChanceScore, x));
    const double spread = std::fmax(1.0, cubic(ScoreSpread, x));
    const double win = 1.0 / (1.0 + std::exp(-(score - shift) / spread));
    const double loss = 1.0 / (1.0 + std::exp(-(-score - shift) / spread));
    int w = int(std::lround(1000.0 * win));
    int l = int(std::lround(1000.0 * loss));
    // Rounding both up can pass 1000 by one when no draw is left: the
    // larger gives way, which keeps a score and its negation mirrored.
    if (w + l > 1000) {
        if (w > l) w = 1000 - l;
        else l = 1000 - w;
    }
    return {w, 1000 - w - l, l};
}

int materialOnBoard() {
    using namespace board;
    const auto both = [](int whiteCode) {
        return std::popcount(placement.pieceBB[whiteCode] | placement.pieceBB[whiteCode + 1]);
    };
    return both(WhitePawn) + 3 * (both(WhiteKnight) + both(WhiteLightBishop) + both(WhiteDarkBishop)) +
           5 * both(WhiteRook) + 9 * both(WhiteQueen);
}

}  // namespace shell
