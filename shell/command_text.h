// The one form every command is read in: GUIs may separate tokens by any
// run of blanks and tabs and pad a line on either side.
#pragma once

namespace shell {

// Rewrites line in place: the end-of-line characters dropped, every run of
// blanks, tabs and other control characters made one blank, none at
// either end.
void normalizeCommand(char* line);

}  // namespace shell

#include <string_view>

namespace shell {

// A "setoption" line in normal form, cut into the option's name (the words
// after "name" up to "value") and its value (everything after "value",
// blanks inside kept). Both words are matched without regard to case.
struct OptionText {
    bool hasName = false;
    std::string_view name;
    std::string_view value;
};
OptionText splitOptionLine(std::string_view line);

// A line in normal form whose first word is word: that command, whatever
// its arguments.
bool isCommand(std::string_view line, std::string_view word);

// The same text but for the case of its ASCII letters.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace shell
