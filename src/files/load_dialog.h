// SPDX-License-Identifier: GPL-2.0-or-later
// The Load dialog: the user picks an existing file from listings of the directories and drives,
// moving through them, typing a directory or the start of a file name, choosing the sort order.
#pragma once
#include <cstdint>

#include "files/directory_listing.h"

// Opens in `initialDirectory` (empty: the current directory) and lists the files whose extension
// is `filter` when `filterOn`, sorted by `sortOrder` (SORT_BY_NAME, SORT_BY_EXTENSION, SORT_NONE).
// True with the chosen file's full path, lower case, in `path` (a PATH_BUFFER); false on Cancel,
// Esc, a request to close the program, or when DOS has no memory for the listing (then no window
// is shown). The current drive and directory stay where the browsing left them.
bool openLoadDialog(char* path, const char* initialDirectory, const char* filter, bool filterOn,
                    uint8_t sortOrder);
