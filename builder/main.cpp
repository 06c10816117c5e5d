#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "builder/Forms.h"
#include "builder/TfrmDemo.h"
#include "builder/TfrmResize.h"
#include "platform/app/Application.h"
#include "platform/grid/ThumbnailGrid.h"

namespace {

// Exit ends the program at once: the grid's loads are told to stop when the window closes, and
// one that is still inside a library call this long afterwards is not waited for. They only read.
constexpr int kExitWaitMs = 100;

// Memory freed by one loader thread is kept in that thread's malloc arena for its next
// allocation; with a dozen loading and encoding threads, that memory adds up far past the
// budgets. Few arenas let the memory of one load serve the next wherever it runs.
constexpr int kMallocArenas = 2;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_ARENA_MAX, kMallocArenas);
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Tarnwick 2"));
    app.trySetStyle(QStringLiteral("Amethyst Kamri"), true);

    // The application owns both windows until the program ends.
    auto demo = std::make_unique<builder::TfrmDemo>();
    builder::frmDemo = demo.get();
    auto resize = std::make_unique<builder::TfrmResize>(demo.get());
    builder::frmResize = resize.get();

    demo->show();  // maximised, as designed
    const int result = app.exec();

    if (!demo->iemPhotos->stopLoads(kExitWaitMs)) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    builder::frmResize = nullptr;
    builder::frmDemo = nullptr;
    return result;
}
