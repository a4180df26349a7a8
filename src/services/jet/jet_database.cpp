/*
 * Opens a Jet or ACE database and answers questions about it. open maps or reads the file, then
 * open_bytes loads the pages, checks the header password, picks the text code page and reads the
 * catalog. table and read_rows look a name up in the catalog and parse that table's TDEF once into
 * a cache keyed by page. table then builds a TableInfo, while read_rows streams decoded rows to a
 * sink and resolves complex-column keys to joined text. Each public entry point catches
 * FormatError from the lower layers and turns it into an error message.
 */
#include "services/jet/jet_database.h"

#include "services/jet/complex_columns.h"
#include "services/jet/row_decoder.h"
#include "services/jet/table_scan.h"
#include "services/jet/text_codec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vx::jet {

namespace {

// Fills whichever out-parameters are given and returns null, so the open paths can return its
// result directly. read_file ignores the result and only uses the side effects.
std::unique_ptr<Database> failed(OpenError* error, QString* message, OpenError e,
                                 const QString& m) {
    if (error) *error = e;
    if (message) *message = m;
    return nullptr;
}

// Maps the file, or reads it where it cannot be mapped.
bool read_file(const QString& path, FileBytes* bytes, OpenError* error, QString* message) {
    const QFileInfo info(path);
    if (!info.exists()) {
        failed(error, message, OpenError::NotFound,
               QStringLiteral("the file %1 does not exist").arg(path));
        return false;
    }
    if (!info.isFile()) {
        failed(error, message, OpenError::NotAccessFile,
               QStringLiteral("%1 is not a file").arg(path));
        return false;
    }
    // Jet files stop at 2 GB; anything much larger is something else.
    if (info.size() > (qint64(1) << 31) + 4096) {
        failed(error, message, OpenError::NotAccessFile,
               QStringLiteral("the file %1 is too large to be an Access database").arg(path));
        return false;
    }
    // When mapping fails (for example on an empty file), the whole file is read into memory
    // instead. The mapping's own message is not kept.
    if (FileBytes::map(path, bytes, nullptr)) return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        failed(error, message, OpenError::Io,
               QStringLiteral("the file %1 cannot be read: %2").arg(path, f.errorString()));
        return false;
    }
    QByteArray held = f.readAll();
    // A short read is reported as an error rather than passed on as a truncated database.
    if (held.size() != f.size()) {
        failed(error, message, OpenError::Io,
               QStringLiteral("the file %1 could not be read whole").arg(path));
        return false;
    }
    *bytes = FileBytes(std::move(held));
    return true;
}

} // namespace

Database::~Database() = default;

const char* open_error_name(OpenError e) {
    switch (e) {
    case OpenError::None:
        return "none";
    case OpenError::NotFound:
        return "file not found";
    case OpenError::NotAccessFile:
        return "not an Access file";
    case OpenError::WrongPassword:
        return "wrong password";
    case OpenError::Damaged:
        return "damaged file";
    case OpenError::Io:
        return "read error";
    case OpenError::Encrypted:
        return "encrypted";
    }
    return "unknown";
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password,
                                         OpenError* error, QString* message) {
    FileBytes bytes;
    if (!read_file(path, &bytes, error, message)) return nullptr;
    return open_bytes(std::move(bytes), password, error, message);
}

std::unique_ptr<Database> Database::open_bytes(FileBytes bytes, const QString& password,
                                               OpenError* error, QString* message) {
    std::unique_ptr<Database> db(new Database);
    LoadError load_error = LoadError::None;
    QString load_message;
    // Each LoadError is mapped to the matching OpenError where one exists; any other cause becomes
    // Damaged.
    if (!db->file_.load(std::move(bytes), &load_error, &load_message, password))
        return failed(error, message,
                      load_error == LoadError::NotAccessFile   ? OpenError::NotAccessFile
                      : load_error == LoadError::Encrypted     ? OpenError::Encrypted
                      : load_error == LoadError::WrongPassword ? OpenError::WrongPassword
                                                               : OpenError::Damaged,
                      load_message);
    const Header& h = db->file_.header();
    // Access compares the database password exactly, letter case included.
    if (!h.password.isEmpty() && password != h.password)
        return failed(error, message, OpenError::WrongPassword,
                      password.isEmpty() ? QStringLiteral("the database has a password")
                                         : QStringLiteral("wrong password"));
    // Jet 3 text uses a code page worked out from the header's code page and its sort locale.
    // Later versions keep the header value as it is.
    db->code_page_ = h.version == JetVersion::Jet3
                         ? CodePageText::jet3_code_page(h.code_page, h.sort_lcid)
                         : h.code_page;
    try {
        db->catalog_ = read_catalog(db->file_, db->code_page_);
    } catch (const FormatError& e) {
        return failed(error, message, OpenError::Damaged,
                      QStringLiteral("the database is damaged: %1").arg(e.message()));
    }
    // On success both out-parameters are reset, so values left from an earlier failed call do not
    // remain.
    if (error) *error = OpenError::None;
    if (message) message->clear();
    return db;
}

// Returns true when the header holds a password, false when it holds none, and nullopt when the
// file cannot be opened or parsed.
std::optional<bool> Database::has_password(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    PageFile file;
    // The header page is all that is needed; an encrypted one refuses the empty password.
    LoadError e = LoadError::None;
    // Only the first 4096 bytes are loaded, with no password. A WrongPassword refusal means an
    // encrypted file, which counts as protected; any other failure gives nullopt.
    if (!file.load(f.read(4096), &e, nullptr))
        return e == LoadError::WrongPassword ? std::optional<bool>(true) : std::nullopt;
    return !file.header().password.isEmpty();
}

