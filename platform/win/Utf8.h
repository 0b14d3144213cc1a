#pragma once
// UTF-8 and UTF-16 conversions for the registry store and its text files
// (plain C++: the store does not depend on Qt).
#include <string>
#include <string_view>

namespace win::utf8 {

// Decodes one UTF-8 sequence at s[i] into `out`; returns its length, or 0 when
// the bytes there are not a valid, shortest-form sequence.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out);
void append(std::string& out, char32_t c);
bool isValid(std::string_view s);
// The text with each byte that is not part of a valid sequence as U+FFFD.
std::string repaired(std::string_view s);

// UTF-16LE bytes of UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string toUtf16le(std::string_view utf8);
// UTF-8 text of UTF-16LE bytes; unpaired surrogates and an odd last byte become U+FFFD.
std::string fromUtf16le(std::string_view bytes);
// UTF-8 text of Windows-1252 bytes.
std::string fromWindows1252(std::string_view bytes);

} // namespace win::utf8
