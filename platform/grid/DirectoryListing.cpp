#include "DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <memory>

namespace platform {
namespace {

bool hasListableExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return false;
    static const QStringList videos = {QStringLiteral("avi"), QStringLiteral("mpe"),
                                       QStringLiteral("mpg"), QStringLiteral("mpeg"),
                                       QStringLiteral("wmv")};
    return !videos.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

// A regular file, after following a link; sockets, pipes and devices are not photos, and a
// loader thread that opened a pipe would block.
bool isRegularFile(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QStringList listImageFiles(const QString& dir,
                           const std::function<bool(const QString& fileName)>& filter) {
    QStringList names;
    const QByteArray encoded = QFile::encodeName(dir);
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(encoded.constData()), closedir);
    if (!handle) return names;
    while (const dirent* entry = readdir(handle.get())) {
        if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
        const QString name = QFile::decodeName(entry->d_name);
        if (!hasListableExtension(name)) continue;
        if (!isRegularFile(dirfd(handle.get()), entry)) continue;
        if (filter && !filter(name)) continue;
        names.push_back(name);
    }
    return names;
}

}  // namespace platform
