// SPDX-License-Identifier: GPL-2.0-or-later
// DOS file names: the 8.3 form in code page 437, its upper-case canonical spelling, the host's
// names as DOS shows them, and the 11-byte search templates of find first / next.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The upper-case form DOS gives a name character (ASCII letters and the code page 437 letters
// that have a capital).
uint8_t dosUpper(uint8_t c);

// True when `name` (code page 437) is a name as DOS takes it: at least one character, optionally
// "." and more, none of them a blank, a wildcard, a separator or a second ".". `canonical` gets
// the upper-case 8.3 spelling DOS makes of it, the name cut to eight characters and the extension
// to three ("mylongname.crdx" is "MYLONGNA.CRD", "name." is "NAME").
bool canonicalDosName(std::string_view name, std::string& canonical);

// The name DOS shows for a host directory entry (UTF-8); false when it is no valid 8.3 name or has
// a character code page 437 lacks, so DOS does not see the entry at all.
bool dosNameForHost(std::string_view hostName, std::string& dosName);

// The host name (UTF-8) for a file DOS creates under a canonical name.
std::string hostNameForDos(std::string_view dosName);

// A search pattern such as "*.CRD" as the 11-byte template DOS compares names with: eight name
// and three extension bytes, blank-padded, "?" matching any byte. False when the pattern is not
// a name with wildcards. Parts longer than 8 and 3 characters are cut, as DOS cuts names.
using SearchTemplate = std::array<uint8_t, 11>;
bool makeSearchTemplate(std::string_view pattern, SearchTemplate& out);
bool templateMatches(const SearchTemplate& pattern, std::string_view canonicalName);

} // namespace pc
