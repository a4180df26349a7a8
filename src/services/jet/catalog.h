#pragma once
// The system catalog: the rows of MSysObjects, whose definition always starts on page 2.
// Each object has an Id (for tables, the page of its TDEF), the Id of its container
// (ParentId; 0x0F000001 is the Tables container), a Name, a Type and Flags.
//   Type: 1 local table, 2 database, 3 container, 4 linked ODBC table, 5 query,
//         6 linked table, 8 relationship
//   Flags: 0x80000000 or 0x2 = system object, 0x8 = hidden

#include "services/jet/page_file.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vx::jet {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int32_t kTablesContainerId = 0x0F000001;

enum ObjectType : std::int16_t {
    kObjectTable = 1,
    kObjectDatabase = 2,
    kObjectContainer = 3,
    kObjectLinkedOdbc = 4,
    kObjectQuery = 5,
    kObjectLinkedTable = 6,
    kObjectRelationship = 8,
};

constexpr std::uint32_t kFlagSystem = 0x80000000u;
constexpr std::uint32_t kFlagSystem2 = 0x2u;
constexpr std::uint32_t kFlagHidden = 0x8u;

struct CatalogEntry {
    std::int32_t id = 0;
    std::int32_t parent_id = 0;
    QString name;
    std::int16_t type = 0;
    std::uint32_t flags = 0;

    // The table's TDEF page (tables only): the low 24 bits of the Id.
    std::uint32_t tdef_page() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFF; }
    bool is_table() const { return type == kObjectTable; }
    bool is_system() const;
    // A local table the user made: not a system table, link or query.
    bool is_user_table() const { return is_table() && !is_system(); }
};

// Every live row of MSysObjects in stored order. Throws FormatError.
std::vector<CatalogEntry> read_catalog(const PageFile& file, int code_page);

} // namespace vx::jet
