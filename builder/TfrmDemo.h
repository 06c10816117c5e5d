#pragma once

#include <QWidget>
#include <memory>

class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace imaging {
class MemoryBudget;
}
namespace platform {
class ThumbnailGrid;
}

namespace builder {

class ReplacingFile;

// The builder's main window: the thumbnail grid, the strip of buttons along the bottom and the
// progress panel that a build shows.
class TfrmDemo : public QWidget {
    Q_OBJECT

public:
    explicit TfrmDemo(QWidget* parent = nullptr);
    ~TfrmDemo() override;

    // Components, in declaration order.
    QFileDialog* dlgSave;
    QFrame* pnlTop;
    QPushButton* btnOpenImgs;
    QPushButton* btnSaveExe;
    QPushButton* btnExit;
    QFrame* pnlProcess;
    QLabel* Label1;
    QLabel* lblProgress;
    QProgressBar* pbProgress;
    QPushButton* btnSelectAll;
    platform::ThumbnailGrid* iemPhotos;

    // The application-wide key hook (Ctrl+A).
    void ApplicationEvents1ShortCut(int charCode, Qt::KeyboardModifiers modifiers, bool& handled);
    void btnExitClick();
    void SelectFolder();
    void btnSaveExeClick();
    void btnOpenImgsClick();
    void btnSelectAllClick();
    void FormCreate();

    // The build: the player copy into a new file beside the target the user names, then the
    // slide show.
    std::unique_ptr<ReplacingFile> InitExe();
    void ExePlain();
    static qint64 GetFileSizeByPath(const QString& path);

    // The builder's own folder, ending in '/': where the player file lies. The program's folder
    // unless a test has set another.
    QString builderFolder() const;
    void setBuilderFolder(const QString& folder);

    // The memory budget that the grid's thumbnail loads share.
    imaging::MemoryBudget& thumbnailBudget() const { return *thumbnailBudget_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutDocked();
    // The Save To EXE button: the guarded click, then a close that waited for the build.
    void saveExeClicked();

    QString builderFolder_;
    std::shared_ptr<imaging::MemoryBudget> thumbnailBudget_;
    bool building_ = false;
    bool closeAfterBuild_ = false;
};

}  // namespace builder
