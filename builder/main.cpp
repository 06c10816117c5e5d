#include <memory>

#include "builder/Forms.h"
#include "builder/TfrmDemo.h"
#include "builder/TfrmResize.h"
#include "platform/app/Application.h"

int main(int argc, char** argv) {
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

    builder::frmResize = nullptr;
    builder::frmDemo = nullptr;
    return result;
}
