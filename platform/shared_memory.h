// Named blocks of shared memory, for the search processes: the parent
// creates them under names built from its pid, the children (copies of the
// same executable) open them by name. Blocks are visible to their owner only.
#pragma once

#include <cstddef>

namespace platform {

// A new zeroed block of bytes under name (no slash; "/" is put in front),
// mapped read-write. A same-named leftover (a reused pid) is removed first.
// The pages are reserved here, so a too-small shared-memory file system fails
// now rather than with a bus error when the memory is first touched. On
// failure nothing is left behind and the result is nullptr.
void* createSharedBlock(const char* name, std::size_t bytes);

// Maps an existing block, which must be at least bytes long; nullptr on failure.
void* openSharedBlock(const char* name, std::size_t bytes);

void unmapSharedBlock(void* block, std::size_t bytes);

// Removes the name; mappings stay valid until unmapped. A missing name is fine.
void removeSharedName(const char* name);

// Which call failed last and why, for an info string; empty before any failure.
// Per thread.
const char* lastSharedError();

// Removes the shared blocks and semaphores of engines that are gone: every
// object whose name starts with prefix followed by a kind (upper-case words
// joined by '_'), '_', a pid and optionally more "_<number>" fields, where the
// pid is of no living process or equals ownPid. Anything else, the objects of
// live engines above all, is left alone.
void removeStaleObjects(const char* prefix, int ownPid);

// False only when no process has this pid (a zombie still counts).
bool processExists(int pid);

// Owns a mapping, and the name too when it created it.
class SharedBlock {
public:
    SharedBlock() = default;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock() { reset(); }

    bool create(const char* name, std::size_t bytes) { return take(name, bytes, true); }
    bool open(const char* name, std::size_t bytes) { return take(name, bytes, false); }

    void reset() {
        if (block_) unmapSharedBlock(block_, bytes_);
        if (ownsName_) removeSharedName(name_);
        block_ = nullptr;
        bytes_ = 0;
        ownsName_ = false;
        name_[0] = '\0';
    }

    void* get() const { return block_; }
    std::size_t size() const { return bytes_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    static constexpr std::size_t NameCapacity = 128;

    bool take(const char* name, std::size_t bytes, bool creating) {
        reset();
        std::size_t len = 0;
        while (name[len] && len + 1 < NameCapacity) ++len;
        if (name[len]) return false;  // too long to remember for the removal
        block_ = creating ? createSharedBlock(name, bytes) : openSharedBlock(name, bytes);
        if (!block_) return false;
        for (std::size_t i = 0; i <= len; ++i) name_[i] = name[i];
        bytes_ = bytes;
        ownsName_ = creating;
        return true;
    }

    void* block_ = nullptr;
    std::size_t bytes_ = 0;
    bool ownsName_ = false;
    char name_[NameCapacity] = {};
};

}  // namespace platform
