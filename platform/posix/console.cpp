#include "platform/console.h"
#include "platform/console_bytes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

char inputBuffer[1 << 16];
std::size_t inputStart = 0;
std::size_t inputEnd = 0;
bool inputClosed = false;

// Moves the unread bytes to the front so that a read has the most room.
void compactInput() {
    if (inputStart == 0) return;
    std::memmove(inputBuffer, inputBuffer + inputStart, inputEnd - inputStart);
    inputEnd -= inputStart;
    inputStart = 0;
}

bool completeLineBuffered() {
    return std::memchr(inputBuffer + inputStart, '\n', inputEnd - inputStart) != nullptr;
}

// Pulls more bytes from standard input, waiting for them; false at the end
// of input.
bool fillInput() {
    compactInput();
    if (inputEnd == sizeof inputBuffer) return true;
    for (;;) {
        ssize_t n = read(0, inputBuffer + inputEnd, sizeof inputBuffer - inputEnd);
        if (n > 0) {
            inputEnd += std::size_t(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        inputClosed = true;
        return false;
    }
}

}  // namespace

void writeAllOutput(const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = write(1, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        len -= std::size_t(n);
    }
}

void initConsole() { std::signal(SIGPIPE, SIG_IGN); }

bool readLine(char* buffer, std::size_t capacity) {
    std::size_t length = 0;
    for (;;) {
        char* newline = static_cast<char*>(
            std::memchr(inputBuffer + inputStart, '\n', inputEnd - inputStart));
        std::size_t chunkEnd = newline ? std::size_t(newline - inputBuffer) : inputEnd;
        for (std::size_t i = inputStart; i < chunkEnd; i++) {
            if (length + 1 < capacity) buffer[length++] = inputBuffer[i];
        }
        if (newline) {
            inputStart = chunkEnd + 1;
            if (length > 0 && buffer[length - 1] == '\r') length--;
            buffer[length] = 0;
            return true;
        }
        inputStart = inputEnd;
        if (inputClosed || !fillInput()) {
            // A last line without its newline is a command like any other.
            const bool collected = length > 0;
            if (collected && buffer[length - 1] == '\r') length--;
            buffer[length] = 0;
            return collected;
        }
    }
}

bool inputPending() {
    if (inputClosed || completeLineBuffered()) return true;
    compactInput();
    // A line longer than the whole buffer: no room to look for its end, and
    // reporting nothing would hide every later line ("stop") for good. The
    // reader cuts it and waits for its end, which the sender is sending.
    if (inputEnd == sizeof inputBuffer) return true;

    pollfd fd{0, POLLIN, 0};
    int ready = poll(&fd, 1, 0);
    while (ready < 0 && errno == EINTR) ready = poll(&fd, 1, 0);
    // A hang-up or a broken descriptor counts as input: the read below then
    // sees the end of input, which a byte count would never report.
    if (ready <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;

    // One read only, of what poll says is there, so it cannot block.
    ssize_t n = read(0, inputBuffer + inputEnd, sizeof inputBuffer - inputEnd);
    if (n > 0) {
        inputEnd += std::size_t(n);
    } else if (n == 0 || errno != EINTR) {
        inputClosed = true;
        return true;
    }
    // A partial line stays buffered until its end arrives.
    return completeLineBuffered();
}

bool inputExhausted() { return inputClosed && inputStart == inputEnd; }

bool inputIsTerminal() { return isatty(0) == 1; }

void resetInputForTests() {
    inputStart = 0;
    inputEnd = 0;
    inputClosed = false;
}

}  // namespace platform
