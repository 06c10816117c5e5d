// Runs the slide-show build over folders of photos, once without resize (Cancel in the options)
// and once at "05%" (55 percent): one photo after another (one worker) and on every core, each in
// a child process of its own so that its time and peak memory are its alone. Beside them the
// floor: every photo through djpeg | cjpeg at the same quality, one process per photo, as many at
// once as there are cores. Reports wall time, the speed-up, CPU time, peak memory and the longest
// time the build's thread went without letting window messages through, while encoding and while
// saving (the copy behind the index, the file's flush and rename). Never fails a build.
//
//   build_bench [corpus folder] [--big=N] [--scratch=DIR]
//   (default $TW_CORPUS, else /work/corpus; photos/ whole and the first N of big-folder/, N = 300;
//   the temporary file and the slide show go to DIR, default /tmp: /dev/shm leaves the disk out)

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/slideshow/OrderedPipeline.h"
#include "builder/slideshow/PlayerCopy.h"
#include "builder/slideshow/SlideShowBuild.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest gaps between two moments the build let window messages through: while the photos
// are encoded, and from "Generating Fianl EXE" to the message (the copy and the save).
struct Stalls {
    double encodingMs = 0;
    double storingMs = 0;
};

struct Usage {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    Stalls stalls;  // reported by the child through a pipe
    int status = 0;
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs `work` in a child process and returns what it used and the stalls `work` returns.
template <class F>
Usage inChild(F work) {
    std::fflush(stdout);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe");
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        int code = 0;
        Stalls figure;
        try {
            figure = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            code = 1;
        }
        (void)!::write(pipeFd[1], &figure, sizeof figure);
        std::fflush(stdout);
        ::_exit(code);
    }
    ::close(pipeFd[1]);
    Usage usage;
    Stalls figure;
    if (::read(pipeFd[0], &figure, sizeof figure) == ssize_t(sizeof figure)) usage.stalls = figure;
    ::close(pipeFd[0]);
    rusage ru{};
    ::wait4(pid, &usage.status, 0, &ru);
    usage.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    usage.cpuSeconds = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    usage.peakMiB = double(ru.ru_maxrss) / 1024.0;
    return usage;
}

// The build's window, answered without windows. It times the gaps between the moments the build
// lets window messages through, from the progress panel to the message: in the program these are
// the only moments the window can repaint or answer.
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
    int showOptions() override { return modalResult_; }
    int optionsItemIndex() override { return 9; }  // "55%"
    std::vector<std::string> selectedPhotos() override { return photos_; }
    void showProgressPanel() override {
        last_ = Clock::now();
        timing_ = true;
    }
    void setProgressText(const std::string& text) override {
        storing_ = text == "Generating Fianl EXE";
    }
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void processMessages() override { pump(); }
    void processMessagesWhileWaiting() override { pump(); }
    void showMessage(const std::string&) override {
        pump();
        timing_ = false;
    }
    std::string builderFolder() override { return folder_; }

    Stalls stalls() const { return stalls_; }

protected:
    void pump() {
        if (!timing_) return;
        const Clock::time_point now = Clock::now();
        double& longest = storing_ ? stalls_.storingMs : stalls_.encodingMs;
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

private:
    std::string folder_, target_;
    int modalResult_;
    std::vector<std::string> photos_;
    Clock::time_point last_;
    bool timing_ = false;
    bool storing_ = false;
    Stalls stalls_;
};

std::vector<std::string> jpegsIn(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Names starting with a dot are files still being written or hidden.
            if (name.size() > 4 && name[0] != '.' &&
                (name.ends_with(".jpg") || name.ends_with(".JPG")))
                paths.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Reads every file once so that every run finds them in the page cache.
void warmCache(const std::vector<std::string>& photos) {
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : photos) {
        std::ifstream in(path, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size()))) {
        }
    }
}

// The floor: one djpeg | cjpeg per photo, `processes` at once.
Usage floorRun(const std::vector<std::string>& photos, const char* djpeg, unsigned processes,
               const std::string& scratch) {
    const std::string list = scratch + "/list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& path : photos) out << path << '\0';
    }
    const std::string command =
        "xargs -0 -P " + std::to_string(processes) + " -I{} sh -c '" + djpeg +
        " \"$1\" | cjpeg -quality 90 -optimize > /dev/null' _ {} < " + quoted(list);
    return inChild([&] {
        if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
        return Stalls{};
    });
}

