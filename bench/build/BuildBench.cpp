// Runs the slide-show build over a folder of photos, once without resize (Cancel in the options)
// and once at "05%" (55 percent), each in a child process of its own so that its CPU time and
// peak memory are its alone. Beside each, the floor: every photo through djpeg | cjpeg at the
// same quality. Prints figures; never fails a build.
//
//   build_bench [corpus folder]    (default $TW_CORPUS, else /work/corpus; photos from photos/)

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/build/PlayerCopy.h"
#include "builder/build/SlideShowBuild.h"
#include "imaging/formats/ImageFile.h"

namespace {

struct Usage {
    double cpuSeconds = 0;
    double peakMiB = 0;
    int status = 0;
};

// Converts a timeval to seconds; for example, 2 s and 500000 µs give 2.5.
double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs `work` in a child process and returns what it used.
template <class F>
Usage inChild(F work) {
    // Flushes before forking so that text still buffered here is not copied into the child and
    // printed a second time when the child flushes.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            // An exception from the work becomes exit code 1. `_exit` skips destructors and atexit
            // handlers, so the explicit flush above it is what writes the child's output.
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            code = 1;
        }
        std::fflush(stdout);
        ::_exit(code);
    }
    Usage usage;
    rusage ru{};
    ::wait4(pid, &usage.status, 0, &ru);
    usage.cpuSeconds = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    // On Linux `ru_maxrss` is in kB; for example, 512000 kB / 1024 gives 500 MiB.
    usage.peakMiB = double(ru.ru_maxrss) / 1024.0;
    return usage;
}

// The build's window, answered without windows.
class HeadlessWindow : public builder::BuildWindow {
public:
    HeadlessWindow(std::string folder, std::string target, int modalResult,
                   std::vector<std::string> photos)
        : folder_(std::move(folder)),
          target_(std::move(target)),
          modalResult_(modalResult),
          photos_(std::move(photos)) {}
    std::unique_ptr<builder::ReplacingFile> initExe() override {
        return builder::initExe([this] { return std::optional(target_); }, folder_);
    }
    // Returns the same answer for every options prompt, fixed per mode, so the build goes on
    // without a dialog.
    int showOptions() override { return modalResult_; }
    int optionsItemIndex() override { return 9; }  // "55%"
    std::vector<std::string> selectedPhotos() override { return photos_; }
    // This and the next five overrides do nothing, so progress and messages are dropped and the
    // build never waits on a display.
    void showProgressPanel() override {}
    void setProgressText(const std::string&) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void processMessages() override {}
    void showMessage(const std::string&) override {}
    std::string builderFolder() override { return folder_; }

private:
    std::string folder_, target_;
    int modalResult_;
    std::vector<std::string> photos_;
};

// Only names ending in ".jpg" or ".JPG" are taken, not ".jpeg" or mixed case. The length test also
// excludes a file named exactly ".jpg". A folder that cannot be opened gives an empty list.
std::vector<std::string> jpegsIn(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && (name.ends_with(".jpg") || name.ends_with(".JPG")))
                paths.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    // `readdir` order is unspecified; sorting gives both runs and every invocation the same order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Single-quotes a path for `sh`, turning each quote into '\'' so that it'\''s.jpg stays one
// argument.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("TW_CORPUS");
    // The command-line argument wins over a non-empty TW_CORPUS, which wins over the default.
    const std::string corpus = argc > 1 ? argv[1] : env && *env ? env : "/work/corpus";
    const std::vector<std::string> photos = jpegsIn(corpus + "/photos");
    // With no photos the program prints a note and still exits 0.
    if (photos.empty()) {
        std::printf("no photos in %s/photos\n", corpus.c_str());
        return 0;
    }

    char scratchName[] = "/tmp/tw-build-bench-XXXXXX";
    // `mkdtemp` replaces the XXXXXX with a unique name. TMPDIR is pointed there so that temporary
    // files made through it land inside the scratch folder.
    const std::string scratch = ::mkdtemp(scratchName);
    ::setenv("TMPDIR", scratch.c_str(), 1);
    const std::string player = scratch + "/Brindlecast.bin";
    if (FILE* f = std::fopen(player.c_str(), "wb")) {
        // 2 << 20 is 2 MiB of 'P' bytes.
        std::vector<char> bytes(2 << 20, 'P');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // The largest decoded photo: the yardstick for peak memory.
    double largestMiB = 0;
    for (const std::string& path : photos) {
        imaging::Bitmap bitmap;
        imaging::FileLoadOptions options;
        // The tiny box keeps decoding cheap; only `fullWidth` and `fullHeight` are read. At 3
        // bytes a pixel, a 6000 x 4000 photo counts 72000000 / 1048576 ≈ 68.7 MiB.
        options.boxWidth = options.boxHeight = 64;  // only the full size is wanted
        const imaging::LoadResult r = imaging::loadFromFile(path, bitmap, options);
        largestMiB = std::max(largestMiB, double(r.fullWidth) * r.fullHeight * 3 / (1 << 20));
    }

    std::printf("%zu photos from %s/photos; largest decoded %.1f MiB, three of them %.1f MiB\n",
                photos.size(), corpus.c_str(), largestMiB, 3 * largestMiB);
    std::printf("%-14s %12s %12s %7s %8s %12s %10s\n", "mode", "build s/ph", "floor s/ph", "ratio",
                "target", "peak MiB", "out MiB");

    // `modalResult` is what `showOptions` returns, `djpeg` is the decode half of the floor
    // pipeline, and `target` is only printed beside the ratio, never checked.
    struct Mode {
        const char* name;
        int modalResult;
        const char* djpeg;
        double target;
    } modes[] = {
        {"no resize", 2, "djpeg", 1.2},
        {"05% (55 %)", 1, "djpeg -scale 5/8", 1.3},
    };
    const double n = double(photos.size());
    for (const Mode& mode : modes) {
        const std::string target = scratch + "/show.exe";
        const Usage build = inChild([&] {
            HeadlessWindow window(scratch + "/", target, mode.modalResult, photos);
            builder::exePlain(window);
        });
        struct stat st {};
        ::stat(target.c_str(), &st);
        const Usage floor = inChild([&] {
            for (const std::string& path : photos) {
                const std::string command = std::string(mode.djpeg) + " " + quoted(path) +
                                            " | cjpeg -quality 90 -optimize > /dev/null";
                // A failing command throws, the child exits 1, and the row gets "(a run failed)".
                if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
            }
        });
        const double ratio = build.cpuSeconds / floor.cpuSeconds;
        // The build and floor times are printed per photo, divided by `n`; the ratio uses the
        // totals.
        std::printf("%-14s %12.3f %12.3f %7.2f %8.1f %12.1f %10.1f%s\n", mode.name,
                    build.cpuSeconds / n, floor.cpuSeconds / n, ratio, mode.target, build.peakMiB,
                    double(st.st_size) / (1 << 20),
                    build.status != 0 || floor.status != 0 ? "  (a run failed)" : "");
        ::unlink(target.c_str());
    }
    ::unlink(player.c_str());
    ::rmdir((scratch + "/tarnwick-" + std::to_string(::getuid())).c_str());
    ::rmdir(scratch.c_str());
    return 0;
}
