// vxmdb: looks into an Access database with the program's own engine.
//   vxmdb tables FILE [--password P]         user tables, one per line
//   vxmdb columns FILE TABLE [--password P]  number, name, type, size, flags
//   vxmdb dump FILE TABLE [--password P]     rows as UTF-8 CSV with a header line
// The password is never echoed.

#include "services/jet/jet_database.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QStringList>
#include <QTextStream>

#include <charconv>
#include <cstdio>
#include <string>

using vx::jet::Database;

namespace {

// CSV rows built as UTF-8 straight into one buffer that goes out in large writes: a dump
// is mostly this formatting, so no field becomes a string of its own on the way.
class CsvOut {
public:
    // Reserving beyond the flush threshold leaves room for the row that crosses it without
    // reallocating.
    explicit CsvOut(std::FILE* to) : to_(to) { buffer_.reserve(kFlushAt + 4096); }
    // Rows still buffered reach the output when the writer goes out of scope.
    ~CsvOut() { flush(); }

    // Null gives an empty field, Yes/No gives 1 or 0, and bytes give lowercase hex with no prefix.
    void field(const vx::Value& v) {
        using K = vx::Value::Kind;
        // A separator goes before every field but the first of a row; end_row resets first_.
        if (!first_) buffer_.push_back(',');
        first_ = false;
        switch (v.kind()) {
        case K::Null:
            break;
        case K::Bool:
            buffer_.push_back(v.as_bool() ? '1' : '0');
            break;
        case K::UInt8:
            number(v.as_uint8());
            break;
        case K::Int16:
            number(v.as_int16());
            break;
        case K::Int32:
            number(v.as_int32());
            break;
        case K::Int64:
            number(v.as_int64());
            break;
        case K::Single:
            number(v.as_single());
            break;
        case K::Double:
            number(v.as_double());
            break;
        case K::DateTime: {
            const vx::DateTime& d = v.as_datetime();
            char text[40];
            int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year,
                                  d.month, d.day, d.hour, d.minute, d.second);
            // Milliseconds are added only when nonzero, as three digits: 5 gives ".005".
            if (d.msec) n += std::snprintf(text + n, sizeof text - n, ".%03d", d.msec);
            buffer_.append(text, std::size_t(n));
            break;
        }
        case K::Text:
            quoted(v.as_text());
            break;
        case K::Bytes: {
            static const char kHex[] = "0123456789abcdef";
            for (const char c : v.as_bytes()) {
                buffer_.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
                buffer_.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
            }
            break;
        }
        }
    }
    void text(const QString& s) {
        if (!first_) buffer_.push_back(',');
        first_ = false;
        quoted(s);
    }
    void end_row() {
        buffer_.push_back('\n');
        first_ = true;
        // Output goes out in writes of at least 64 KiB, except the last.
        if (buffer_.size() >= kFlushAt) flush();
    }
    void flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), to_);
        buffer_.clear();
        // fflush runs even on an empty buffer so everything written so far is out before an error
        // message on stderr.
        std::fflush(to_);
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    // Shortest text that reads back as the same number.
    template <typename T> void number(T v) {
        char text[64];
        // std::to_chars without a format gives the shortest text that parses back to the same
        // value, for integers and floating point alike; 64 bytes holds any of them.
        const auto r = std::to_chars(text, text + sizeof text, v);
        buffer_.append(text, r.ptr);
    }
    // Texts are always quoted, their quotes doubled.
    void quoted(const QString& s) {
        buffer_.push_back('"');
        const qsizetype start = qsizetype(buffer_.size());
        // The encoder's worst case is reserved first, UTF-8 is written in place, and the buffer is
        // then cut back to where the encoder stopped.
        buffer_.resize(buffer_.size() + std::size_t(encoder_.requiredSpace(s.size())));
        char* end = encoder_.appendToBuffer(buffer_.data() + start, s);
        buffer_.resize(std::size_t(end - buffer_.data()));
        // Only texts containing a quote are rewritten: the encoded tail is copied with each quote
        // doubled, so He said "hi" becomes "He said ""hi""".
        if (s.contains(QLatin1Char('"'))) {
            std::string escaped;
            for (std::size_t i = std::size_t(start); i < buffer_.size(); ++i) {
                if (buffer_[i] == '"') escaped.push_back('"');
                escaped.push_back(buffer_[i]);
            }
            buffer_.replace(std::size_t(start), std::string::npos, escaped);
        }
        buffer_.push_back('"');
    }

    std::FILE* to_;
    std::string buffer_;
    QStringEncoder encoder_{QStringEncoder::Utf8};
    bool first_ = true;
};

// Exit code 2 marks bad arguments; 1 marks a database or table failure.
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
    // The program name is dropped so the command is at index 0.
    QStringList args = app.arguments().mid(1);
    QString password;
    // The password may stand anywhere; removing it with its value lets the command, file and table
    // be read by position.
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
    // An unknown command, or columns or dump without a table, is rejected.
    if ((command != QLatin1String("tables") && !needs_table) || (needs_table && args.size() < 3))
        return usage();

    QTextStream out(stdout);
    QTextStream err(stderr);
    vx::jet::OpenError error;
    QString message;
    // On failure open fills error and message, shown together on stderr.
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
            // Flags are printed in hex with a 0x prefix; Numeric columns also get
            // (precision,scale).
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
    // QTextStream keeps its own buffer; flushing it before CsvOut writes to stdout through stdio
    // keeps the two in order.
    out.flush();
    CsvOut csv(stdout);
    for (const vx::jet::ColumnInfo& c : info->columns)
        csv.text(c.name);
    csv.end_row();
    // The callback returns true to keep reading; the header row has already gone into the buffer.
    const bool ok = db->read_rows(
        table,
        [&](std::vector<vx::Value>& row) {
            for (const vx::Value& v : row)
                csv.field(v);
            csv.end_row();
            return true;
        },
        &problem);
    // Rows read before a failure are written out before the error is reported.
    csv.flush();
    if (!ok) {
        err << "vxmdb: " << problem << "\n";
        return 1;
    }
    return 0;
}
