// vxmdb: looks into an Access database with the program's own engine.
//   vxmdb tables FILE [--password P]         user tables, one per line
//   vxmdb columns FILE TABLE [--password P]  number, name, type, size, flags
//   vxmdb dump FILE TABLE [--password P]     rows as UTF-8 CSV with a header line
// The password is never echoed.

#include "services/jet/jet_database.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using vx::jet::Database;

namespace {

QString csv_field(const vx::Value& v) {
    using K = vx::Value::Kind;
    QString s;
    switch (v.kind()) {
    case K::Null:
        return QString();
    case K::Bool:
        return v.as_bool() ? QStringLiteral("1") : QStringLiteral("0");
    case K::UInt8:
        s = QString::number(v.as_uint8());
        break;
    case K::Int16:
        s = QString::number(v.as_int16());
        break;
    case K::Int32:
        s = QString::number(v.as_int32());
        break;
    case K::Int64:
        s = QString::number(v.as_int64());
        break;
    case K::Single:
        s = QString::number(double(v.as_single()), 'g', 9);
        break;
    case K::Double:
        s = QString::number(v.as_double(), 'g', 17);
        break;
    case K::DateTime: {
        const vx::DateTime& d = v.as_datetime();
        s = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                              d.minute, d.second);
        if (d.msec) s += QString::asprintf(".%03d", d.msec);
        break;
    }
    case K::Text:
        s = v.as_text();
        break;
    case K::Bytes:
        s = QString::fromLatin1(v.as_bytes().toHex());
        break;
    }
    if (v.kind() == K::Text || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')))
        return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    return s;
}

int usage() {
    std::fputs("usage: vxmdb tables FILE [--password P]\n"
               "       vxmdb columns FILE TABLE [--password P]\n"
               "       vxmdb dump FILE TABLE [--password P]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString password;
    const auto pw = args.indexOf(QStringLiteral("--password"));
    if (pw >= 0) {
        if (pw + 1 >= args.size()) return usage();
        password = args.at(pw + 1);
        args.remove(pw, 2);
    }
    if (args.size() < 2) return usage();
    const QString command = args.at(0);
    const bool needs_table =
        command == QLatin1String("columns") || command == QLatin1String("dump");
    if ((command != QLatin1String("tables") && !needs_table) || (needs_table && args.size() < 3))
        return usage();

    QTextStream out(stdout);
    QTextStream err(stderr);
    vx::jet::OpenError error;
    QString message;
    auto db = Database::open(args.at(1), password, &error, &message);
    if (!db) {
        err << "vxmdb: " << vx::jet::open_error_name(error) << ": " << message << "\n";
        return 1;
    }
    if (command == QLatin1String("tables")) {
        for (const QString& t : db->user_tables())
            out << t << "\n";
        return 0;
    }
    const QString table = args.at(2);
    QString problem;
    const auto info = db->table(table, &problem);
    if (!info) {
        err << "vxmdb: " << problem << "\n";
        return 1;
    }
    if (command == QLatin1String("columns")) {
        for (const vx::jet::ColumnInfo& c : info->columns) {
            out << c.number << "\t" << c.name << "\t" << vx::jet::column_type_name(c.type) << "\t"
                << c.size << "\t0x" << QString::number(c.flags, 16);
            if (c.type == vx::jet::kNumeric) out << "\t(" << c.precision << "," << c.scale << ")";
            out << "\n";
        }
        for (const vx::jet::IndexInfo& x : info->indexes)
            out << "index\t" << x.name << "\t" << x.columns.join(QLatin1Char(','))
                << (x.primary_key ? "\tprimary" : "") << (x.unique ? "\tunique" : "")
                << (x.foreign_key ? "\tforeign" : "") << "\n";
        return 0;
    }
    QStringList header;
    for (const vx::jet::ColumnInfo& c : info->columns)
        header.append(csv_field(vx::Value::text(c.name)));
    out << header.join(QLatin1Char(',')) << "\n";
    const bool ok = db->read_rows(
        table,
        [&](std::vector<vx::Value>& row) {
            QStringList fields;
            for (const vx::Value& v : row)
                fields.append(csv_field(v));
            out << fields.join(QLatin1Char(',')) << "\n";
            return true;
        },
        &problem);
    out.flush();
    if (!ok) {
        err << "vxmdb: " << problem << "\n";
        return 1;
    }
    return 0;
}
