#include "platform/path_list.h"

namespace platform {

// ':' follows a drive letter here; Windows' own lists (PATH) use ';'.
char pathListSeparator() { return ';'; }

}  // namespace platform
