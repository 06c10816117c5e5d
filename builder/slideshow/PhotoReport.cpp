#include "builder/slideshow/PhotoReport.h"

#include <cctype>
#include <regex>

#include "platform/io/CodePage.h"

namespace builder {
namespace {

const char* const kNoReason = "Cannot read the picture";

void eraseAll(std::string& text, const std::string& part) {
    if (part.empty()) return;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

std::string trimmed(const std::string& text) {
    const char* const blanks = " \t:;,.";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    // A sentence keeps its closing full stop; dangling separators go.
    size_t last = text.find_last_not_of(" \t:;,");
    return text.substr(first, last - first + 1);
}

std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string photoReason(const std::string& message, const std::string& path) {
    std::string reason = message.substr(0, message.find_first_of("\r\n"));
    // ImageMagick: "REASON `DETAIL' @ error/FILE.c/FUNCTION/LINE".
    static const std::regex location(R"( *@ *(error|warning|fatal)[^ ]*/[^ /]+\.c/[^ /]*/\d+.*$)",
                                     std::regex::icase);
    reason = std::regex_replace(reason, location, "");
    static const std::regex quote(R"( *`([^`']*)'$)");
    std::smatch detail;
    if (std::regex_search(reason, detail, quote)) {
        const std::string inside = detail[1].str();
        if (inside.empty() || inside == path ||
            (!path.empty() && path.find(inside) != std::string::npos))
            reason.erase(size_t(detail.position(0)));
    }
    if (!path.empty()) {
        for (const std::string& form :
             {"\"" + path + "\"", "'" + path + "'", "`" + path + "'", path})
            eraseAll(reason, form);
    }
    // What erasing the path left: "Cannot open file . No such file" reads "Cannot open file. ...".
    static const std::regex gap(R"( +([.:;,]))");
    reason = std::regex_replace(reason, gap, "$1");
    static const std::regex doubled(R"(\s{2,})");
    reason = trimmed(std::regex_replace(reason, doubled, " "));
    return reason.empty() ? kNoReason : platform::markControlCharacters(reason);
}

void PhotoReport::add(const std::string& path, const imaging::LoadResult& load) {
    if (load.ok && load.message.empty()) return;
    if (!seen_.insert(path).second) return;
    const bool partial = load.ok;
    photos_.push_back({path, photoReason(load.message, path), partial});
    if (!partial) ++unread_;
}

std::string PhotoReport::heading() const {
    const int unread = unreadCount();
    const int partial = partialCount();
    std::string unreadText =
        unread == 1 ? "1 photo could not be read; the slide show shows a black picture in its place"
                    : plural(unread, "photo", "photos") +
                          " could not be read; the slide show shows a black picture in the place "
                          "of each";
    std::string partialText =
        partial == 1
            ? "1 photo was read only in part; the slide show shows what could be read of it"
            : plural(partial, "photo", "photos") +
                  " were read only in part; the slide show shows what could be read of "
                  "each";
    if (partial == 0) return unreadText + ":";
    if (unread == 0) return partialText + ":";
    return unreadText + ".\n" + partialText + ".";
}

std::vector<std::string> PhotoReport::lines() const {
    std::vector<std::string> lines;
    lines.reserve(photos_.size());
    for (const Photo& photo : photos_) {
        std::string line =
            platform::markControlCharacters(platform::displayText(photo.path)) + " (";
        if (photo.partial) line += "read only in part: ";
        lines.push_back(line + photo.reason + ")");
    }
    return lines;
}

}  // namespace builder
