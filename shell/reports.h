// The UCI text of the search's reports: the sink the parent installs.
#pragma once

#include "search/reports.h"

namespace shell {

extern const search::ReportSink uciReports;

}  // namespace shell
