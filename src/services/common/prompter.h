#pragma once
// The dialogs the program shows: message boxes, input boxes and the file-open dialog.
// Windows and procedures ask through this interface, so tests can answer instead of a user.

#include <QString>
#include <QStringList>

namespace vx {

struct OpenFileRequest {
    QString filter;            // "Excel文件(*.xls)|*.xls" style: pairs of label|pattern
    QString default_extension; // "xls"
    QString start_directory;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    static QString default_title() { return QStringLiteral("信息："); }

    // A modal message box with an OK button.
    virtual void message(const QString& text, const QString& title = default_title()) = 0;
    // A modal message box with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text, const QString& title) = 0;
    // A one-line input box. OK stores the typed text in `text` and returns true; Cancel
    // leaves `text` as it was and returns false. `masked` hides what is typed.
    virtual bool input(const QString& prompt, const QString& title, QString& text,
                       bool masked = false) = 0;
    // The file-open dialog; the chosen full path, or empty when cancelled.
    virtual QString open_file(const OpenFileRequest& request) = 0;
};

} // namespace vx
