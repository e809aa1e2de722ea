/*
 * Folders are separated by a colon: "/a:/b" names two.
 */
#include "platform/path_list.h"

namespace platform {

char pathListSeparator() { return ':'; }

}  // namespace platform
