#include "search/tablebases.h"

#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "platform/fault_guard.h"
#include "platform/isolated_run.h"

#ifdef ZORV_HAS_TABLEBASES
#include <tbprobe.h>
#endif

namespace search::tb {

namespace {

char path[4096] = "";
bool suspended = false;
std::uint64_t hits = 0;

[[maybe_unused]] void countHits(unsigned n) {
    hits += n;
    if (publishedHits) __atomic_store_n(publishedHits, hits, __ATOMIC_RELAXED);
}

#ifdef ZORV_HAS_TABLEBASES

int menOnBoard() { return board::popCount(board::occupancy()); }

// A probe that faulted in a damaged file: its material is not probed again
// in this process. When the list fills, no position is.
constexpr int MaxFaultedMaterials = 64;
std::int32_t faultedMaterials[MaxFaultedMaterials];
int faultedCount = 0;

bool faulted(std::int32_t material) {
    for (int i = 0; i < faultedCount; i++)
        if (faultedMaterials[i] == material) return true;
    return false;
}

void rememberFault(std::int32_t material) {
    if (faultedCount < MaxFaultedMaterials) faultedMaterials[faultedCount++] = material;
    if (faultedCount == MaxFaultedMaterials) applyOptions();
}

// The position in the prober's terms: squares a1 = 0 as here.
struct Position {
    std::uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned rule50, ep;
    bool whiteToMove;
};

Position currentPosition() {
    using namespace board;
    const Bitboard* bb = placement.pieceBB;
    Position p;
    p.white = bb[White];
    p.black = bb[Black];
    p.kings = bb[WhiteKing] | bb[BlackKing];
    p.queens = bb[WhiteQueen] | bb[BlackQueen];
    p.rooks = bb[WhiteRook] | bb[BlackRook];
    p.bishops = bb[WhiteLightBishop] | bb[BlackLightBishop] | bb[WhiteDarkBishop] | bb[BlackDarkBishop];
    p.knights = bb[WhiteKnight] | bb[BlackKnight];
    p.pawns = bb[WhitePawn] | bb[BlackPawn];
    p.rule50 = current->halfMoveClock;
    p.ep = current->epSquare;
    p.whiteToMove = current->turn == White;
    return p;
}

// A probe of one position and what it answered.
struct ProbeCall {
    Position p;
    unsigned result;
};

void callWdl(void* context) {
    ProbeCall& c = *static_cast<ProbeCall*>(context);
    const Position& p = c.p;
    c.result = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, p.ep,
                            p.whiteToMove);
}

// Large: one for the process, never on the search's stack.
TbRootMoves rootMoves;

struct RootCall {
    Position p;
    bool repeated, rule50;
    int ok;
};

void callRootDtz(void* context) {
    RootCall& c = *static_cast<RootCall*>(context);
    const Position& p = c.p;
    c.ok = tb_probe_root_dtz(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, p.rule50, 0,
                             p.ep, p.whiteToMove, c.repeated, c.rule50, &rootMoves);
}

void callRootWdl(void* context) {
    RootCall& c = *static_cast<RootCall*>(context);
    const Position& p = c.p;
    c.ok = tb_probe_root_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, p.rule50, 0,
                             p.ep, p.whiteToMove, c.rule50, &rootMoves);
}

void callDescribe(void* context) {
    ProbeCall& c = *static_cast<ProbeCall*>(context);
    const Position& p = c.p;
    c.result = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, p.rule50, 0,
                             p.ep, p.whiteToMove, nullptr);
}

struct InitCall {
    const char* path;
    bool ok;
};

void callInit(void* context) {
    InitCall& c = *static_cast<InitCall*>(context);
    c.ok = tb_init(c.path);
}

// ---- Vetting: every table is first opened in a copy of the process. A
// damaged file can make the prober write past what it allocated while it
// reads the file's header, which no guard undoes; in the copy that only
// ends the copy, and the file is left out of what this process loads.

