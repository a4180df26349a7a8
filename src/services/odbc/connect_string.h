#pragma once
// ODBC connect strings: "ODBC;DBQ=c:\a.xls;Driver={Microsoft Excel Driver (*.xls)}; ".
// Items are separated by semicolons; a value in braces may hold semicolons. Keys are
// matched without regard to case.

#include <QList>
#include <QPair>
#include <QString>

namespace vx::odbc {

class ConnectString {
public:
    static ConnectString parse(const QString& text);

    // The value of the first item with this key (trimmed, braces removed); empty when absent.
    QString value(const QString& key) const;
    bool has(const QString& key) const;

    QList<QPair<QString, QString>> items; // in order of appearance
};

// The built-in driver an ODBC Driver item names.
enum class DriverKind { Unknown, Workbook, Access };
DriverKind driver_kind(const QString& driver_name);

} // namespace vx::odbc