void benchSet(const char* title, const std::vector<std::string>& photos,
              const std::string& scratch) {
    const unsigned cores = builder::defaultWorkerCount();
    warmCache(photos);
    std::printf("\n%s: %zu photos, %u cores, load average %s\n", title, photos.size(), cores,
                loadAverage().c_str());
    std::printf("%-11s %-10s %9s %9s %8s %10s %9s %10s %10s %9s\n", "mode", "run", "wall s",
                "cpu s", "speed-up", "/ floor", "peak MiB", "stall enc", "stall save", "out MiB");

    struct Mode {
        const char* name;
        int modalResult;
        const char* djpeg;
    } modes[] = {
        {"no resize", 2, "djpeg"},
        {"05% (55 %)", 1, "djpeg -scale 5/8"},
    };
    for (const Mode& mode : modes) {
        const Usage floor = floorRun(photos, mode.djpeg, cores, scratch);
        const std::string target = scratch + "/show.exe";
        const auto build = [&](unsigned workers) {
            return inChild([&] {
                HeadlessWindow window(scratch + "/", target, mode.modalResult, photos);
                builder::exePlain(window, {}, workers);
                return window.stalls();
            });
        };
        const Usage sequential = build(1);
        const Usage parallel = build(cores);
        struct stat st {};
        ::stat(target.c_str(), &st);
        const auto row = [&](const std::string& run, const Usage& u) {
            std::printf("%-11s %-10s %9.2f %9.2f %8.2f %10.2f %9.0f %10.1f %10.1f %9.1f%s\n",
                        mode.name, run.c_str(), u.wallSeconds, u.cpuSeconds,
                        sequential.wallSeconds / u.wallSeconds, u.wallSeconds / floor.wallSeconds,
                        u.peakMiB, u.stalls.encodingMs, u.stalls.storingMs,
                        double(st.st_size) / (1 << 20), u.status != 0 ? "  (failed)" : "");
        };
        row("1 worker", sequential);
        row(std::to_string(cores) + " workers", parallel);
        std::printf("%-11s %-10s %9.2f %9.2f %8s %10.2f %9.0f%s\n", mode.name, "floor",
                    floor.wallSeconds, floor.cpuSeconds, "", 1.0, floor.peakMiB,
                    floor.status != 0 ? "  (failed)" : "");
        ::unlink(target.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("TW_CORPUS");
    std::string corpus = env && *env ? env : "/work/corpus";
    size_t big = 300;
    std::string scratchRoot = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--big="))
            big = size_t(std::stoul(arg.substr(6)));
        else if (arg.starts_with("--scratch="))
            scratchRoot = arg.substr(10);
        else
            corpus = arg;
    }

    std::string scratchName = scratchRoot + "/tw-build-bench-XXXXXX";
    if (!::mkdtemp(scratchName.data())) {
        std::printf("cannot make a folder in %s\n", scratchRoot.c_str());
        return 0;
    }
    const std::string scratch = scratchName;
    std::printf("scratch folder %s\n", scratch.c_str());
    ::setenv("TMPDIR", scratch.c_str(), 1);
    const std::string player = scratch + "/Brindlecast.bin";
    if (FILE* f = std::fopen(player.c_str(), "wb")) {
        std::vector<char> bytes(2 << 20, 'P');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    const std::vector<std::string> photos = jpegsIn(corpus + "/photos");
    std::vector<std::string> bigFolder = jpegsIn(corpus + "/big-folder");
    if (bigFolder.size() > big) bigFolder.resize(big);
    if (photos.empty() && bigFolder.empty()) std::printf("no photos under %s\n", corpus.c_str());
    if (!photos.empty()) benchSet((corpus + "/photos").c_str(), photos, scratch);
    if (!bigFolder.empty()) benchSet((corpus + "/big-folder").c_str(), bigFolder, scratch);

    ::unlink(player.c_str());
    ::unlink((scratch + "/list").c_str());
    ::rmdir((scratch + "/tarnwick-" + std::to_string(::getuid())).c_str());
    ::rmdir(scratch.c_str());
    return 0;
}