QStringList Database::user_tables() const {
    QStringList names;
    for (const CatalogEntry& e : catalog_)
        if (e.is_user_table()) names.append(e.name);
    // stable_sort keeps catalog order for names that differ only in letter case.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// An exact match returns at once. Otherwise the result is the first case-insensitive match in
// catalog order, or null when there is none.
const CatalogEntry* Database::find_table(const QString& name) const {
    const CatalogEntry* loose = nullptr;
    for (const CatalogEntry& e : catalog_) {
        if (!e.is_table()) continue;
        if (e.name == name) return &e;
        if (!loose && e.name.compare(name, Qt::CaseInsensitive) == 0) loose = &e;
    }
    return loose;
}

// Each parsed TDEF is cached by its page in the mutable map, so repeated calls parse it only once.
// If read_table_def throws, nothing is inserted and the next call tries again. std::map keeps
// returned references valid as entries are added.
const TableDef& Database::table_def(const CatalogEntry& entry) const {
    auto it = defs_.find(entry.tdef_page());
    if (it == defs_.end())
        it = defs_.emplace(entry.tdef_page(), read_table_def(file_, entry.tdef_page(), code_page_))
                 .first;
    return it->second;
}

std::optional<TableInfo> Database::table(const QString& name, QString* error) const {
    const CatalogEntry* entry = find_table(name);
    if (!entry) {
        if (error) *error = QStringLiteral("there is no table %1").arg(name);
        return std::nullopt;
    }
    try {
        const TableDef& def = table_def(*entry);
        TableInfo info;
        info.name = entry->name;
        info.row_count = def.row_count;
        for (const ColumnDef& c : def.columns) {
            ColumnInfo ci;
            ci.name = c.name;
            ci.type = c.type;
            ci.size = c.length;
            ci.number = c.number;
            ci.flags = c.flags;
            // Precision and scale are filled in only for Numeric (Decimal) columns and stay 0 for
            // all others.
            if (c.type == kNumeric) {
                ci.precision = c.precision();
                ci.scale = c.scale();
            }
            ci.compressed_unicode = (c.ext_flags & kExtCompressedUnicode) != 0;
            ci.auto_number = (c.flags & (kAutoNumber | kGuidAutoNumber)) != 0;
            // Jet 4 stores text at two bytes per character, so a length of 100 means 50
            // characters; Jet 3 uses one byte per character.
            if (c.type == kText)
                ci.max_chars = file_.version() == JetVersion::Jet4 ? c.length / 2 : c.length;
            info.columns.push_back(std::move(ci));
        }
        // Index columns refer to columns by number, not by position. A number no column has yields
        // an empty name.
        auto column_name = [&](std::uint16_t number) {
            for (const ColumnDef& c : def.columns)
                if (c.number == number) return c.name;
            return QString();
        };
        for (const LogicalIndexDef& x : def.logical_indexes) {
            IndexInfo ii;
            ii.name = x.name;
            // A logical index of kind 1 is a primary key and kind 2 a foreign key.
            ii.primary_key = x.kind == 1;
            ii.foreign_key = x.kind == 2;
            // A logical index that points past the real indexes keeps only its name and key kinds,
            // with no columns or flags.
            if (x.real_index < def.real_indexes.size()) {
                const RealIndexDef& r = def.real_indexes[x.real_index];
                for (const IndexColumn& ic : r.columns) {
                    ii.columns.append(column_name(ic.column_number));
                    ii.ascending.push_back(ic.ascending);
                }
                // Real index flag bits: 0x01 unique, 0x02 ignore nulls, 0x08 required.
                ii.unique = r.flags & 0x01;
                ii.ignore_nulls = r.flags & 0x02;
                ii.required = r.flags & 0x08;
            }
            info.indexes.push_back(std::move(ii));
        }
        return info;
    } catch (const FormatError& e) {
        if (error)
            *error = QStringLiteral("the definition of table %1 is damaged: %2")
                         .arg(entry->name, e.message());
        return std::nullopt;
    }
}

bool Database::read_rows(const QString& table,
                         const std::function<bool(std::vector<vx::Value>&)>& sink,
                         QString* error) const {
    const CatalogEntry* entry = find_table(table);
    if (!entry) {
        if (error) *error = QStringLiteral("there is no table %1").arg(table);
        return false;
    }
    try {
        const TableDef& def = table_def(*entry);
        const RowDecoder decoder(file_, def, code_page_);
        // The complex values for the whole table are read once, before the scan, and then looked
        // up for each row.
        const std::vector<ComplexValues> complex =
            read_complex_values(file_, catalog_, def, code_page_);
        // A single vector is refilled by decode for every row, and the sink receives that same
        // vector each time.
        std::vector<vx::Value> values;
        scan_rows(file_, def, [&](ByteView row) {
            decoder.decode(row, values);
            // A complex column whose decoded value is an Int32 key is replaced by its joined text,
            // or by null when no flat row carries that key. Any other kind of value is left as
            // decoded.
            for (std::size_t i = 0; i < complex.size(); ++i) {
                if (def.columns[i].type != kComplex || values[i].kind() != vx::Value::Kind::Int32)
                    continue;
                const auto it = complex[i].find(values[i].as_int32());
                values[i] =
                    it == complex[i].end() ? vx::Value::null() : vx::Value::text(it->second);
            }
            // The sink's result goes back to scan_rows. read_rows returns true whether or not the
            // sink stopped the scan early.
            return sink(values);
        });
        return true;
    } catch (const FormatError& e) {
        if (error) *error = QStringLiteral("table %1 is damaged: %2").arg(entry->name, e.message());
        return false;
    }
}

} // namespace vx::jet