// A position of the table's material: the white king on a1, the black one
// on h8, the other men where they attack neither king.
bool setUpMaterial(const char* name) {
    static constexpr const char* whiteSquares[] = {"b3", "c2", "c4", "d3", "d2"};
    static constexpr const char* blackSquares[] = {"g6", "f7", "g5", "h6", "h5"};
    static constexpr const char* whitePawns[] = {"e2", "f2", "g2", "h2", "d2"};
    static constexpr const char* blackPawns[] = {"b7", "c7", "d7", "a7", "e7"};
    char squares[64] = {};
    squares[0] = 'K';
    squares[63] = 'k';
    int side = 0, pieces = 0, pawns = 0;
    for (const char* c = name + 1; *c; c++) {
        if (*c == 'v') {
            side = 1;
            pieces = pawns = 0;
            continue;
        }
        if (*c == 'K') continue;
        const bool pawn = *c == 'P';
        if ((pawn ? pawns : pieces) == 5) return false;
        const char* square = pawn ? (side ? blackPawns : whitePawns)[pawns++] : (side ? blackSquares : whiteSquares)[pieces++];
        squares[(square[1] - '1') * 8 + (square[0] - 'a')] = char(side ? *c - 'A' + 'a' : *c);
    }
    char fen[100];
    int used = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char piece = squares[rank * 8 + file];
            if (!piece) {
                empty++;
                continue;
            }
            if (empty) fen[used++] = char('0' + empty);
            empty = 0;
            fen[used++] = piece;
        }
        if (empty) fen[used++] = char('0' + empty);
        if (rank) fen[used++] = '/';
    }
    std::snprintf(fen + used, sizeof fen - std::size_t(used), " w - - 0 1");
    const char* error = nullptr;
    return board::setupFromFen(fen, &error);
}

struct Vetting {
    const char* path;
    const TableFile* files;
    const int* order;  // by men, fewest first: a table's captures lead to tables already opened
    int count;
    const bool* leftOut;
};

void vet(void* context, int out) {
    const Vetting& v = *static_cast<const Vetting*>(context);
    tb_init(v.path);
    for (int k = 0; k < v.count; k++) {
        const int i = v.order[k];
        if (v.leftOut[i]) continue;
        char line[16];
        const int n = std::snprintf(line, sizeof line, "%d\n", i);
        if (write(out, line, std::size_t(n)) != n) return;
        if (!setUpMaterial(v.files[i].name)) continue;
        const Position p = currentPosition();
        if (v.files[i].dtz)
            tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, 0, true,
                          nullptr);
        else
            tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, 0, true);
#if defined(__GLIBC__)
        // A damaged heap shows when the allocator walks it.
        malloc_trim(0);
#endif
    }
    const char done[] = "done\n";
    if (write(out, done, sizeof done - 1) < 0) return;
}

// Fewer men first, and a table's WDL file before its DTZ file: each DTZ
// probe reads the WDL table too.
bool earlier(const TableFile& a, const TableFile& b) { return a.men != b.men ? a.men < b.men : !a.dtz && b.dtz; }

// The private folder of links to the tables that passed, while some did not.
char linkFolder[4096] = "";

void removeLinkFolder() {
    platform::removeFolderOfLinks(linkFolder);
    linkFolder[0] = 0;
}

// The path to load: path itself when every table opens cleanly in the
// copy, else a folder of links to those that do. Each file left out is
// told in the scan's problems.
const char* vettedPath(const char* folders, FolderScan& scan) {
    removeLinkFolder();
    int count = 0;
    const TableFile* files = scannedFiles(count);
    static int order[2 * MaxCountedTables];
    static bool leftOut[2 * MaxCountedTables];
    for (int i = 0; i < count; i++) {
        order[i] = i;
        leftOut[i] = false;
    }
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && earlier(files[order[j]], files[order[j - 1]]); j--) {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    const char* loading = folders;
    static char output[2 * MaxCountedTables * 6 + 16];
    for (int attempt = 0; attempt < 16; attempt++) {
        Vetting v{loading, files, order, count, leftOut};
        if (platform::runIsolated(vet, &v, output, sizeof output, 10000) && std::strstr(output, "done")) break;
        // The last table started is the one that broke the copy.
        const char* last = nullptr;
        for (const char* line = output; *line;) {
            const char* next = std::strchr(line, '\n');
            if (!next) break;
            last = line;
            line = next + 1;
        }
        if (!last) break;
        const int bad = std::atoi(last);
        if (bad < 0 || bad >= count || leftOut[bad]) break;
        leftOut[bad] = true;
        const std::size_t usedText = std::strlen(scan.problems);
        std::snprintf(scan.problems + usedText, sizeof scan.problems - usedText, "%stable left out (damaged): %s",
                      usedText ? "; " : "", files[bad].file);
        if (files[bad].dtz)
            scan.dtzTables--;
        else
            scan.wdlTables--;
        // The prober uses a DTZ table only beside its WDL table.
        if (!files[bad].dtz)
            for (int i = 0; i < count; i++)
                if (files[i].dtz && !leftOut[i] && std::strcmp(files[i].name, files[bad].name) == 0) {
                    leftOut[i] = true;
                    scan.dtzTables--;
                }
        removeLinkFolder();
        if (!platform::makePrivateFolder("zorv-tables", linkFolder, sizeof linkFolder)) {
            linkFolder[0] = 0;
            return "";
        }
        static bool removalAtExit = false;
        if (!removalAtExit) {
            std::atexit(removeLinkFolder);
            removalAtExit = true;
        }
        for (int i = 0; i < count; i++) {
            if (leftOut[i]) continue;
            char name[20];
            std::snprintf(name, sizeof name, "%s%s", files[i].name, files[i].dtz ? ".rtbz" : ".rtbw");
            platform::linkInto(linkFolder, name, files[i].file);
        }
        loading = linkFolder;
    }
    return loading;
}

