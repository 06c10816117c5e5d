#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

namespace platform {

// The names of the files a folder fill lists, as the file system gives them (bytes, whatever
// their encoding), in the order the directory listing returns them: this folder only; no hidden
// names (leading dot), no subfolders, nothing but regular files (links followed); a name needs an
// extension, taken from its last dot, that is not a video clip's (AVI, MPE, MPG, MPEG, WMV); then
// `filter` (the format table) decides. No file is opened. A folder that cannot be listed gives no
// names.
std::vector<QByteArray> listImageFiles(
    const QByteArray& dir, const std::function<bool(const QByteArray& fileName)>& filter);

}  // namespace platform
