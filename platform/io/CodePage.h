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

// Decodes text bytes into lines (UTF-8). A byte-order mark decides the encoding (EF BB BF: UTF-8,
// FF FE: UTF-16LE, FE FF: UTF-16BE, tested in that order); without one the bytes are in
// `codePage`. Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no line.
std::vector<std::string> decodeLines(std::string_view bytes,
                                     const std::string& codePage = systemCodePage());

}  // namespace platform
