// Feeds arbitrary bytes to the reader. Any crash, hang, leak or sanitizer report is a
// bug: damaged files must end in an error message.

#include "services/jet/jet_database.h"

#include <cstddef>
#include <cstdint>

using namespace vx::jet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Reach past the password check: use the one the header holds.
    QString password;
    {
        PageFile probe;
        if (probe.load(bytes, nullptr, nullptr)) password = probe.header().password;
    }
    OpenError error;
    QString message;
    const auto db = Database::open_bytes(bytes, password, &error, &message);
    if (!db) return 0;
    (void)db->user_tables();
    for (const CatalogEntry& e : db->catalog()) {
        if (!e.is_table()) continue;
        QString problem;
        (void)db->table(e.name, &problem);
        db->read_rows(
            e.name, [](std::vector<vx::Value>& row) { return !row.empty() || true; }, &problem);
    }
    return 0;
}
