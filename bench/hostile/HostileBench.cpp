// Loads a folder of generated hostile files (a few hundred bytes claiming gigapixels, repeated
// scans, a 1 GB tail, a FIFO; a JPEG of 11,500 APP1 segments in 754 MB, zeros after EOI backing
// a 16384^2 claim, 760 MB of zeros named .jpg, small pictures followed by 300 MB) and real
// photos (100 MP, a 200 MP panorama baseline and progressive) the way the grid and the build
// do, each load in a child process of its own, and prints its peak memory and time; then fills
// the real thumbnail grid with the folder and prints the peak of the whole process.
// Targets: thumbnail < 600 MB and 5 s, full load < 1.1 GB and 8 s, the grid < 1.5 GB.
// Figures only: it never fails.
//
//   hostile_bench [FOLDER]   FOLDER (default: a new temporary folder) receives the files and
//                            keeps them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "builder/ThumbnailSource.h"
#include "imaging/core/Budget.h"
#include "imaging/formats/ImageFile.h"
#include "platform/grid/ThumbnailGrid.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
    bool ok = false;
    double seconds = 0;
    long peakMb = 0;
};

// Runs `load` in a child process; its peak memory comes from the kernel's account of the child.
template <class Load>
Figures inChild(Load load) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(load() ? 0 : 1);
    Figures f;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.peakMb = usage.ru_maxrss / 1024;
    return f;
}

// The build's load: the photo in full, orientation adjusted, unknown formats checked.
bool fullLoad(const std::string& path) {
    imaging::Bitmap bitmap;
    return imaging::loadFromFile(path, bitmap).ok;
}

void writeLargePhoto(const std::string& path) {
    constexpr int kW = 11552, kH = 8672;  // 100 MP
    imaging::Bitmap picture(kW, kH, 3);
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = picture.row(y);
        for (int x = 0; x < kW; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / kW);
            p[1] = uint8_t(y * 255 / kH);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    }
    common::MemoryStream out;
    imaging::encodeJpeg(picture, out);
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly)) f.write(out.bytes.data(), qint64(out.bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
        fs::create_directories(folder);
    } else {
        folder = (fs::temp_directory_path() / ("tw-hostile-" + std::to_string(getpid()))).string();
        fs::create_directories(folder);
    }
    std::vector<std::string> files = imaging::hostile::writeHostileFolder(folder, true);
    for (const std::string& path : imaging::hostile::writeLargeFileFolder(folder))
        files.push_back(path);
    for (const std::string& path : imaging::hostile::writeFormatFamilies(folder))
        files.push_back(path);
    const std::string photo = folder + "/real-100mp.jpg";
    writeLargePhoto(photo);
    files.push_back(photo);
    std::vector<std::string> panoramas;
    for (const bool progressive : {false, true}) {
        panoramas.push_back(folder + (progressive ? "/panorama-200mp-progressive.jpg"
                                                  : "/panorama-200mp-baseline.jpg"));
        imaging::hostile::writePhotoJpeg(panoramas.back(), 20000, 10000, progressive);
        files.push_back(panoramas.back());
    }

    std::printf("%-44s %8s %9s %8s %6s %9s %8s %6s\n", "file", "bytes", "thumb MB", "thumb s", "ok",
                "full MB", "full s", "ok");
    for (const std::string& path : files) {
        std::error_code ec;
        const auto bytes = fs::is_regular_file(path) ? fs::file_size(path, ec) : 0;
        const Figures thumb = inChild([&] {
            return !builder::loadThumbnail(QFile::encodeName(QString::fromStdString(path)),
                                           QSize(149, 108), true)
                        .isNull();
        });
        const Figures full = inChild([&] { return fullLoad(path); });
        std::printf("%-44s %8llu %9ld %8.2f %6s %9ld %8.2f %6s\n",
                    fs::path(path).filename().c_str(), static_cast<unsigned long long>(bytes),
                    thumb.peakMb, thumb.seconds, thumb.ok ? "yes" : "no", full.peakMb, full.seconds,
                    full.ok ? "yes" : "no");
    }
    std::fflush(stdout);

    // The real grid over the folder (the listing leaves the FIFO out), with the builder's loader
    // and its shared budget. The real photos leave the folder first (kept in FOLDER/real when a
    // folder was given, for runs of other builds over the same files).
    panoramas.push_back(photo);
    if (argc > 1) fs::create_directories(folder + "/real");
    for (const std::string& real : panoramas) {
        if (argc > 1)
            fs::rename(real, folder + "/real/" + fs::path(real).filename().string());
        else
            fs::remove(real);
    }
    const Figures grid = inChild([&] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        platform::ThumbnailGrid view;
        view.resize(1200, 660);
        auto budget = std::make_shared<imaging::MemoryBudget>(imaging::kGridBudgetBytes);
        view.setLoader([budget](const QByteArray& path, QSize box) {
            return builder::loadThumbnail(path, box, true, budget.get());
        });
        view.setFileFilter(&builder::isListedImage);
        view.show();
        view.fillFromDirectory(QFile::encodeName(QString::fromStdString(folder)));
        QElapsedTimer timer;
        timer.start();
        auto settled = [&] {
            for (int i = 0; i < view.count(); ++i)
                if (view.thumbState(i) == platform::ThumbnailGrid::ThumbState::Waiting)
                    return false;
            return true;
        };
        while (!settled() && timer.elapsed() < 600000) app.processEvents(QEventLoop::AllEvents, 50);
        std::printf("grid: %d cells settled in %.2f s\n", view.count(), timer.elapsed() / 1000.0);
        std::fflush(stdout);
        return settled();
    });
    std::printf("grid over the hostile folder: peak %ld MB, %.2f s in all (target < 1500 MB)\n",
                grid.peakMb, grid.seconds);
    if (argc <= 1) fs::remove_all(folder);
    return 0;
}
