// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_find.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/dos/dos_critical_error.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_names.h"
#include "pc/drives/drives.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"

namespace pc {

namespace {

// The program's PSP, whose second half is the DTA until the program sets its own.
constexpr FarPointer DEFAULT_DTA = {0x0900, 0x0080};

// The reserved first 21 bytes of the DTA keep the search: DOS puts its own state there too.
constexpr int STATE_SIGNATURE = 0;  // 2 bytes
constexpr int STATE_SLOT = 2;       // 1 byte
constexpr int STATE_GENERATION = 3; // 4 bytes
constexpr int STATE_NEXT = 7;       // 2 bytes: the next entry to look at
constexpr int STATE_ATTRIBUTES = 9; // 1 byte
constexpr int STATE_TEMPLATE = 10;  // 11 bytes
constexpr uint16_t SIGNATURE = 0x5346;

// Searches under way. Each keeps the entries of its directory as they were at find first, so
// find next walks a stable list; an old search whose slot was taken again just ends.
constexpr int SEARCH_SLOTS = 16;
struct Search {
  uint32_t generation = 0;
  std::vector<DirectoryEntry> entries;
};

struct Finder {
  uint8_t* dta = nullptr;
  std::array<Search, SEARCH_SLOTS> searches;
  int nextSlot = 0;
  uint32_t generation = 0;
};

Finder g_finder;

void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint16_t get16(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}
uint32_t get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The DOS date and time words of a host time, local time; before 1980 is 1980-01-01.
void dosDateTime(int64_t seconds, uint16_t& date, uint16_t& time) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&t, &local) || local.tm_year < 80) {
    date = (0 << 9) | (1 << 5) | 1;
    time = 0;
    return;
  }
  int year = std::min(local.tm_year - 80, 127);
  date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// DOS shows a hidden, system or directory entry only when the search asks for it; read-only and
// archive entries always match.
bool attributesMatch(uint8_t entry, uint8_t wanted) {
  constexpr uint8_t SPECIAL = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_DIRECTORY;
  return (entry & SPECIAL & ~wanted) == 0;
}

void fillEntry(uint8_t* dta, const DirectoryEntry& e) {
  uint16_t date, time;
  dosDateTime(e.modified_s, date, time);
  dta[DTA_ATTRIBUTE] = e.attributes;
  put16(dta + DTA_TIME, time);
  put16(dta + DTA_DATE, date);
  put32(dta + DTA_SIZE, e.size_bytes);
  std::memset(dta + DTA_NAME, 0, 13);
  std::memcpy(dta + DTA_NAME, e.dosName.data(), std::min<size_t>(e.dosName.size(), 12));
}

// Looks from the DTA's next entry on for one that matches; fills it in and moves past it.
void continueSearch(Registers& r, uint8_t* dta) {
  const Search& s = g_finder.searches[dta[STATE_SLOT] % SEARCH_SLOTS];
  if (get16(dta + STATE_SIGNATURE) != SIGNATURE || s.generation != get32(dta + STATE_GENERATION))
    return dosFail(r, DOS_NO_MORE_FILES);
  SearchTemplate pattern;
  std::memcpy(pattern.data(), dta + STATE_TEMPLATE, pattern.size());
  uint8_t wanted = dta[STATE_ATTRIBUTES];
  for (size_t i = get16(dta + STATE_NEXT); i < s.entries.size(); ++i) {
    const DirectoryEntry& e = s.entries[i];
    if (!attributesMatch(e.attributes, wanted) || !templateMatches(pattern, e.dosName)) continue;
    put16(dta + STATE_NEXT, static_cast<uint16_t>(i + 1));
    fillEntry(dta, e);
    return;
  }
  put16(dta + STATE_NEXT, static_cast<uint16_t>(std::min<size_t>(s.entries.size(), 0xFFFF)));
  dosFail(r, DOS_NO_MORE_FILES);
}

uint8_t* currentDta() { return g_finder.dta ? g_finder.dta : farToHost(DEFAULT_DTA); }

} // namespace

void findInit() { g_finder = Finder{}; }

void dosSetDta(Registers& r) { g_finder.dta = static_cast<uint8_t*>(r.pointer); }

void dosGetDta(Registers& r) {
  r.pointer = currentDta();
  r.es = g_finder.dta ? 0 : DEFAULT_DTA.segment;
  r.bx = g_finder.dta ? 0 : DEFAULT_DTA.offset;
}

void dosFindFirst(Registers& r) {
  DosPath path;
  if (uint16_t e = parseReadyPath(static_cast<const char*>(r.pointer), true, false, path)) return dosFail(r, e);
  SearchTemplate pattern;
  if (!makeSearchTemplate(path.pattern, pattern)) return dosFail(r, DOS_PATH_NOT_FOUND);
  std::string directory;
  if (resolveDirectory(path.drive, path.components, path.components.size(), directory))
    return dosFail(r, DOS_PATH_NOT_FOUND);
  // A search for the volume label alone finds nothing: these drives have none.
  uint8_t wanted = r.cl();
  if (wanted == ATTRIBUTE_VOLUME) return dosFail(r, DOS_NO_MORE_FILES);

  int slot = g_finder.nextSlot;
  g_finder.nextSlot = (slot + 1) % SEARCH_SLOTS;
  Search& s = g_finder.searches[slot];
  s.generation = ++g_finder.generation;
  s.entries.clear();
  removeStaleReplacements(path.drive, directory);
  std::vector<DirectoryEntry> found;
  if (!listDirectory(path.drive, directory, found)) return dosFail(r, DOS_PATH_NOT_FOUND);
  if (!path.components.empty()) {
    // A subdirectory begins with its entries "." and "..", as on a DOS disk.
    DirectoryEntry self;
    self.attributes = ATTRIBUTE_DIRECTORY;
    self.dosName = ".";
    s.entries.push_back(self);
    self.dosName = "..";
    s.entries.push_back(self);
  }
  s.entries.insert(s.entries.end(), found.begin(), found.end());

  uint8_t* dta = currentDta();
  if (!dta) return dosFail(r, DOS_NO_MORE_FILES);
  std::memset(dta, 0, 21);
  put16(dta + STATE_SIGNATURE, SIGNATURE);
  dta[STATE_SLOT] = static_cast<uint8_t>(slot);
  put32(dta + STATE_GENERATION, s.generation);
  dta[STATE_ATTRIBUTES] = wanted;
  std::memcpy(dta + STATE_TEMPLATE, pattern.data(), pattern.size());
  continueSearch(r, dta);
}

void dosFindNext(Registers& r) { continueSearch(r, currentDta()); }

} // namespace pc
