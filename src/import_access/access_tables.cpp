#include "access_tables.h"

#include "services/automation/automation_object.h"
#include "services/odbc/db_connection.h"
#include "state/workspace.h"

namespace vx {

namespace {

// A value that would end its item early, or lose blanks at its ends, goes in braces with
// inner closing braces doubled: a typed password can then never add items of its own to
// the connect string.
QString connect_value(const QString& v) {
    const bool plain = !v.contains(u';') && !v.contains(u'{') && !v.contains(u'}') &&
                       v.trimmed().size() == v.size();
    if (plain) return v;
    QString braced = v;
    braced.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QStringLiteral("{") + braced + QStringLiteral("}");
}

} // namespace

QString access_provider_string(const QString& path, const QString& password) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
           QStringLiteral(";Jet OLEDB:Database Password=") + connect_value(password) +
           QStringLiteral(";");
}

bool list_access_tables(const QString& path, const QString& password, QStringList& tables) {
    tables.clear();
    AutomationObject connection;
    AutomationObject schema;
    if (connection.create(QStringLiteral("ADODB.Connection"))) {
        connection.set_property(QStringLiteral("connectionstring"),
                                access_provider_string(path, password));
        connection.call_method(QStringLiteral("open"));
        const AutomationObject errors = connection.get_object(QStringLiteral("Errors"));
        if (!errors.is_empty() && !errors.get_object(QStringLiteral("Item"), {0}).is_empty()) {
            connection.release();
            return false;
        }
        schema = connection.call_method_object(QStringLiteral("OpenSchema"), {20});
        // An empty record set reads eof as false; it and a MoveNext that fails end the
        // walk instead of spinning forever.
        while (!schema.is_empty() && !schema.get_bool(QStringLiteral("eof"))) {
            const AutomationObject fields = schema.get_object(QStringLiteral("Fields"));
            const QString type =
                fields.get_object(QStringLiteral("Item"), {QStringLiteral("TABLE_TYPE")})
                    .get_text(QStringLiteral("Value"));
            if (type == QStringLiteral("TABLE"))
                tables << fields.get_object(QStringLiteral("Item"), {QStringLiteral("TABLE_NAME")})
                              .get_text(QStringLiteral("Value"));
            if (!schema.call_method(QStringLiteral("MoveNext"))) break;
        }
    }
    schema.call_method(QStringLiteral("Close"));
    connection.call_method(QStringLiteral("Close"));
    schema.release();
    connection.release();
    return true;
}

QStringList list_table_fields(Workspace& ws, const QString& path, const QString& table) {
    // The field names come from a record set of the table opened through the Access
    // driver, which reuses a password given for the file earlier in this run and asks
    // for one (masked) otherwise.
    DbConnection db(ws.prompter);
    if (!db.open(QStringLiteral("ODBC;DBQ=") + path +
                 QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240")))
        return {};
    // The name is bracketed as in the load's SELECT, so a table whose name holds blanks
    // lists its fields too.
    const int handle = db.query(QStringLiteral("SELECT * FROM [") + table + QStringLiteral("]"));
    const QStringList names = db.column_names(handle);
    db.close_recordset(handle);
    db.close();
    return names;
}

} // namespace vx
