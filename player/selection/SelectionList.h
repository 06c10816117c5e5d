#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/CodePage.h"

class QComboBox;
class QFileDialog;
class QWidget;

namespace player {

// The selection list: a batch file with one rename command per listed photo, which puts
// "_remove" in front of the photo's name when it is run in the photo folder.
//
// The names are quoted, so that blanks and the command interpreter's special characters
// (& | < > ^) stay part of the name, and every % is doubled, so that no variable is expanded.
// A name that no quoting makes safe gets no line: one holding a double quote, a control
// character, a wildcard (* ?), or a character that the code page cannot represent (it would be
// written as the wildcard '?').

// The names of the marked photos, in store order: entry i of `FileNamesSelected` marks entry i of
// `FileNames` when it is exactly "1"; any other text counts as not marked.
QStringList markedNames(const QStringList& FileNames, const QStringList& FileNamesSelected);

// Why a stored photo name cannot be written safely ("holds a double quote" ...), or nothing when
// it can.
std::optional<QString> unsafeReason(const QString& name,
                                    const std::string& codePage = platform::systemCodePage());

// The command line for one stored photo name, or nothing when the name cannot be written safely.
std::optional<QString> selectionLine(const QString& name,
                                     const std::string& codePage = platform::systemCodePage());

// The lines for `names`, in the order given, leaving out the names that cannot be written.
QStringList selectionLines(const QStringList& names,
                           const std::string& codePage = platform::systemCodePage());

// A name left out of a list, and why.
struct LeftOutName {
    QString name;
    QString reason;
    bool operator==(const LeftOutName&) const = default;
};

// The names among `names` that get no line, in the order given.
std::vector<LeftOutName> leftOutNames(const QStringList& names,
                                      const std::string& codePage = platform::systemCodePage());

// The message after a save: "Selection information Saved to file!", followed, when names were
// left out, by each of them (control characters shown as U+FFFD) with the reason.
QString savedMessage(const std::vector<LeftOutName>& leftOut);

// The file's bytes for these lines: each line in the code page and ended by CR LF; EF BB BF first
// when the code page is UTF-8, even for no lines.
std::string selectionListBytes(const QStringList& lines,
                               const std::string& codePage = platform::systemCodePage());

// The hidden combo box `ComboBox1` of a window, which collects the lines of the list being saved.
QComboBox* createLineBuffer(QWidget* parent);

// Gives `dlgSave` its design: "Save Photo List", batch files only, suffix "bat" added to a name
// typed without one, the question before an existing file is replaced. Qt's own dialog, not the
// desktop's, on every platform.
void designSaveDialog(QFileDialog& dlgSave);

// Shows the dialog modally; the chosen path, or an empty string when the user cancelled.
QString executeSaveDialog(QFileDialog& dlgSave);

// Writes the buffer's lines to `path` (created, or replaced whole) in the system code page, then
// shows savedMessage(leftOut). A file error propagates and no message is shown.
void writeSelectionList(const QComboBox& buffer, const QString& path,
                        const std::string& codePage = platform::systemCodePage(),
                        const std::vector<LeftOutName>& leftOut = {});

// The save step of both windows: empties the buffer, asks for the file, and when a file was chosen
// fills the buffer with the lines for `listedNames()` (asked only then) and writes the list; the
// message names the photos left out.
void saveSelectionList(QComboBox& buffer, QFileDialog& dlgSave,
                       const std::function<QStringList()>& listedNames,
                       const std::string& codePage = platform::systemCodePage());

}  // namespace player
