// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/directory_listing.h"

#include <algorithm>
#include <cstring>

#include "files/paths.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"

namespace {

// The disk transfer area of a directory search: the entry's attribute and name.
constexpr int DTA_BYTES = 43;
constexpr int DTA_ATTRIBUTE = 0x15;
constexpr int DTA_NAME = 0x1E;
constexpr uint16_t SEARCH_DIRECTORIES = 0x10;

// Disk BIOS drive types of a floppy drive, without and with change line.
constexpr uint8_t FLOPPY_TYPE_PLAIN = 1;
constexpr uint8_t FLOPPY_TYPE_CHANGE_LINE = 2;
constexpr uint8_t FIRST_FIXED_DRIVE = 2; // C:
constexpr uint8_t LAST_DRIVE = 25;       // Z:

Registers dos(uint16_t ax) {
  Registers r;
  r.ax = ax;
  return r;
}

bool isDirectory(const ListingEntry& e) { return e.attribute == ENTRY_DIRECTORY; }

// The text after the first "." of a name, empty when it has none.
const char* extensionOf(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot ? dot + 1 : "";
}

void addEntry(DirectoryListing& listing, const char* name, uint8_t attribute) {
  ListingEntry& e = listing.entries[listing.entryCount++];
  std::memset(e.name, 0, sizeof e.name);
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.attribute = attribute;
}

// Every entry of the current directory, subdirectories included, in the order DOS finds them.
void searchDirectory(DirectoryListing& listing, const char* filter, bool filterOn) {
  Registers r = dos(0x2F00);
  callInterrupt(0x21, r);
  void* callerDta = r.pointer;

  uint8_t dta[DTA_BYTES] = {};
  r = dos(0x1A00);
  r.pointer = dta;
  callInterrupt(0x21, r);

  char pattern[] = "*.*";
  r = dos(0x4E00);
  r.cx = SEARCH_DIRECTORIES;
  r.pointer = pattern;
  callInterrupt(0x21, r);
  while (!r.carry && listing.entryCount < LISTING_ENTRY_LIMIT) {
    char name[13];
    std::memcpy(name, dta + DTA_NAME, 12);
    name[12] = 0;
    uint8_t attribute = dta[DTA_ATTRIBUTE];
    bool wanted = attribute == ENTRY_DIRECTORY || !filterOn || std::strcmp(extensionOf(name), filter) == 0;
    if (wanted) addEntry(listing, name, attribute);
    r = dos(0x4F00);
    callInterrupt(0x21, r);
  }

  r = dos(0x1A00);
  r.pointer = callerDta;
  callInterrupt(0x21, r);
}

// A file name's base (up to 8 characters before the first ".") and extension (up to 3 after it).
struct NameParts {
  char base[9];
  char extension[4];
};

NameParts splitName(const char* name) {
  NameParts parts{};
  const char* dot = std::strchr(name, '.');
  size_t baseLength = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  std::memcpy(parts.base, name, std::min<size_t>(baseLength, 8));
  if (dot) std::strncpy(parts.extension, dot + 1, 3);
  return parts;
}

int compareBytes(const char* a, const char* b) {
  return std::strcmp(a, b); // strcmp compares as unsigned char: byte order
}

void sortFiles(ListingEntry* first, ListingEntry* last, uint8_t sortOrder) {
  std::stable_sort(first, last, [sortOrder](const ListingEntry& a, const ListingEntry& b) {
    NameParts pa = splitName(a.name), pb = splitName(b.name);
    int primary = sortOrder == SORT_BY_EXTENSION ? compareBytes(pa.extension, pb.extension)
                                                 : compareBytes(pa.base, pb.base);
    if (primary != 0) return primary < 0;
    int secondary = sortOrder == SORT_BY_EXTENSION ? compareBytes(pa.base, pb.base)
                                                   : compareBytes(pa.extension, pb.extension);
    return secondary < 0;
  });
}

uint8_t currentDrive() {
  Registers r = dos(0x1900);
  callInterrupt(0x21, r);
  return r.al();
}

bool selectDrive(uint8_t drive) {
  Registers r = dos(0x0E00);
  r.setDl(drive);
  callInterrupt(0x21, r);
  return currentDrive() == drive;
}

uint8_t floppyDriveCount() {
  uint8_t count = 0;
  for (uint8_t drive = 0; drive < 2; ++drive) {
    Registers r = dos(0x1500);
    r.setDl(drive);
    callInterrupt(0x13, r);
    if (!r.carry && (r.ah() == FLOPPY_TYPE_PLAIN || r.ah() == FLOPPY_TYPE_CHANGE_LINE)) ++count;
  }
  return count;
}

void addDrive(DirectoryListing& listing, uint8_t drive) {
  if (listing.driveCount == LISTING_DRIVE_LIMIT || listing.entryCount == LISTING_ENTRIES) return;
  char name[3] = {static_cast<char>('A' + drive), ':', 0};
  addEntry(listing, name, ENTRY_DRIVE);
  ++listing.driveCount;
}

// The floppy drives the BIOS knows, then every further drive DOS lets the program select.
void addDrives(DirectoryListing& listing) {
  uint8_t floppies = floppyDriveCount();
  if (floppies >= 1) addDrive(listing, 0);
  if (floppies >= 2) addDrive(listing, 1);
  uint8_t before = currentDrive();
  for (uint8_t drive = FIRST_FIXED_DRIVE; drive <= LAST_DRIVE; ++drive)
    if (selectDrive(drive)) addDrive(listing, drive);
  selectDrive(before);
}

} // namespace

bool buildDirectoryListing(DirectoryListing& listing, char* directory, const char* filter, bool filterOn,
                           uint8_t sortOrder) {
  setCursorShape(CURSOR_BUSY);
  if (!changeDirectory(directory)) {
    setCursorShape(CURSOR_ARROW);
    return false;
  }
  getCurrentDirectory(directory);
  toLowerString(directory);
  listing.entryCount = listing.directoryCount = listing.fileCount = listing.driveCount = 0;

  searchDirectory(listing, filter, filterOn);
  ListingEntry* first = listing.entries;
  ListingEntry* end = first + listing.entryCount;
  // Directories before files, each group keeping the order DOS found it in.
  ListingEntry* files = std::stable_partition(first, end, isDirectory);
  listing.directoryCount = static_cast<uint16_t>(files - first);
  listing.fileCount = static_cast<uint16_t>(end - files);
  for (ListingEntry* e = files; e != end; ++e) toLowerString(e->name);

  std::stable_sort(first, files, [](const ListingEntry& a, const ListingEntry& b) {
    return compareBytes(a.name, b.name) < 0;
  });
  if (listing.fileCount > 0 && sortOrder != SORT_NONE) sortFiles(files, end, sortOrder);

  addDrives(listing);
  setCursorShape(CURSOR_ARROW);
  return true;
}

uint32_t matchScore(const char* a, const char* b) {
  uint32_t score = 0;
  for (int i = 0; i < 32 && a[i] && b[i]; ++i)
    if (a[i] == b[i]) score |= 1u << (31 - i);
  return score;
}
