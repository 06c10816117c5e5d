/*
 * Builds the selection list. Each photo name is checked against the characters that a quoted batch
 * rename cannot hold; accepted names become rename lines, and rejected ones are kept with their
 * reason. The lines pass through a hidden combo box into a file chosen in a save dialog.
 * saveSelectionList fixes the order: clear the buffer, ask for a path, then fetch the names, fill
 * the buffer, write and report. Names stay QString until selectionListBytes encodes them in the
 * code page.
 */
#include "player/selection/SelectionList.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <algorithm>
#include <vector>

#include "platform/app/Dialogs.h"
#include "platform/io/FileStream.h"

namespace player {

namespace {

bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

// A name that the code page cannot hold comes out with '?' in place of the missing characters.
bool representable(const QString& name, const std::string& codePage) {
    // The '?' test holds only because unsafeReason rejects a literal '?' before calling this;
    // otherwise a real question mark would look like a substitution.
    const std::string bytes = platform::encodeLines({name.toStdString()}, codePage);
    return bytes.find('?') == std::string::npos;
}

}  // namespace

QStringList markedNames(const QStringList& FileNames, const QStringList& FileNamesSelected) {
    QStringList names;
    // Only pairs that both lists hold are read: with 5 names and 3 flags, names 3 and 4 are never
    // marked.
    const qsizetype n = std::min(FileNames.size(), FileNamesSelected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (FileNamesSelected[i] == QLatin1String("1")) names << FileNames[i];
    }
    return names;
}

// Characters that quoting cannot tame: the quote itself ends the quoting, a control character
// can end or split the command line, and rename takes * and ? as wildcards even inside quotes.
std::optional<QString> unsafeReason(const QString& name, const std::string& codePage) {
    // The first offending character decides the reason, so a*b" reports the wildcard. The code
    // page is tried only once every character has passed.
    for (const QChar c : name) {
        if (c == u'"') return QStringLiteral("holds a double quote");
        if (c == u'*' || c == u'?') return QStringLiteral("holds a wildcard, * or ?");
        if (isControl(c)) return QStringLiteral("holds a control character");
    }
    if (!representable(name, codePage)) {
        return QStringLiteral("holds characters that the code page %1 lacks")
            .arg(QString::fromStdString(codePage));
    }
    return std::nullopt;
}

std::optional<QString> selectionLine(const QString& name, const std::string& codePage) {
    if (unsafeReason(name, codePage)) return std::nullopt;
    // In a batch file % introduces a variable even between quotes; %% stands for one %.
    QString escaped = name;
    // Example: 50% off.jpg becomes rename "50%% off.jpg" "_remove50%% off.jpg", with %1 filling
    // both places.
    escaped.replace(u'%', QStringLiteral("%%"));
    return QStringLiteral("rename \"%1\" \"_remove%1\"").arg(escaped);
}

QStringList selectionLines(const QStringList& names, const std::string& codePage) {
    QStringList lines;
    for (const QString& name : names) {
        // selectionLines and leftOutNames both test with unsafeReason, so for one code page each
        // name lands in exactly one of them.
        if (auto line = selectionLine(name, codePage)) lines << *line;
    }
    return lines;
}

std::vector<LeftOutName> leftOutNames(const QStringList& names, const std::string& codePage) {
    std::vector<LeftOutName> leftOut;
    for (const QString& name : names) {
        if (auto reason = unsafeReason(name, codePage)) leftOut.push_back({name, *reason});
    }
    return leftOut;
}

QString savedMessage(const std::vector<LeftOutName>& leftOut) {
    QString text = QStringLiteral("Selection information Saved to file!");
    if (leftOut.empty()) return text;
    // One name gets the singular sentence; two or more get the count, as in "2 marked photos were
    // left out".
    text += leftOut.size() == 1 ? QStringLiteral(
                                      "\n\n1 marked photo was left out: its name cannot be written "
                                      "safely as a command.")
                                : QStringLiteral(
                                      "\n\n%1 marked photos were left out: their names cannot be "
                                      "written safely as commands.")
                                      .arg(leftOut.size());
    for (const LeftOutName& n : leftOut) {
        QString shown = n.name;
        // Only the shown copy changes; n.name keeps the stored name.
        for (QChar& c : shown)
            if (isControl(c)) c = QChar::ReplacementCharacter;
        text += QStringLiteral("\n%1 (%2)").arg(shown, n.reason);
    }
    return text;
}

std::string selectionListBytes(const QStringList& lines, const std::string& codePage) {
    std::vector<std::string> utf8;
    utf8.reserve(size_t(lines.size()));
    // toStdString yields UTF-8, and encodeLines gets the lines in that form together with the code
    // page.
    for (const QString& line : lines) utf8.push_back(line.toStdString());
    return platform::encodeLines(utf8, codePage);
}

QComboBox* createLineBuffer(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ComboBox1"));
    box->setEditable(true);  // so that it can hold its design text
    box->setEditText(QStringLiteral("ComboBox1"));
    box->setVisible(false);
    box->setEnabled(false);
    return box;
}

void designSaveDialog(QFileDialog& dlgSave) {
    dlgSave.setOption(QFileDialog::DontUseNativeDialog, true);
    dlgSave.setWindowTitle(QStringLiteral("Save Photo List"));
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave.setFileMode(QFileDialog::AnyFile);
    dlgSave.setNameFilter(QStringLiteral("Photo Selection List (*.bat)"));
    dlgSave.setDefaultSuffix(QStringLiteral("bat"));
    // False keeps the overwrite question, so replacing an existing file needs the user's consent.
    dlgSave.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlgSave.setSizeGripEnabled(true);
}

QString executeSaveDialog(QFileDialog& dlgSave) {
    // Any result but Accepted, or an accepted dialog with no file, gives the empty path that
    // callers read as cancel.
    if (platform::execFileDialog(dlgSave) != QDialog::Accepted) return {};
    const QStringList files = dlgSave.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void writeSelectionList(const QComboBox& buffer, const QString& path, const std::string& codePage,
                        const std::vector<LeftOutName>& leftOut) {
    QStringList lines;
    lines.reserve(buffer.count());
    for (int i = 0; i < buffer.count(); ++i) lines << buffer.itemText(i);
    const std::string bytes = selectionListBytes(lines, codePage);
    {
        platform::FileStream file(QFile::encodeName(path).toStdString(),
                                  platform::FileMode::Create);
        file.writeBuffer(bytes.data(), bytes.size());
    }
    platform::messageBox(savedMessage(leftOut));
}

void saveSelectionList(QComboBox& buffer, QFileDialog& dlgSave,
                       const std::function<QStringList()>& listedNames,
                       const std::string& codePage) {
    // Emptied first, so a cancelled dialog leaves no lines from an earlier save.
    buffer.clear();
    buffer.clearEditText();
    const QString path = executeSaveDialog(dlgSave);
    if (path.isEmpty()) return;
    // listedNames runs once, and the same names feed both the lines and the left-out report, so
    // the message matches the file.
    const QStringList names = listedNames();
    buffer.addItems(selectionLines(names, codePage));
    writeSelectionList(buffer, path, codePage, leftOutNames(names, codePage));
}

}  // namespace player
