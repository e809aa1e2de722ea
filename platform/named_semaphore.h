// Named binary semaphores shared by the search processes, the slow path of
// their locks: the parent creates them at 0, the children open them by name.
// Only their owner can open them.
#pragma once

namespace platform {

// Plain data, so that the search can keep thousands of them in an array;
// a null handle is one that failed to open or was closed.
struct Semaphore {
    void* native = nullptr;

    explicit operator bool() const { return native != nullptr; }
};

// A new semaphore at count 0 under name (no slash). A same-named leftover is
// removed first: opening it would keep its old count.
Semaphore createSemaphore(const char* name);

Semaphore openSemaphore(const char* name);

// Closes this process's handle and nulls it; the name stays. A null handle is fine.
void closeSemaphore(Semaphore& semaphore);

// A missing name is fine.
void removeSemaphoreName(const char* name);

// Waits until the count is above 0 and takes one, through signals.
void waitSemaphore(Semaphore semaphore);

// As waitSemaphore, but gives up after about milliseconds (0: only if one is
// there now) and returns false, so that a waiter can look for a dead peer.
bool waitSemaphoreFor(Semaphore semaphore, int milliseconds);

// Adds one to the count unless it is above 0 already (a binary semaphore,
// maximum count 1: a post that finds one waiting changes nothing and is
// fine); false when the system refuses. Posts at the same moment from
// several processes may leave a few.
bool postSemaphore(Semaphore semaphore);

// Takes everything there is without waiting, back to 0, and says how much
// that was: after a process died between a post and its wait.
int drainSemaphore(Semaphore semaphore);

// Which call failed last and why, for an info string; empty before any failure.
// Per thread.
const char* lastSemaphoreError();

// Owns a handle, and the name too when it created it.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;
    ~NamedSemaphore() { reset(); }

    bool create(const char* name) { return take(name, true); }
    bool open(const char* name) { return take(name, false); }

    void reset() {
        closeSemaphore(handle_);
        if (ownsName_) removeSemaphoreName(name_);
        ownsName_ = false;
        name_[0] = '\0';
    }

    Semaphore get() const { return handle_; }
    explicit operator bool() const { return bool(handle_); }

private:
    static constexpr int NameCapacity = 128;

    bool take(const char* name, bool creating) {
        reset();
        int len = 0;
        while (name[len] && len + 1 < NameCapacity) ++len;
        if (name[len]) return false;  // too long to remember for the removal
        handle_ = creating ? createSemaphore(name) : openSemaphore(name);
        if (!handle_) return false;
        for (int i = 0; i <= len; ++i) name_[i] = name[i];
        ownsName_ = creating;
        return true;
    }

    Semaphore handle_;
    bool ownsName_ = false;
    char name_[NameCapacity] = {};
};

}  // namespace platform