// The prober's move as the engine's: the same squares, its promotion codes
// 1..4 for queen, rook, bishop, knight.
bool sameMove(TbMove tbMove, board::Move move) {
    if (int(TB_MOVE_FROM(tbMove)) != board::moveFrom(move) || int(TB_MOVE_TO(tbMove)) != board::moveTo(move))
        return false;
    const unsigned promotes = TB_MOVE_PROMOTES(tbMove);
    if (!board::isPromotion(move)) return promotes == TB_PROMOTES_NONE;
    switch (move & 0xE000) {
        case board::PromotionQueen: return promotes == TB_PROMOTES_QUEEN;
        case board::PromotionRook: return promotes == TB_PROMOTES_ROOK;
        case board::PromotionKnight: return promotes == TB_PROMOTES_KNIGHT;
        default: return promotes == TB_PROMOTES_BISHOP;
    }
}

Outcome outcomeOfWdl(unsigned wdl) {
    switch (wdl) {
        case TB_LOSS: return Loss;
        case TB_BLESSED_LOSS: return BlessedLoss;
        case TB_DRAW: return Draw;
        case TB_CURSED_WIN: return CursedWin;
        case TB_WIN: return Win;
        default: return Failed;
    }
}

// A rank of the root ranking: wins within the fifty-move rule rank at the
// bound or above, losses at minus the bound or below (without the rule,
// every win and every loss does).
Outcome outcomeOfRank(int rank) {
    const int bound = options.rule50 ? 900 : 1;
    return rank >= bound ? Win : rank > 0 ? CursedWin : rank == 0 ? Draw : rank > -bound ? BlessedLoss : Loss;
}

// The rank of each of the moves in the prober's last ranking, and the
// best; false when one of them is missing from it.
bool ranksOf(const board::Move* moves, int count, int* rank, int& best) {
    for (int i = 0; i < count; i++) {
        bool found = false;
        for (unsigned j = 0; j < rootMoves.size && !found; j++)
            if (sameMove(rootMoves.moves[j].move, moves[i])) {
                rank[i] = rootMoves.moves[j].tbRank;
                found = true;
            }
        // Every legal move must be ranked, or the ranking is not the root's.
        if (!found) return false;
        if (rank[i] > best) best = rank[i];
    }
    return true;
}

// Only the moves of that rank stay, in their order.
void keepRank(board::Move* moves, int& count, const int* rank, int kept) {
    int n = 0;
    for (int i = 0; i < count; i++)
        if (rank[i] == kept) moves[n++] = moves[i];
    count = n;
}

#endif  // ZORV_HAS_TABLEBASES

}  // namespace

bool available() {
#ifdef ZORV_HAS_TABLEBASES
    return true;
#else
    return false;
#endif
}

void applyOptions() {
#ifdef ZORV_HAS_TABLEBASES
    // The prober frees its tables for an empty path but leaves its size
    // as it was.
    largest = path[0] ? int(TB_LARGEST) : 0;
    if (largest > 7) largest = 7;
#endif
    const int men = largest < options.probeLimit ? largest : options.probeLimit;
#ifdef ZORV_HAS_TABLEBASES
    // Too many damaged materials: no position is probed any more.
    const bool tooManyFaults = faultedCount == MaxFaultedMaterials;
#else
    const bool tooManyFaults = false;
#endif
    // Two men are the kings alone: nothing to probe.
    probeMen = suspended || tooManyFaults || men < 3 ? 0 : men;
}

void setSuspended(bool value) {
    suspended = value;
    applyOptions();
}

const char* loadedPath() { return path; }

FolderScan load(const char* newPath, bool vetFirst) {
    FolderScan scan;
    if (std::strcmp(newPath, "<empty>") == 0) newPath = "";
    std::snprintf(path, sizeof path, "%s", newPath);
#ifdef ZORV_HAS_TABLEBASES
    faultedCount = 0;
    takeNewFaults();
    if (path[0]) scan = scanFolders(path);
    if (vetFirst && path[0] && scan.wdlTables + scan.dtzTables > 0) {
        // What the other processes load, and what the reports name.
        std::snprintf(path, sizeof path, "%s", vettedPath(newPath, scan));
    } else if (vetFirst) {
        removeLinkFolder();
    }
    // An empty path frees what was loaded.
    InitCall call{path, false};
    if (!platform::runGuarded(callInit, &call) || !call.ok) {
        std::snprintf(scan.problems, sizeof scan.problems, "the tables of %.400s could not be loaded", path);
        tb_init("");
    }
#else
    (void)vetFirst;
#endif
    applyOptions();
    return scan;
}

