/*
 * Provides a sink of empty functions, so callers need no null test.
 */
#include "search/reports.h"

namespace search {

const ReportSink silentReports = {
    [](int, bool) {},
    [](board::Move, int) {},
    [](int, int, int, int) {},
    [](int, int) {},
    [] {},
};

}  // namespace search
