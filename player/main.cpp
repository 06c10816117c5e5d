#include "platform/app/Application.h"
#include "player/Random.h"
#include "player/TfrmBrowser.h"

int main(int argc, char** argv) {
    player::randomize();  // before any window: the transitions differ from run to run

    platform::Application app(argc, argv);
    app.trySetStyle(QStringLiteral("Auric"));
    app.setTitle(QStringLiteral("SlideShow v2.2.0"));

    player::TfrmBrowser frmBrowser;
    // Without a readable store there is nothing to show: the error has been reported.
    if (!frmBrowser.storeRead()) return 1;
    frmBrowser.show();
    return app.exec();
}
