// libFuzzer target: arbitrary text as a connect string and as a query over a small table
// holding every kind of value. Nothing may crash, hang or leak.
#include "connect_string.h"
#include "db_connection.h"
#include "memory_source.h"

#include <cstddef>
#include <cstdint>

namespace {

vx::odbc::RowTable sample() {
    vx::odbc::RowTable t;
    t.column_names = {"a", "名", "d", "x"};
    t.numeric_text = {false, false, false, true};
    t.rows = {
        {vx::Value::int32(1), vx::Value::text(QStringLiteral("张三")),
         vx::Value::datetime(vx::DateTime{2020, 1, 2}), vx::Value::text(QStringLiteral("1.50"))},
        {vx::Value::real(2.5), vx::Value(), vx::Value::boolean(true), vx::Value::bytes("ab")},
        {vx::Value::text(QStringLiteral("abc")), vx::Value::uint8(3), vx::Value(),
         vx::Value::text(QStringLiteral("x"))},
    };
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)vx::odbc::driver_kind(
        vx::odbc::ConnectString::parse(text).value(QStringLiteral("Driver")));

    auto source = std::make_unique<vx::odbc::MemorySource>();
    source->add(QStringLiteral("T"), sample());
    vx::DbConnection db;
    db.open_source(std::move(source));
    // As typed after the loader's own SELECT, and as a whole statement.
    for (const QString& sql : {QStringLiteral("select *  from [T] ") + text, text}) {
        const int h = db.query(sql);
        for (db.first(h); !db.at_end(h); db.next(h))
            for (int c = 0; c <= 5; ++c)
                (void)vx::value_to_text(db.read(h, c));
        db.close_recordset(h);
    }
    return 0;
}
