#include "shell/wdl_model.h"

#include <bit>
#include <cmath>

#include "board/position.h"

namespace shell {

namespace {

// The chance to win of a score s is 1 / (1 + exp(-(g(s) - a) / b)), that to
// lose the same of -s: a is the score that wins half the games, b how fast
// the chance grows around it. Both follow the material, as cubics in
// x = material / 58, clamped to where the games gave enough positions:
// with less on the board an edge is drawn more often. g stretches the
// score near 0 (see stretched): in the endgame the engine's games are drawn
// far more often at a level score, and far less often at a small edge,
// than one logistic curve of the score allows.
// The block below is what tools/wdl_fit.py prints.

// Fitted by tools/wdl_fit.py: 600 self-play games at 10+0.1, 74834 positions.
constexpr int LeastMaterial = 4;
constexpr int MostMaterial = 78;
constexpr double EvenChanceScore[] = {479.8276, -926.9277, 693.0729, -171.6715};
constexpr double ScoreSpread[] = {45.6800, 145.6423, -291.1041, 141.7158};
constexpr double LevelPush[] = {175.0000, -215.0000};
constexpr double LevelReach = 23.78;

// A tablebase win is reported as 28999 and a mate beyond 30000: both are
// certain, and no evaluation comes near.
constexpr int DecisiveScore = 20000;

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

// The score moved away from 0 by up to LevelPush (less the more material
// is left, never below none), most of it within a few LevelReach of 0;
// odd and rising in the score, so the chances still mirror and follow it.
double stretched(double score, double x) {
    const double most = std::fmax(0.0, LevelPush[0] + LevelPush[1] * x);
    const double push = most * (1.0 - std::exp(-std::fabs(score) / LevelReach));
    return score < 0 ? score - push : score + push;
}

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
    const double s = stretched(score, x);
    const double win = 1.0 / (1.0 + std::exp(-(s - shift) / spread));
    const double loss = 1.0 / (1.0 + std::exp(-(-s - shift) / spread));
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
