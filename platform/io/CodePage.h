#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system's code page for text files: the locale's codeset, as an iconv name. The plain C or
// POSIX locale counts as UTF-8, so no name is lost on a machine without a locale.
std::string systemCodePage();

bool isUtf8CodePage(const std::string& codePage);

// Encodes lines (UTF-8) in `codePage`, each followed by CR LF. When the code page is UTF-8 the
// bytes begin with EF BB BF, even for no lines. A character the code page lacks becomes '?'.
std::string encodeLines(const std::vector<std::string>& utf8Lines,
                        const std::string& codePage = systemCodePage());

// Names as the file system gives them (bytes in `codePage`, the locale's) written as lines in
// the same code page, each followed by CR LF, EF BB BF first when the code page is UTF-8. A byte
// that does not decode and every control character (CR and LF among them) become '?', so that
// each name is one line.
std::string encodeNameLines(const std::vector<std::string>& names,
                            const std::string& codePage = systemCodePage());

// Bytes in `codePage` (a file name as the file system gave it) as UTF-8 text for the screen: a
// byte that does not decode becomes U+FFFD, the visible replacement character.
std::string displayText(std::string_view bytes, const std::string& codePage = systemCodePage());

// UTF-8 text with each control character (C0, DEL, C1) replaced by '?', as a stored name has it.
std::string markControlCharacters(std::string_view utf8);

// Decodes text bytes into lines (UTF-8). A byte-order mark decides the encoding (EF BB BF: UTF-8,
// FF FE: UTF-16LE, FE FF: UTF-16BE, tested in that order); without one the bytes are in
// `codePage`. Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no line.
std::vector<std::string> decodeLines(std::string_view bytes,
                                     const std::string& codePage = systemCodePage());

}  // namespace platform
