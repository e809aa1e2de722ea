// The engine's only non-local exits: a search abandoned at a poll point
// returns straight to the frame that saved the jump point. Plain _setjmp
// and _longjmp: no signal mask is saved or restored (nothing in the engine
// changes it), which keeps a jump cheap.
//
// Every frame a jump passes over must hold no object with a destructor and
// no resource; values the catcher needs must live in globals, since locals
// changed after the save are indeterminate after the jump.
#pragma once

#include <csetjmp>

namespace platform {

using JumpPoint = std::jmp_buf;

#if defined(_WIN32)
// The C library's longjmp unwinds every frame on 64-bit Windows; the
// compiler's own pair only restores the registers, as _longjmp does
// elsewhere. The jump must not be inlined into the frame that saved the
// point, which the compiler's pair does not allow.
[[noreturn]] __attribute__((noinline)) inline void jumpTo(JumpPoint& point) {
    __builtin_longjmp(reinterpret_cast<void**>(&point), 1);
}
#else
// Returns to the frame that saved point; markJumpPoint there yields nonzero.
[[noreturn]] inline void jumpTo(JumpPoint& point) { _longjmp(point, 1); }
#endif

}  // namespace platform

// A macro, not a function: the jump point must be saved in the frame that
// stays alive, never in a helper that has returned by the time of the jump.
#if defined(_WIN32)
#define ZORV_MARK_JUMP_POINT(point) __builtin_setjmp(reinterpret_cast<void**>(&(point)))
#else
#define ZORV_MARK_JUMP_POINT(point) _setjmp(point)
#endif
