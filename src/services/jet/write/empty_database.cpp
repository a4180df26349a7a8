/*
 * Builds a complete, empty Jet 4 database image in memory. A PageStore is grown to a fixed page
 * count, and each page number in the Page enum has one role: the masked header, the global usage
 * map, four system table definitions, a shared map page, index roots, and one data page each for
 * the MSysObjects and MSysACEs rows. Rows are placed first, their slots feed the index builders
 * that set distinct-key counts, and only then are the definitions encoded, so they carry final
 * counts. The map page is filled last, and the pages are joined in order.
 */
#include "services/jet/write/empty_database.h"

#include "services/jet/catalog.h"
#include "services/jet/write/byte_io.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/page_store.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"
#include "services/jet/write/table_def_bytes.h"

#include <algorithm>
#include <array>

namespace vx::jet::write {

namespace {

// ---- constants of one self-consistent engine-made database -------------------------
// Creation date, the unexplained header word at 0x6A and the security ids belong
// together; they are never changed once a file exists.
constexpr std::uint64_t kCreationDateBits = 0x40E4AB3E3BD3853EULL;
// Date written to DateCreate and DateUpdate of every catalog row, kept as raw double bits.
constexpr std::uint64_t kCatalogDateBits = 0x40E4AB3E3BD3FB4EULL;
constexpr std::uint16_t kHeaderWord6A = 0x261C;
// Two-byte SIDs used as Owner values in the catalog rows and in the ACE rows below.
const QByteArray kSidOwner = QByteArray("\x65\x89", 2);
const QByteArray kSidDatabase = QByteArray("\x64\x8B", 2);
const QByteArray kSidCreator = QByteArray("\x65\x8E", 2);
const QByteArray kSidUsers = QByteArray("\x65\x8B", 2);

// Catalog ids of the fixed non-table objects. Tables instead use their definition page number as
// id.
constexpr std::uint32_t kDatabasesContainer = 0x0F000002;
constexpr std::uint32_t kRelationshipsContainer = 0x0F000003;
constexpr std::uint32_t kRootParent = 0x0F000000;
constexpr std::uint32_t kDatabaseObject = 0x10000000;

// Fixed page numbers for each part of the database. The map row pointers and index roots in the
// definitions below refer to these same numbers.
enum Page : std::uint32_t {
    kHeaderPage = 0,
    kGlobalMapPage = 1,
    kObjectsTdef = 2,
    kAcesTdef = 3,
    kQueriesTdef = 4,
    kRelationshipsTdef = 5,
    kMapPage = 6,
    kObjectsByNameRoot = 7,
    kObjectsByIdRoot = 8,
    kAcesRoot = 9,
    kQueriesRoot = 10,
    kRelationshipsRoots = 11, // 11, 12, 13
    kObjectsData = 14,
    kAcesData = 15,
};

// Reinterprets the 64 bits as a double by copying bytes, which avoids type-punning through
// pointers.
double from_bits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// RC4 keystream with the fixed key the format uses for the header.
std::array<std::uint8_t, 128> header_keystream() {
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // Key schedule: the identity permutation shuffled with the four key bytes, used in turn via i
    // % 4.
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = std::uint8_t(i);
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + key[i % 4]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    // Output phase: 128 keystream bytes, exactly the span that apply_header_mask XORs.
    std::array<std::uint8_t, 128> out;
    int a = 0;
    j = 0;
    for (auto& o : out) {
        a = (a + 1) & 0xFF;
        j = (j + s[size_t(a)]) & 0xFF;
        std::swap(s[size_t(a)], s[size_t(j)]);
        o = s[size_t((s[size_t(a)] + s[size_t(j)]) & 0xFF)];
    }
    return out;
}

struct ColumnDecl {
    const char16_t* name;
    std::uint8_t type;
    std::uint16_t number;
    std::uint16_t length;
    std::uint8_t flags;
};

// Column flag bytes for fixed-length columns, variable-length columns, and the binary SID columns
// (Owner and SID).
constexpr std::uint8_t kSysFixed = 0x13;
constexpr std::uint8_t kSysVar = 0x12;
constexpr std::uint8_t kSysSid = 0x32;

// A row of the usage-map page, as a definition points at it.
RowPointer map_row_pointer(std::uint32_t row) {
    return {kMapPage, std::uint8_t(row)};
}

// Every column gets the General sort-order word, which open in DatabaseEdit requires on the Name
// column. layout_columns then places the columns, and max_columns is given apart from the list.
TableDef system_table(std::initializer_list<ColumnDecl> columns, std::uint16_t max_columns) {
    TableDef d;
    d.table_type = 0x53;
    d.max_columns = max_columns;
    for (const ColumnDecl& s : columns) {
        ColumnDef c;
        c.set_misc_word(kGeneralLegacySortOrder);
        c.name = QString::fromUtf16(s.name);
        c.type = s.type;
        c.number = s.number;
        c.length = s.length;
        c.flags = s.flags;
        d.columns.push_back(c);
    }
    layout_columns(d);
    return d;
}

// Each listed column goes in with true as its second field. The index's usage map is a row of the
// shared map page, and its root is a fixed page.
RealIndexDef real_index(std::initializer_list<std::uint16_t> columns, std::uint32_t map_row,
                        std::uint32_t root, std::uint8_t flags) {
    RealIndexDef r;
    for (std::uint16_t c : columns)
        r.columns.push_back({c, true});
    r.page_map = map_row_pointer(map_row);
    r.root_page = root;
    r.flags = flags;
    return r;
}

// Both cascade fields are set to 4 for every logical index built here.
LogicalIndexDef logical_index(const char16_t* name, std::uint32_t number, std::uint32_t real,
                              std::uint8_t kind) {
    LogicalIndexDef l;
    l.name = QString::fromUtf16(name);
    l.number = number;
    l.real_index = real;
    l.cascade_update = 4;
    l.cascade_delete = 4;
    l.kind = kind;
    return l;
}

// Column layouts of the four system tables, in the engine's (alphabetical) storage order.
TableDef objects_table() {
    TableDef d = system_table({{u"Connect", kMemo, 9, 0, kSysVar},
                               {u"Database", kMemo, 8, 0, kSysVar},
                               {u"DateCreate", kDateTime, 4, 8, kSysFixed},
                               {u"DateUpdate", kDateTime, 5, 8, kSysFixed},
                               {u"Flags", kLong, 7, 4, kSysFixed},
                               {u"ForeignName", kText, 10, 510, kSysVar},
                               {u"Id", kLong, 0, 4, kSysFixed},
                               {u"Lv", kOle, 13, 0, kSysVar},
                               {u"LvExtra", kOle, 16, 0, kSysVar},
                               {u"LvModule", kOle, 15, 0, kSysVar},
                               {u"LvProp", kOle, 14, 0, kSysVar},
                               {u"Name", kText, 2, 510, kSysVar},
                               {u"Owner", kBinary, 6, 510, kSysSid},
                               {u"ParentId", kLong, 1, 4, kSysFixed},
                               {u"RmtInfoLong", kOle, 12, 0, kSysVar},
                               {u"RmtInfoShort", kBinary, 11, 510, kSysVar},
                               {u"Type", kInt, 3, 2, kSysFixed}},
                              17);
    // Map rows 0 and 1 are MSysObjects' owned and free maps, rows 2 to 15 its seven long-value
    // pairs, and rows 16 and 17 its two index maps. The other tables use rows 18 to 30.
    d.owned_map = map_row_pointer(0);
    d.free_map = map_row_pointer(1);
    d.real_indexes = {real_index({1, 2}, 16, kObjectsByNameRoot, 0x81),
                      real_index({0}, 17, kObjectsByIdRoot, 0x81)};
    d.logical_indexes = {logical_index(u"Id", 1, 1, 1), logical_index(u"ParentIdName", 0, 0, 0)};
    // Long-value columns get map rows 2.. in column-number order; the trailer lists them
    // in storage order.
    const std::uint16_t by_number[] = {8, 9, 12, 13, 14, 15, 16};
    for (const ColumnDef& c : d.columns) {
        // Only long-value columns get map pairs; here those are the memo and OLE columns, seven in
        // all.
        if (!column_type_traits(c.type).long_value) continue;
        const auto k =
            std::uint32_t(std::find(std::begin(by_number), std::end(by_number), c.number) -
                          std::begin(by_number));
        d.long_value_maps.push_back(
            {c.number, map_row_pointer(2 + 2 * k), map_row_pointer(3 + 2 * k)});
    }
    return d;
}

TableDef aces_table() {
    TableDef d = system_table({{u"ACM", kLong, 2, 4, kSysFixed},
                               {u"FInheritable", kBool, 3, 1, kSysFixed},
                               {u"ObjectId", kLong, 0, 4, kSysFixed},
                               {u"SID", kBinary, 1, 510, kSysSid}},
                              4);
    // MSysACEs uses rows 18 and 19 for its owned and free maps and row 20 for its single index.
    d.owned_map = map_row_pointer(18);
    d.free_map = map_row_pointer(19);
    d.real_indexes = {real_index({0}, 20, kAcesRoot, 0x88)};
    d.logical_indexes = {logical_index(u"ObjectId", 0, 0, 0)};
    return d;
}

TableDef queries_table() {
    TableDef d = system_table({{u"Attribute", kByte, 1, 1, kSysFixed},
                               {u"Expression", kMemo, 5, 0, kSysVar},
                               {u"Flag", kInt, 6, 2, kSysFixed},
                               {u"LvExtra", kLong, 7, 4, kSysFixed},
                               {u"Name1", kText, 3, 510, kSysVar},
                               {u"Name2", kText, 4, 510, kSysVar},
                               {u"ObjectId", kLong, 0, 4, kSysFixed},
                               {u"Order", kBinary, 2, 510, kSysVar}},
                              8);
    // The memo column Expression has its maps at rows 23 and 24, between the free map and the
    // index map at row 25.
    d.owned_map = map_row_pointer(21);
    d.free_map = map_row_pointer(22);
    d.real_indexes = {real_index({0, 1, 2}, 25, kQueriesRoot, 0x81)};
    d.logical_indexes = {logical_index(u"ObjectIdAttribute", 0, 0, 1)};
    d.long_value_maps = {{5, map_row_pointer(23), map_row_pointer(24)}};
    return d;
}

TableDef relationships_table() {
    TableDef d = system_table({{u"ccolumn", kLong, 2, 4, kSysFixed},
                               {u"grbit", kLong, 1, 4, kSysFixed},
                               {u"icolumn", kLong, 3, 4, kSysFixed},
                               {u"szColumn", kText, 5, 510, kSysVar},
                               {u"szObject", kText, 4, 510, kSysVar},
                               {u"szReferencedColumn", kText, 7, 510, kSysVar},
                               {u"szReferencedObject", kText, 6, 510, kSysVar},
                               {u"szRelationship", kText, 0, 510, kSysVar}},
                              8);
    d.owned_map = map_row_pointer(26);
    d.free_map = map_row_pointer(27);
    // Three one-column indexes, on szRelationship (column 0), szObject (column 4) and
    // szReferencedObject (column 6), with roots at pages 11, 12 and 13.
    d.real_indexes = {real_index({0}, 28, kRelationshipsRoots, 0x82),
                      real_index({4}, 29, kRelationshipsRoots + 1, 0x82),
                      real_index({6}, 30, kRelationshipsRoots + 2, 0x82)};
    d.logical_indexes = {logical_index(u"szObject", 1, 1, 0),
                         logical_index(u"szReferencedObject", 2, 2, 0),
                         logical_index(u"szRelationship", 0, 0, 0)};
    return d;
}

// An MSysObjects row, indexed by column number, 17 wide. Id, ParentId, Name, Type, both dates,
// Owner and Flags are set, every object is flagged kFlagSystem, and the long-value and remote
// columns stay null.
std::vector<Value> object_row(std::uint32_t id, std::uint32_t parent, const char16_t* name,
                              std::int16_t type, const QByteArray& owner) {
    std::vector<Value> v(17);
    const double date = from_bits(kCatalogDateBits);
    v[0] = Value::int32(std::int32_t(id));
    v[1] = Value::int32(std::int32_t(parent));
    v[2] = Value::text(QString::fromUtf16(name));
    v[3] = Value::int16(type);
    v[4] = Value::real(date);
    v[5] = Value::real(date);
    v[6] = Value::bytes(owner);
    v[7] = Value::int32(std::int32_t(kFlagSystem));
    return v;
}

// Values in column-number order: ObjectId, SID, ACM, FInheritable.
std::vector<Value> ace_row(std::uint32_t object, const QByteArray& sid, std::uint32_t acm,
                           bool inheritable) {
    return {Value::int32(std::int32_t(object)), Value::bytes(sid), Value::int32(std::int32_t(acm)),
            Value::boolean(inheritable)};
}

// An inline usage map row, all zero except for bits from byte 5 on. Page p is bit p % 8 of byte 5
// + p / 8, so page 14 is bit 6 of byte 6.
QByteArray map_row(std::initializer_list<std::uint32_t> pages) {
    QByteArray row(kUsageMapRowSize, '\0');
    for (std::uint32_t p : pages)
        row[5 + int(p / 8)] = char(row[5 + int(p / 8)] | (1 << (p % 8)));
    return row;
}

// Fills page 0: signature, format byte, a 24-byte block, code page, password area, sort order and
// creation date. The range from 0x18 is masked next, and the 256 words at 0xE00 are written after
// that.
void write_header(char* page) {
    std::fill(page, page + kPageSize, '\0');
    const char signature[] = "\x00\x01\x00\x00Standard Jet DB";
    std::copy(signature, signature + 19, page);
    page[0x14] = 0x01; // Jet 4
    const std::uint8_t fixed[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                    0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                    0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::copy(fixed, fixed + 24, page + 0x18);
    put_u16(page + 0x3C, 1252); // code page
    put_u32(page + 0x3E, 0);    // pages are not encoded
    // An empty password is stored as the password mask itself: the creation date's
    // integer part, repeated.
    const double created = from_bits(kCreationDateBits);
    // A creation date of 40000.75, for example, gives 40000 in each of the ten words.
    const auto mask = std::uint32_t(std::int64_t(created));
    for (int i = 0; i < 10; ++i)
        put_u32(page + 0x42 + 4 * i, mask);
    put_u16(page + 0x6A, kHeaderWord6A);
    put_u32(page + 0x6E, kGeneralLegacySortOrder);
    put_f64(page + 0x72, created);
    const char version[8] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
    std::copy(version, version + 8, page + 0x98);
    // Bytes 0x18 through 0x97 are XORed with the keystream. The version bytes at 0x98 lie just
    // past that range and stay in the clear.
    apply_header_mask(page);
    put_u16(page + 0xE00, 0x0101);
    for (int i = 1; i < 256; ++i)
        put_u16(page + 0xE00 + 2 * i, 0x0100);
}

// Each system definition fits its single page, so only the first split piece is copied.
void write_table(PageStore& store, std::uint32_t tdef_page, const TableDef& def) {
    const QByteArray stream = encode_table_def(def);
    const std::vector<QByteArray> pages = split_tdef_pages(stream, {tdef_page});
    std::copy(pages[0].begin(), pages[0].end(), store.page(tdef_page));
}

// Places the rows on one new data page owned by tdef_page, records each slot in row order, and
// sets row_count. The rows must encode and fit: neither an encode error nor a negative slot is
// reported.
void fill_rows(PageStore& store, std::uint32_t data_page, std::uint32_t tdef_page, TableDef& def,
               const std::vector<std::vector<Value>>& rows, std::vector<int>* row_slots) {
    init_data_page(store.page(data_page), tdef_page);
    for (const auto& r : rows) {
        QByteArray bytes;
        QString error;
        encode_row(def, r, &bytes, &error);
        row_slots->push_back(
            data_page_append(store.page(data_page), bytes.constData(), int(bytes.size())));
    }
    def.row_count = std::uint32_t(rows.size());
}

// Builds one index over the rows, each entry pointing at data_page and that row's slot. For the
// empty queries and relationships tables, this writes an empty root with distinct_keys 0.
void fill_index(PageStore& store, std::uint32_t tdef_page, std::uint32_t data_page, TableDef& def,
                size_t which, const std::vector<std::vector<Value>>& rows,
                const std::vector<int>& row_slots) {
    RealIndexDef& index = def.real_indexes[which];
    std::vector<QByteArray> entries;
    std::vector<QByteArray> keys;
    for (size_t i = 0; i < rows.size(); ++i) {
        QByteArray key;
        QString error;
        make_index_key(def, index, rows[i], &key, &error);
        keys.push_back(key);
        entries.push_back(index_entry(key, data_page, row_slots[i]));
    }
    std::sort(entries.begin(), entries.end());
    std::sort(keys.begin(), keys.end());
    index.distinct_keys = std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());
    // The few catalog rows of an empty database fit in each index's root leaf.
    write_index(store, tdef_page, index.root_page, entries, [] { return 0u; });
}

} // namespace

// XOR with the same keystream both masks and unmasks the 128 bytes from 0x18. The keystream is
// computed once, on first use.
void apply_header_mask(char* page0) {
    static const std::array<std::uint8_t, 128> keystream = header_keystream();
    for (int i = 0; i < 128; ++i)
        page0[0x18 + i] = char(std::uint8_t(page0[0x18 + i]) ^ keystream[size_t(i)]);
}

QByteArray build_empty_database() {
    PageStore store;
    // Every page is allocated before anything is written, so the fixed page numbers can be filled
    // in any order.
    for (int i = 0; i < kEmptyDatabasePages; ++i)
        store.allocate();
    write_header(store.page(kHeaderPage));

    // Global usage map, then an empty companion map row that every database carries.
    {
        char* p = store.page(kGlobalMapPage);
        init_data_page(p, 1);
        QByteArray global(kUsageMapRowSize, '\0');
        // Bits from kEmptyDatabaseUsedPages up to 511 are set in the global map, and those below
        // it stay clear.
        for (int bit = kEmptyDatabaseUsedPages; bit < 512; ++bit)
            global[5 + bit / 8] = char(global[5 + bit / 8] | (1 << (bit % 8)));
        const QByteArray spare(kUsageMapRowSize, '\0');
        data_page_append(p, global.constData(), kUsageMapRowSize);
        data_page_append(p, spare.constData(), kUsageMapRowSize);
    }

    TableDef objects = objects_table();
    TableDef aces = aces_table();
    TableDef queries = queries_table();
    TableDef relationships = relationships_table();

    // Eight catalog rows: three containers under the root parent, the database object in the
    // databases container, and the four system tables, whose ids are their definition pages.
    const std::vector<std::vector<Value>> object_rows = {
        object_row(kTablesContainerId, kRootParent, u"Tables", kObjectContainer, kSidOwner),
        object_row(kDatabasesContainer, kRootParent, u"Databases", kObjectContainer, kSidOwner),
        object_row(kRelationshipsContainer, kRootParent, u"Relationships", kObjectContainer,
                   kSidOwner),
        object_row(kDatabaseObject, kDatabasesContainer, u"MSysDb", kObjectDatabase, kSidDatabase),
        object_row(kObjectsTdef, kTablesContainerId, u"MSysObjects", kObjectTable, kSidOwner),
        object_row(kAcesTdef, kTablesContainerId, u"MSysACEs", kObjectTable, kSidOwner),
        object_row(kQueriesTdef, kTablesContainerId, u"MSysQueries", kObjectTable, kSidOwner),
        object_row(kRelationshipsTdef, kTablesContainerId, u"MSysRelationships", kObjectTable,
                   kSidOwner),
    };
    // Sixteen ACE rows. The three on the tables container are the ones open in DatabaseEdit later
    // collects as the SIDs that new tables inherit.
    const std::vector<std::vector<Value>> ace_rows = {
        ace_row(kObjectsTdef, kSidDatabase, 393216, false),
        ace_row(kAcesTdef, kSidDatabase, 393216, false),
        ace_row(kQueriesTdef, kSidDatabase, 393216, false),
        ace_row(kRelationshipsTdef, kSidDatabase, 917504, false),
        ace_row(kTablesContainerId, kSidCreator, 983294, true),
        ace_row(kTablesContainerId, kSidDatabase, 393217, false),
        ace_row(kRelationshipsContainer, kSidCreator, 983294, true),
        ace_row(kRelationshipsContainer, kSidDatabase, 393217, false),
        ace_row(kDatabasesContainer, kSidDatabase, 393216, false),
        ace_row(kDatabaseObject, kSidDatabase, 393230, false),
        ace_row(kDatabaseObject, kSidUsers, 14, false),
        ace_row(kQueriesTdef, kSidUsers, 20, false),
        ace_row(kRelationshipsTdef, kSidUsers, 20, false),
        ace_row(kObjectsTdef, kSidUsers, 20, false),
        ace_row(kTablesContainerId, kSidUsers, 1048319, true),
        ace_row(kRelationshipsContainer, kSidUsers, 1048575, true),
    };

    // Rows go first, so their slots are known to the index builders. Both MSysObjects indexes
    // point into page 14.
    std::vector<int> object_slots, ace_slots;
    fill_rows(store, kObjectsData, kObjectsTdef, objects, object_rows, &object_slots);
    fill_rows(store, kAcesData, kAcesTdef, aces, ace_rows, &ace_slots);
    fill_index(store, kObjectsTdef, kObjectsData, objects, 0, object_rows, object_slots);
    fill_index(store, kObjectsTdef, kObjectsData, objects, 1, object_rows, object_slots);
    fill_index(store, kAcesTdef, kAcesData, aces, 0, ace_rows, ace_slots);
    // MSysQueries and MSysRelationships have no rows and no data page, so their indexes get empty
    // roots with data page 0.
    fill_index(store, kQueriesTdef, 0, queries, 0, {}, {});
    for (size_t i = 0; i < 3; ++i)
        fill_index(store, kRelationshipsTdef, 0, relationships, i, {}, {});

    // Definitions are encoded last, so they carry the row counts and distinct-key counts set
    // above.
    write_table(store, kObjectsTdef, objects);
    write_table(store, kAcesTdef, aces);
    write_table(store, kQueriesTdef, queries);
    write_table(store, kRelationshipsTdef, relationships);

    // The map page: owned/free maps of each table, its long-value column maps, one map per
    // index. Only the catalog's own data and index pages are listed.
    {
        char* p = store.page(kMapPage);
        init_data_page(p, 0);
        // All 31 rows start as empty maps, so each definition's row number finds a row at that
        // position. The long-value maps and the empty tables' data maps stay empty.
        std::vector<QByteArray> rows(31, map_row({}));
        rows[0] = rows[1] = map_row({kObjectsData});
        rows[16] = map_row({kObjectsByNameRoot});
        rows[17] = map_row({kObjectsByIdRoot});
        rows[18] = rows[19] = map_row({kAcesData});
        rows[20] = map_row({kAcesRoot});
        rows[25] = map_row({kQueriesRoot});
        for (std::uint32_t i = 0; i < 3; ++i)
            rows[28 + i] = map_row({kRelationshipsRoots + i});
        for (const QByteArray& r : rows)
            data_page_append(p, r.constData(), int(r.size()));
    }

    // The image is the pages joined in page-number order, each kPageSize bytes long.
    QByteArray out;
    for (std::uint32_t i = 0; i < store.page_count(); ++i)
        out.append(store.page(i), kPageSize);
    return out;
}

} // namespace vx::jet::write
