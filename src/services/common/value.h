#pragma once
// One value read from a workbook cell or a database field. Every engine and the
// connection layer hand out values of this type; value_to_text turns one into the
// text that goes into the grid.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>

namespace vx {

// A calendar date and wall-clock time, exactly as stored: no time zone is ever applied.
struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Converts between a DateTime and the serial day number used by Access and Excel
// (days since 1899-12-30, the fraction being the time of day). Works for any year
// 100..9999 without going through time_t or a time zone. Negative serials follow the
// Access convention: the integer part counts days before 1899-12-30 and the fraction
// is still the time of that day (-1.25 is 1899-12-29 06:00).
DateTime serial_to_datetime(double serial);
double datetime_to_serial(const DateTime& dt);

struct Null {
    friend bool operator==(Null, Null) = default;
};

class Value {
public:
    enum class Kind {
        Null,
        UInt8,
        Int16,
        Int32,
        Int64,
        Single,
        Double,
        Bool,
        DateTime,
        Text,
        Bytes
    };

    Value() = default;
    static Value null() { return {}; }
    static Value uint8(std::uint8_t v) { return Value(Storage(v)); }
    static Value int16(std::int16_t v) { return Value(Storage(v)); }
    static Value int32(std::int32_t v) { return Value(Storage(v)); }
    static Value int64(std::int64_t v) { return Value(Storage(v)); }
    static Value single(float v) { return Value(Storage(v)); }
    static Value real(double v) { return Value(Storage(v)); }
    static Value boolean(bool v) { return Value(Storage(v)); }
    static Value datetime(const DateTime& v) { return Value(Storage(v)); }
    static Value text(const QString& v) { return Value(Storage(v)); }
    // Takes the text over: a store that keeps texts shared by several holders apart from
    // texts nobody else holds can tell which this is.
    static Value text(QString&& v) { return Value(Storage(std::move(v))); }
    static Value bytes(const QByteArray& v) { return Value(Storage(v)); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_number() const; // any integer or real kind

    std::uint8_t as_uint8() const { return std::get<std::uint8_t>(data_); }
    std::int16_t as_int16() const { return std::get<std::int16_t>(data_); }
    std::int32_t as_int32() const { return std::get<std::int32_t>(data_); }
    std::int64_t as_int64() const { return std::get<std::int64_t>(data_); }
    float as_single() const { return std::get<float>(data_); }
    double as_double() const { return std::get<double>(data_); }
    bool as_bool() const { return std::get<bool>(data_); }
    const DateTime& as_datetime() const { return std::get<DateTime>(data_); }
    const QString& as_text() const { return std::get<QString>(data_); }
    const QByteArray& as_bytes() const { return std::get<QByteArray>(data_); }

    // Any number kind widened to double (0 for other kinds).
    double to_double() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    using Storage = std::variant<Null, std::uint8_t, std::int16_t, std::int32_t, std::int64_t,
                                 float, double, bool, DateTime, QString, QByteArray>;
    explicit Value(Storage s) : data_(std::move(s)) {}
    Storage data_;
};

// The grid text of a value: integers in decimal, singles "%.6g", doubles "%.13g",
// logicals 真/假, date-times as 年月日 with the time parts that are not zero, text as is,
// bytes up to the first zero byte, NULL as the empty text.
QString value_to_text(const Value& v);

// The kind's name for diagnostics ("Int32", "Text", ...).
const char* kind_name(Value::Kind k);

} // namespace vx
