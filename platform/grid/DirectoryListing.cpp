/*
 * Lists the files a folder fill offers the grid. It skips hidden names, names with no extension or
 * a video extension, non-regular files and names the caller's filter rejects. The cheap checks on
 * the name run before the fstatat call, so most rejected names cost no system call. The unique_ptr
 * deleter closes the directory handle on every return.
 */
#include "DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <memory>

namespace platform {
namespace {

bool hasListableExtension(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    // A name ending in a dot, such as "photo.", has an empty extension and is dropped just like a
    // name with no dot.
    if (dot < 0 || dot == name.size() - 1) return false;
    static constexpr std::array<const char*, 5> videos = {"avi", "mpe", "mpg", "mpeg", "wmv"};
    const QByteArrayView extension = QByteArrayView(name).sliced(dot + 1);
    for (const char* video : videos) {
        if (extension.compare(QByteArrayView(video), Qt::CaseInsensitive) == 0) return false;
    }
    return true;
}

// A regular file, after following a link; sockets, pipes and devices are not photos, and a
// loader thread that opened a pipe would block.
bool isRegularFile(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_REG) return true;
    // Only links, and entries whose type the file system did not report, need a stat. Passing
    // flags 0 to fstatat follows the link.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<QByteArray> listImageFiles(
    const QByteArray& dir, const std::function<bool(const QByteArray& fileName)>& filter) {
    std::vector<QByteArray> names;
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.constData()), closedir);
    if (!handle) return names;
    while (const dirent* entry = readdir(handle.get())) {
        // This test comes first, so "." and ".." never reach isRegularFile.
        if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
        const QByteArray name(entry->d_name);
        if (!hasListableExtension(name)) continue;
        if (!isRegularFile(dirfd(handle.get()), entry)) continue;
        if (filter && !filter(name)) continue;
        names.push_back(name);
    }
    return names;
}

}  // namespace platform
