/*
 * Converts text between the locale's code page and UTF-8 with iconv. `Converter` owns one iconv
 * descriptor and converts a whole string, putting a replacement in place of every sequence that
 * cannot be converted instead of failing. The writing helpers turn lines into code-page bytes that
 * end in CR LF, and `encodeNameLines` first decodes names and masks control characters so each
 * name stays on a single line. The reading helpers, `displayText` and `decodeLines`, decode bytes
 * into UTF-8, choosing the encoding from a byte-order mark when there is one.
 */
#include "platform/io/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <stdexcept>

namespace platform {
namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from) {
        cd_ = iconv_open(to.c_str(), from.c_str());
        // The error names whichever side is not UTF-8, so that it reports the code page that was
        // asked for.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("Unknown code page " + (to == "UTF-8" ? from : to));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in` whole. A sequence that cannot be converted is replaced by `replacement`
    // (already in the target encoding), and `skip` input bytes are passed over.
    std::string convert(std::string_view in, std::string_view replacement, size_t skip) {
        std::string out;
        out.reserve(in.size() + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[4096];
        while (true) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            // An empty input takes one call with a null source and then stops.
            const size_t r = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            out.append(buffer, size_t(dst - buffer));
            if (r != size_t(-1)) {
                if (srcLeft == 0) break;
                continue;
            }
            // The buffer is full: what was produced has been appended above, so the loop simply
            // goes on with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ (unrepresentable or invalid) or EINVAL (cut sequence at the end).
            out.append(replacement);
            // `skip` is clamped so that a cut sequence at the end cannot move past the input.
            const size_t n = std::min(skip, srcLeft);
            src += n;
            srcLeft -= n;
            // Resets the descriptor's shift state after the error, before going on with the next
            // byte.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (srcLeft == 0) break;
        }
        return out;
    }

private:
    iconv_t cd_;
};

// A continuation byte or an invalid lead byte counts as one byte, so a malformed line still moves
// forward by at least one byte.
size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Encodes one UTF-8 line, replacing each character the code page lacks by '?'.
std::string encodeLine(Converter& converter, const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        // Converting one character at a time means a character the code page lacks becomes a
        // single '?' even when it takes several bytes: "é" (C3 A9) gives one '?', not two. At the
        // end of the line the length is clamped so a truncated sequence is not read past the end.
        const size_t n =
            std::min(utf8SequenceLength(static_cast<unsigned char>(line[i])), line.size() - i);
        out += converter.convert(std::string_view(line).substr(i, n), "?", n);
        i += n;
    }
    return out;
}

}  // namespace

std::string systemCodePage() {
    // Computed once per process; `setlocale` here takes LC_CTYPE from the environment for the
    // whole process.
    static const std::string codePage = [] {
        std::setlocale(LC_CTYPE, "");
        std::string set = nl_langinfo(CODESET);
        // Compared in upper case, so a codeset reported as "ascii" matches as well.
        const std::string u = upper(set);
        if (u.empty() || u == "ANSI_X3.4-1968" || u == "ASCII" || u == "US-ASCII")
            return std::string("UTF-8");
        return set;
    }();
    return codePage;
}

bool isUtf8CodePage(const std::string& codePage) {
    const std::string u = upper(codePage);
    return u == "UTF-8" || u == "UTF8";
}

std::string encodeLines(const std::vector<std::string>& utf8Lines, const std::string& codePage) {
    std::string out;
    if (isUtf8CodePage(codePage)) {
        out = "\xEF\xBB\xBF";
        Converter clean("UTF-8", "UTF-8");  // replaces malformed input rather than copying it
        // Converting UTF-8 to UTF-8 replaces each malformed byte: "a\xFFb" becomes "a?b".
        for (const auto& line : utf8Lines) out += clean.convert(line, "?", 1) + "\r\n";
        return out;
    }
    Converter converter(codePage, "UTF-8");
    for (const auto& line : utf8Lines) out += encodeLine(converter, line) + "\r\n";
    return out;
}

// Controls go by byte: "a\tb" becomes "a?b". The two-byte C1 form C2 85 becomes a single '?',
// because the `++i` also consumes its second byte.
std::string markControlCharacters(std::string_view utf8) {
    std::string line;
    line.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            line += '?';
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
            line += '?';
            ++i;
        } else {
            line += char(c);
        }
    }
    return line;
}

std::string encodeNameLines(const std::vector<std::string>& names, const std::string& codePage) {
    // Names are decoded first, with each undecodable byte becoming '?', so that control characters
    // can be found in UTF-8 before the names are encoded back.
    Converter decoder("UTF-8", codePage);
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string& name : names) {
        lines.push_back(markControlCharacters(decoder.convert(name, "?", 1)));
    }
    return encodeLines(lines, codePage);
}

std::string displayText(std::string_view bytes, const std::string& codePage) {
    // A new converter is built for each call; an unknown code page throws `std::runtime_error`.
    return Converter("UTF-8", codePage).convert(bytes, "\xEF\xBF\xBD", 1);
}

std::vector<std::string> decodeLines(std::string_view bytes, const std::string& codePage) {
    std::string text;
    auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
    const std::string_view replacement = "\xEF\xBF\xBD";
    if (starts("\xEF\xBB\xBF")) {
        // For UTF-8 the skip is 1 byte, while for UTF-16 it is 2, so a bad code unit is replaced
        // as a whole.
        text = Converter("UTF-8", "UTF-8").convert(bytes.substr(3), replacement, 1);
    } else if (starts("\xFF\xFE")) {
        text = Converter("UTF-8", "UTF-16LE").convert(bytes.substr(2), replacement, 2);
    } else if (starts("\xFE\xFF")) {
        text = Converter("UTF-8", "UTF-16BE").convert(bytes.substr(2), replacement, 2);
    } else {
        text = Converter("UTF-8", codePage).convert(bytes, replacement, 1);
    }

    std::vector<std::string> lines;
    std::string line;
    // Scanning byte by byte is enough, because CR and LF never occur inside a multi-byte UTF-8
    // sequence. "a\r\nb\n" gives ["a", "b"], and "a\n\nb" gives ["a", "", "b"].
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Only a non-empty tail is added, so a trailing break adds no line and empty text gives no
    // lines.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace platform
