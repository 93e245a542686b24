// SPDX-License-Identifier: GPL-2.0-or-later
// The Load dialog's directory listing: the subdirectories, the files with the wanted extension
// and the drives, in one DOS memory block while the dialog is open.
#pragma once
#include <cstdint>

constexpr uint8_t ENTRY_NAME_SIZE = 14;
constexpr uint16_t LISTING_ENTRIES = 1000;
// A directory search adds at most this many entries; the drives follow them.
constexpr uint16_t LISTING_ENTRY_LIMIT = 970;
constexpr uint8_t LISTING_DRIVE_LIMIT = 29;

// The attribute byte of an entry: exactly 10h a directory, 8 a drive, anything else a file.
constexpr uint8_t ENTRY_DIRECTORY = 0x10;
constexpr uint8_t ENTRY_DRIVE = 0x08;

// The sort orders of the file entries.
constexpr uint8_t SORT_BY_NAME = 0;
constexpr uint8_t SORT_BY_EXTENSION = 1;
constexpr uint8_t SORT_NONE = 2;

struct ListingEntry {
  char name[ENTRY_NAME_SIZE]; // zero-terminated
  uint8_t attribute;
};

// Directories first, then the files, then the drives.
struct DirectoryListing {
  uint16_t entryCount;
  uint16_t directoryCount;
  uint16_t fileCount;
  uint16_t driveCount;
  ListingEntry entries[LISTING_ENTRIES];
};

static_assert(sizeof(ListingEntry) == 15);
static_assert(sizeof(DirectoryListing) == 15008);

// Enters `directory` (a PATH_BUFFER, replaced by the directory actually listed, lower case) and
// lists it: with `filterOn` only the files whose extension is exactly `filter`. False, with the
// listing and the directory text as they were, when the directory cannot be entered.
bool buildDirectoryListing(DirectoryListing& listing, char* directory, const char* filter, bool filterOn,
                           uint8_t sortOrder);

// One bit per position where both texts hold the same byte, bit 31 for the first, over at most
// 32 positions and up to the end of the shorter text.
uint32_t matchScore(const char* a, const char* b);
