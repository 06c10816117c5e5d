// The build's part of the main window: the Save To EXE click, the build and the player copy.

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include "builder/Forms.h"
#include "builder/TfrmDemo.h"
#include "builder/TfrmResize.h"
#include "builder/slideshow/BuildRules.h"
#include "builder/slideshow/PlayerCopy.h"
#include "builder/slideshow/SlideShowBuild.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Guarded.h"
#include "platform/grid/ThumbnailGrid.h"

namespace builder {
namespace {

// The build's view of the main window and the options dialog.
class DemoBuildWindow final : public BuildWindow {
public:
    // Holds a reference to the form, so the form must outlive this object; ExePlain makes one on
    // the stack for a single build.
    explicit DemoBuildWindow(TfrmDemo& form) : form_(form) {}

    std::unique_ptr<ReplacingFile> initExe() override { return form_.InitExe(); }

    // Without the program-wide options dialog the build sees Cancel.
    int showOptions() override { return frmResize ? frmResize->ShowModal() : TfrmResize::mrCancel; }

    // The chosen size item; item k is labelled with the percent that percentForIndex(k) gives.
    int optionsItemIndex() override { return frmResize->cboImageSize->currentIndex(); }

    // Paths follow the grid's multi-selection order and are converted with toStdString, which
    // gives UTF-8.
    std::vector<std::string> selectedPhotos() override {
        const platform::ThumbnailGrid* grid = form_.iemPhotos;
        std::vector<std::string> paths;
        for (int k = 0; k < grid->multiSelectedImagesCount(); ++k)
            paths.push_back(grid->imagePath(grid->multiSelectedImage(k)).toStdString());
        return paths;
    }

    // panelPosition turns the outer size and the panel's size into an offset on each axis, and
    // move applies it in the form's client coordinates.
    void showProgressPanel() override {
        // Centred by the window's outer size, placed within its client area.
        const QSize outer = form_.frameGeometry().size();
        QFrame* panel = form_.pnlProcess;
        panel->move(panelPosition(outer.width(), panel->width()),
                    panelPosition(outer.height(), panel->height()));
        // Raised again so the panel shows above the grid whatever was raised since construction.
        panel->raise();
        panel->setVisible(true);
    }

    void setProgressText(const std::string& text) override {
        form_.lblProgress->setText(QString::fromStdString(text));
        // The label is resized to its new text so that a longer count is not clipped.
        form_.lblProgress->adjustSize();
    }

    void setProgressMax(int max) override { form_.pbProgress->setMaximum(max); }

    void setProgressPosition(int position) override { form_.pbProgress->setValue(position); }

    void processMessages() override { platform::processMessages(); }

    // Both pumps go to the same platform call here, waiting or not.
    void processMessagesWhileWaiting() override { platform::processMessages(); }

    void showMessage(const std::string& text) override {
        platform::messageBox(QString::fromStdString(text));
    }

    void showListMessage(const std::string& text, const std::vector<std::string>& lines) override {
        QStringList list;
        list.reserve(qsizetype(lines.size()));
        for (const std::string& line : lines) list << QString::fromStdString(line);
        platform::listMessageBox(QString::fromStdString(text), list);
    }

    std::string builderFolder() override {
        // Encoded with the file system's name encoding, as are the target paths in InitExe.
        return QFile::encodeName(form_.builderFolder()).toStdString();
    }

private:
    TfrmDemo& form_;
};

}  // namespace

QString TfrmDemo::builderFolder() const {
    // Falls back to the program's folder when no folder was set.
    const QString folder =
        builderFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : builderFolder_;
    // Only one trailing slash is added: "/opt/app" gives "/opt/app/", and "/opt/app/" stays as it
    // is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void TfrmDemo::setBuilderFolder(const QString& folder) { builderFolder_ = folder; }

qint64 TfrmDemo::GetFileSizeByPath(const QString& path) {
    return builder::getFileSizeByPath(QFile::encodeName(path).toStdString());
}

std::unique_ptr<ReplacingFile> TfrmDemo::InitExe() {
    // The target question is passed as a callback, so builder::initExe decides when to ask; a
    // cancelled dialog or an empty selection gives nullopt.
    const auto askTarget = [this]() -> std::optional<std::string> {
        if (platform::execFileDialog(*dlgSave) != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dlgSave->selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        return QFile::encodeName(chosen.first()).toStdString();
    };
    return builder::initExe(askTarget, QFile::encodeName(builderFolder()).toStdString());
}

void TfrmDemo::ExePlain() {
    DemoBuildWindow window(*this);
    builder::exePlain(window);
}

void TfrmDemo::btnSaveExeClick() {
    // No build starts without at least one selected photo.
    if (iemPhotos->multiSelectedImagesCount() < 1) {
        platform::messageBox(QStringLiteral("Please selecte Photos you want to Save to EXE"));
        return;
    }
    // The strip and the grid are disabled while the build lets events through, so no second click
    // can start a build or change the selection.
    pnlTop->setEnabled(false);
    iemPhotos->setEnabled(false);
    building_ = true;
    // Restored on every path, before an error goes on to the default handler.
    struct Restore {
        TfrmDemo& form;
        // Runs on a normal return and during exception unwinding alike, and hides the progress
        // panel that the build showed.
        ~Restore() {
            form.pnlTop->setEnabled(true);
            form.iemPhotos->setEnabled(true);
            form.pnlProcess->setVisible(false);
            form.building_ = false;
        }
    } restore{*this};
    ExePlain();
}

void TfrmDemo::closeEvent(QCloseEvent* event) {
    // A build lets window messages through; a close then waits until the build has ended.
    if (building_) {
        // Only records the request; saveExeClicked closes the window once the build has returned.
        closeAfterBuild_ = true;
        event->ignore();
        return;
    }
    // The program ends: the grid's loads stop now rather than run on while the loop winds down.
    iemPhotos->stopLoads(0);
    QWidget::closeEvent(event);
}

void TfrmDemo::saveExeClicked() {
    platform::guarded([this] { btnSaveExeClick(); })();
    // By now Restore has cleared building_, so the close() below reaches closeEvent's normal path;
    // the flag is cleared first so that it does not carry over to a later build.
    if (closeAfterBuild_) {
        closeAfterBuild_ = false;
        close();
    }
}

}  // namespace builder
