// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_names.h"

#include <algorithm>
#include <cstring>

#include "pc/bios/codepage437.h"

namespace pc {

namespace {

// The capitals of code page 437's small letters; the small letters without one stay as they are.
struct CasePair {
  uint8_t small, capital;
};
constexpr CasePair CP437_CAPITALS[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

bool validNameCharacter(uint8_t c) {
  if (c >= 0x80) return c != 0xFF;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A name's part before its first "." and the part after it.
struct NameParts {
  std::string_view base, extension;
};

NameParts splitName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Fills `count` template bytes from one part of a pattern; "*" matches the rest of the part, and
// characters past `count` are cut off, as DOS does with names.
bool fillTemplatePart(std::string_view part, uint8_t* out, size_t count) {
  std::memset(out, ' ', count);
  size_t at = 0;
  for (char ch : part) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == '*') {
      if (at < count) std::memset(out + at, '?', count - at);
      at = count;
      continue;
    }
    if (c != '?' && !validNameCharacter(c)) return false;
    if (at < count) out[at++] = c == '?' ? '?' : dosUpper(c);
  }
  return true;
}

} // namespace

uint8_t dosUpper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  for (const CasePair& p : CP437_CAPITALS)
    if (c == p.small) return p.capital;
  return c;
}

bool canonicalDosName(std::string_view name, std::string& canonical) {
  NameParts parts = splitName(name);
  if (parts.base.empty() || parts.extension.find('.') != std::string_view::npos) return false;
  for (char c : name)
    if (c != '.' && !validNameCharacter(static_cast<uint8_t>(c))) return false;
  // Quirk: DOS cuts a longer name to its first eight characters and the extension to three.
  canonical.clear();
  for (char c : parts.base.substr(0, 8)) canonical += static_cast<char>(dosUpper(static_cast<uint8_t>(c)));
  if (parts.extension.empty()) return true;
  canonical += '.';
  for (char c : parts.extension.substr(0, 3)) canonical += static_cast<char>(dosUpper(static_cast<uint8_t>(c)));
  return true;
}

bool dosNameForHost(std::string_view hostName, std::string& dosName) {
  std::string cp437;
  for (size_t at = 0; at < hostName.size();) {
    size_t length;
    uint32_t cp = decodeUtf8(hostName, at, length);
    if (length == 0) return false;
    uint8_t c;
    if (cp < 0x80) {
      c = static_cast<uint8_t>(cp);
    } else if (!unicodeToCp437(cp, c) || c < 0x80) {
      return false;
    }
    cp437 += static_cast<char>(c);
    at += length;
  }
  // "name." would show as NAME, which is another host name.
  if (!cp437.empty() && cp437.back() == '.') return false;
  // A longer host name has no 8.3 name of its own: cut, it would name another file.
  NameParts parts = splitName(cp437);
  if (parts.base.size() > 8 || parts.extension.size() > 3) return false;
  return canonicalDosName(cp437, dosName);
}

std::string hostNameForDos(std::string_view dosName) {
  std::string host;
  for (char c : dosName) appendUtf8(host, cp437ToUnicode(static_cast<uint8_t>(c)));
  return host;
}

bool makeSearchTemplate(std::string_view pattern, SearchTemplate& out) {
  NameParts parts = splitName(pattern);
  if (parts.base.empty() || parts.extension.find('.') != std::string_view::npos) return false;
  return fillTemplatePart(parts.base, out.data(), 8) && fillTemplatePart(parts.extension, out.data() + 8, 3);
}

bool templateMatches(const SearchTemplate& pattern, std::string_view name) {
  SearchTemplate fcb;
  fcb.fill(' ');
  if (name == "." || name == "..") {
    std::memcpy(fcb.data(), name.data(), name.size());
  } else {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), fcb.begin());
    std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), fcb.begin() + 8);
  }
  for (size_t i = 0; i < fcb.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
  return true;
}

} // namespace pc
