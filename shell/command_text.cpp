/*
 * Brings a command line into one form and cuts it into tokens. The line is first rewritten in
 * place with single blanks between tokens; the matching functions rely on that, since they take
 * only ' ' or an end of the line as a word boundary. The option's name and value are views into
 * the caller's line, valid only while that text stays unchanged.
 */
#include "shell/command_text.h"

namespace shell {

namespace {

// Tabs, carriage returns and the other control characters separate tokens
// as a blank does; no command has a use for them.
bool isSeparator(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

}  // namespace

void normalizeCommand(char* line) {
    char* out = line;
    bool gap = false;
    for (const char* in = line; *in; in++) {
        if (isSeparator(*in)) {
            // Stays false until something is written, which drops leading separators.
            gap = out != line;
            continue;
        }
        // The blank waits for the next token, so trailing separators leave none. It replaces at
        // least one skipped character, so out never overtakes in.
        if (gap) *out++ = ' ';
        gap = false;
        *out++ = *in;
    }
    *out = 0;
}

}  // namespace shell

namespace shell {

namespace {

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where the word starts in line as a whole token, or npos.
std::size_t findWord(std::string_view line, std::string_view word, std::size_t from) {
    for (std::size_t at = from; at + word.size() <= line.size(); at++) {
        const bool starts = at == 0 || line[at - 1] == ' ';
        const bool ends = at + word.size() == line.size() || line[at + word.size()] == ' ';
        if (starts && ends && equalIgnoringCase(line.substr(at, word.size()), word)) return at;
    }
    return std::string_view::npos;
}

std::string_view rest(std::string_view line, std::size_t from) {
    // When "name" or "value" ends the line, from is one past its size, where substr would throw.
    return from < line.size() ? line.substr(from) : std::string_view();
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (lowerCase(a[i]) != lowerCase(b[i])) return false;
    return true;
}

bool isCommand(std::string_view line, std::string_view word) {
    // substr shortens to a smaller line, so the comparison fails before line[word.size()] could be
    // read out of range.
    return line.substr(0, word.size()) == word && (line.size() == word.size() || line[word.size()] == ' ');
}

OptionText splitOptionLine(std::string_view line) {
    OptionText out;
    const std::size_t name = findWord(line, "name", 0);
    if (name == std::string_view::npos) return out;
    out.hasName = true;
    const std::size_t nameStart = name + 5;
    const std::size_t value = findWord(line, "value", nameStart);
    if (value == std::string_view::npos) {
        out.name = rest(line, nameStart);
        return out;
    }
    // In "setoption name Hash value 64", nameStart is 15 and value 20, giving 4 characters. With
    // no name between the words both are equal, and the length would wrap round to take the whole
    // rest.
    out.name = value > nameStart ? line.substr(nameStart, value - 1 - nameStart) : std::string_view();
    out.value = rest(line, value + 6);
    return out;
}

}  // namespace shell
