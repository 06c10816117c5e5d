// The builder's grid loads its thumbnails within one memory budget that its loaders share.

#include <QTemporaryDir>
#include <QTest>

#include "builder/TfrmDemo.h"
#include "common/ByteStream.h"
#include "imaging/core/Budget.h"
#include "imaging/core/Jpeg.h"
#include "platform/app/Application.h"
#include "platform/grid/ThumbnailGrid.h"

namespace {

void writePhoto(const QString& path, int width, int height) {
    imaging::Bitmap picture(width, height, 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i * 7 / 5);
    common::MemoryStream out;
    imaging::encodeJpeg(picture, out);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(out.bytes.data(), qint64(out.bytes.size())), qint64(out.bytes.size()));
}

}  // namespace

class GridLoaderBudgetTest : public QObject {
    Q_OBJECT

private slots:
    // Every load of the grid reserves its cost in the shared budget and gives it back: with a
    // folder loading, the budget was used, never beyond itself, and nothing stays reserved.
    void theGridsLoadsShareOneBudget() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int photos = 8;
        for (int i = 0; i < photos; ++i)
            writePhoto(dir.filePath(QStringLiteral("photo%1.jpg").arg(i)), 400 + 40 * i, 300);
        builder::TfrmDemo frm;
        frm.show();
        imaging::MemoryBudget& budget = frm.thumbnailBudget();
        QCOMPARE(budget.peak(), 0u);
        frm.iemPhotos->fillFromDirectory(QFile::encodeName(dir.path()));
        QCOMPARE(frm.iemPhotos->count(), photos);
        using State = platform::ThumbnailGrid::ThumbState;
        for (int i = 0; i < photos; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(frm.iemPhotos->thumbState(i) != State::Waiting, 60000);
            QCOMPARE(frm.iemPhotos->thumbState(i), State::Loaded);
        }
        frm.iemPhotos->waitForLoads();
        // The smallest photo's decode alone holds libjpeg's working memory and its pixels.
        QVERIFY2(budget.peak() > 400u * 300 * 3, "the grid's loads reserved nothing");
        QVERIFY(budget.peak() <= budget.capacity());
        QCOMPARE(budget.reserved(), 0u);
    }

    // A load waits while the budget is held elsewhere and goes on once it is given back.
    void aLoadWaitsForTheBudget() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writePhoto(dir.filePath(QStringLiteral("photo.jpg")), 320, 240);
        builder::TfrmDemo frm;
        frm.show();
        imaging::MemoryBudget& budget = frm.thumbnailBudget();
        imaging::MemoryBudget::Reservation held = budget.reserve(budget.capacity());
        frm.iemPhotos->fillFromDirectory(QFile::encodeName(dir.path()));
        QCOMPARE(frm.iemPhotos->count(), 1);
        // The load is asked for; it cannot finish while the whole budget is held.
        QTRY_VERIFY_WITH_TIMEOUT(budget.waiting() == 1, 60000);
        QCOMPARE(frm.iemPhotos->thumbState(0), platform::ThumbnailGrid::ThumbState::Waiting);
        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(frm.iemPhotos->thumbState(0),
                                  platform::ThumbnailGrid::ThumbState::Loaded, 60000);
    }
};

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Tarnwick 2"));
    GridLoaderBudgetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GridLoaderBudgetTest.moc"
