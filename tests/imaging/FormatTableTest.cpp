/*
 * Checks which file names the imaging format table accepts as pictures, using
 * imaging::isListedImageFile alone. One test walks a table of names, each with its expected
 * answer. The other repeats upper-case names under a Turkish character locale and restores the
 * previous locale afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "imaging/formats/ImageFile.h"

TEST(FormatTable, ListedAndNotListedNames) {
    struct Case {
        const char* name;
        bool listed;
    };
    // The table pins these rules. The extension is what follows the last dot of the final path
    // component, and letters match in any case. A trailing dot or no dot at all means no
    // extension. A name that is only ".jpg" still counts.
    const Case cases[] = {
        {"IMG1.JPG", true},
        {"img2.jpeg", true},
        {"a.Png", true},
        {"x.jpe", true},
        {"x.JIF", true},
        {"scan.tif", true},
        {"scan.TIFF", true},
        {"f.fax", true},
        {"f.g3n", true},
        {"f.G3F", true},
        {"x.xif", true},
        {"a.gif", true},
        {"a.bmp", true},
        {"a.dib", true},
        {"a.rle", true},
        {"a.ico", true},
        {"a.cur", true},
        {"a.wmf", true},
        {"a.pcx", true},
        {"a.dcx", true},
        {"a.tga", true},
        {"a.targa", true},
        {"a.vda", true},
        {"a.icb", true},
        {"a.vst", true},
        {"a.pix", true},
        {"a.pxm", true},
        {"a.ppm", true},
        {"a.pgm", true},
        {"a.pbm", true},
        {"a.wbmp", true},
        {"a.jp2", true},
        {"a.j2k", true},
        {"a.jpc", true},
        {"a.j2c", true},
        {"a.dcm", true},
        {"a.dic", true},
        {"a.dicom", true},
        {"a.v2", true},
        {"a.psd", true},
        {"a.psb", true},
        {"a.CR2", true},
        {"a.dng", true},
        {"a.nef", true},
        {"a.3fr", true},
        {"a.srw", true},
        {"a.iiq", true},
        {"holiday.photo.jpg", true},    // the last dot counts
        {"/some/dir.png/file", false},  // a dot in the folder is no extension
        {"dir.d/a.JPG", true},
        {"README", false},
        {"name.", false},
        {"photo.jpg.", false},
        {"notes.txt", false},
        {"clip.avi", false},
        {"clip.MPG", false},
        {"clip.mpeg", false},
        {"clip.mpe", false},
        {"clip.wmv", false},
        {"doc.pdf", false},
        {"page.ps", false},
        {"fig.EPS", false},
        {"a.wdp", false},
        {"a.hdp", false},
        {"a.jxr", false},  // no JPEG XR decoder here
        {"a.emf", false},  // no EMF decoder on Linux
        {"a.iev", false},
        {"a.lyr", false},
        {"a.all", false},  // the original component's own files
        {"jpg", false},
        {".jpg", true},
        {"a.jpgx", false},
        {"a.jp", false},
    };
    // EXPECT_EQ keeps going after a miss instead of stopping, and streaming the name shows which
    // case failed.
    for (const Case& c : cases) EXPECT_EQ(imaging::isListedImageFile(c.name), c.listed) << c.name;
}

// The comparison ignores case in ASCII alone: a Turkish locale, where "I" does not lower to "i",
// must not hide TIF, DIB, PIX or DICOM files.
TEST(FormatTable, CaseIgnoredWhateverTheLocale) {
    // Passing null only queries the current setting. The copy on the next line is needed because
    // later setlocale calls may overwrite the returned string.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    bool set = false;
    // Locale names are spelled differently on different systems, so several are tried and the
    // first one accepted wins.
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"})
        if (std::setlocale(LC_CTYPE, name)) {
            set = true;
            break;
        }
    // A failed setlocale leaves the locale unchanged, so skipping here needs no restore.
    if (!set) GTEST_SKIP() << "no Turkish locale installed";
    for (const char* name : {"SCAN.TIF", "A.DIB", "B.PIX", "C.DICOM", "D.IIQ"})
        EXPECT_TRUE(imaging::isListedImageFile(name)) << name;
    // This runs even after failed expectations, because EXPECT_* does not return, so later tests
    // see the original locale.
    std::setlocale(LC_CTYPE, saved.c_str());
}
