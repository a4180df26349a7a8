#pragma once
// Hands a finished workbook to the desktop's spreadsheet application. Tests put a
// stand-in in its place; the program uses the desktop's own file associations.

#include <QString>

#include <memory>

namespace vx {

class SpreadsheetOpener {
public:
    virtual ~SpreadsheetOpener() = default;
    // True when the desktop has an application for .xlsx files.
    virtual bool available() = 0;
    // Starts that application on the file; false with a reason when it could not be started.
    virtual bool open(const QString& path, QString* error) = 0;
};

// The desktop's association for .xlsx (xdg-mime), opened through Qt's desktop services,
// with xdg-open as the fallback.
std::shared_ptr<SpreadsheetOpener> desktop_spreadsheet_opener();

} // namespace vx