Outcome probeWdl() {
#ifdef ZORV_HAS_TABLEBASES
    const std::int32_t material = board::current->material;
    if (faultedCount && faulted(material)) return Failed;
    ProbeCall call{currentPosition(), TB_RESULT_FAILED};
    if (!platform::runGuarded(callWdl, &call)) {
        rememberFault(material);
        return Failed;
    }
    if (call.result == TB_RESULT_FAILED) return Failed;
    countHits(1);
    return outcomeOfWdl(call.result);
#else
    return Failed;
#endif
}

int valueOf(Outcome outcome, int ply) {
    switch (outcome) {
        case Win: return WinValue - ply;
        case Loss: return -WinValue + ply;
        case CursedWin: return options.rule50 ? 0 : WinValue - ply;
        case BlessedLoss: return options.rule50 ? 0 : -WinValue + ply;
        default: return 0;
    }
}

int takeNewFaults() {
#ifdef ZORV_HAS_TABLEBASES
    static int told = 0;
    const int fresh = faultedCount - told;
    told = faultedCount;
    return fresh > 0 ? fresh : 0;
#else
    return 0;
#endif
}

std::uint64_t ownHits() { return hits; }

void publishHitsAt(std::uint64_t* slot) {
    publishedHits = slot;
    hits = __atomic_load_n(slot, __ATOMIC_RELAXED);
}

std::uint64_t allHits() {
    if (!allPublishedHits) return hits;
    std::uint64_t sum = 0;
    for (int i = 0; i < publishedCount; i++) sum += __atomic_load_n(&allPublishedHits[i], __ATOMIC_RELAXED);
    return sum;
}

bool rankRootMoves(board::Move* moves, int& count) {
    rootRanking.active = false;
#ifdef ZORV_HAS_TABLEBASES
    using namespace board;
    if (!probeMen || count <= 0 || count > 256 || current->castleRights || menOnBoard() > probeMen) return false;
    if (faultedCount && faulted(current->material)) return false;
    RootCall call{currentPosition(), isDrawByRule(), options.rule50, 0};
    std::memset(&rootMoves, 0, sizeof rootMoves);
    bool byDtz = true;
    if (!platform::runGuarded(callRootDtz, &call) || !call.ok) {
        byDtz = false;
        std::memset(&rootMoves, 0, sizeof rootMoves);
        if (!platform::runGuarded(callRootWdl, &call) || !call.ok) return false;
    }
    int rank[256];
    int best = -1000000;
    if (!ranksOf(moves, count, rank, best)) return false;
    countHits(unsigned(count));
    RootRanking& r = rootRanking;
    r.count = 0;
    for (int i = 0; i < count; i++) {
        r.moves[i] = moves[i];
        r.outcomes[i] = outcomeOfRank(rank[i]);
    }
    r.count = count;
    keepRank(moves, count, rank, best);
    r.active = true;
    // The ranking holds every win within the fifty-move rule equal, so a
    // search that sees no mate may wander until the count forces it on.
    // Among the winning moves kept, those nearest the next reset go on.
    if (byDtz && outcomeOfRank(best) == Win && count > 1) {
        call.repeated = true;
        std::memset(&rootMoves, 0, sizeof rootMoves);
        int nearest = -1000000;
        if (platform::runGuarded(callRootDtz, &call) && call.ok && ranksOf(moves, count, rank, nearest)) {
            keepRank(moves, count, rank, nearest);
        }
    }
    return true;
#else
    (void)moves;
    (void)count;
    return false;
#endif
}

bool describe(Outcome& wdl, int& dtz) {
#ifdef ZORV_HAS_TABLEBASES
    if (!largest || board::current->castleRights || menOnBoard() > largest) return false;
    ProbeCall call{currentPosition(), TB_RESULT_FAILED};
    if (!platform::runGuarded(callDescribe, &call) || call.result == TB_RESULT_FAILED) return false;
    wdl = outcomeOfWdl(TB_GET_WDL(call.result));
    dtz = int(TB_GET_DTZ(call.result));
    return wdl != Failed;
#else
    (void)wdl;
    (void)dtz;
    return false;
#endif
}

int reportedScore(board::Move rootMove, int score) {
    const RootRanking& r = rootRanking;
    if (!r.active) return score;
    for (int i = 0; i < r.count; i++) {
        if (r.moves[i] != rootMove) continue;
        const int value = valueOf(r.outcomes[i], 1);
        // A mate the search proved says more than the tables' win.
        if ((score > 30000 && value > 0) || (score < -30000 && value < 0)) return score;
        return value;
    }
    return score;
}

}  // namespace search::tb
