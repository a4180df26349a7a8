#pragma once
// A stand-in for the desktop's spreadsheet application: records what it is asked to open.

#include "services/automation/spreadsheet_opener.h"

#include <QStringList>

namespace vx::test {

class RecordingOpener : public SpreadsheetOpener {
public:
    bool has_application = true;
    bool open_succeeds = true;
    QStringList opened;

    bool available() override { return has_application; }
    bool open(const QString& path, QString* error) override {
        opened << path;
        if (!open_succeeds && error) *error = QStringLiteral("stand-in refused");
        return open_succeeds;
    }
};

} // namespace vx::test
