// Named blocks of shared memory, for the search processes: the parent
// creates them under names built from an id of its own, the children (copies
// of the same executable) open them by name. Blocks are visible to their
// owner only.
#pragma once

#include <cstddef>

namespace platform {

// A new zeroed block of bytes under name (no slash; "/" is put in front),
// mapped read-write. The name must be free: an existing object of that name
// may be another engine's and is never touched, the call fails and
// *nameTaken (when given) is set, to draw another name or to remove our own
// old block first. *nameTaken is false for every other outcome. The pages
// are reserved here, so a too-small shared-memory file system fails now
// rather than with a bus error when the memory is first touched. On failure
// nothing is left behind and the result is nullptr. With ownerLock, the
// block is the engine's owner block: a shared lock on it is taken before
// the block is given a size and held for the rest of the process's life.
// The kernel drops it however the process ends, and every pid namespace
// sharing /dev/shm sees it. One at a time: a second owner block lets go of
// the first.
void* createSharedBlock(const char* name, std::size_t bytes, bool* nameTaken = nullptr, bool ownerLock = false);

// Maps an existing block, which must be at least bytes long; nullptr on failure.
void* openSharedBlock(const char* name, std::size_t bytes);

void unmapSharedBlock(void* block, std::size_t bytes);

// Removes the name; mappings stay valid until unmapped. A missing name is fine.
void removeSharedName(const char* name);

// Which call failed last and why, for an info string; empty before any failure.
// Per thread.
const char* lastSharedError();

// Lets go of the owner block's lock.
void releaseOwnerLock();

// Removes the shared blocks and semaphores of engines that are gone. Names
// are prefix, a kind (upper-case words joined by '_'), '_', an id and
// optionally more "_<number>" fields, numbers as %d writes them; a
// semaphore's file is "sem.<name>". An id is live while its owner block
// "<prefix><ownerKind>_<id>" exists and is locked (by its creator), or is
// still empty and younger than 2 seconds (an engine between creating and
// locking it); everything of other ids goes, including ids without any
// owner block.
// Names outside the pattern, and other users' objects, are left alone.
void removeStaleObjects(const char* prefix, const char* ownerKind);

// A random id for the names of a new engine's objects: positive, and unlike
// a pid not shared with an engine in another pid namespace.
int newSharedId();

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
