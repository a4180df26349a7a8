#pragma once
// A value seen where it is kept: a text as a view of its characters, so that a reader
// that only compares or hands the text on (SQLite, a CSV writer) need not copy it. The
// view is valid as long as whoever handed it out says.

#include "services/common/value.h"

#include <QStringView>

namespace vx {

struct ValueRef {
    Value value;      // every kind but Text
    QStringView text; // a Text value's characters
    bool is_text = false;

    static ValueRef of_text(QStringView characters) { return {Value(), characters, true}; }
    // The value itself, the text copied.
    Value to_value() const { return is_text ? Value::text(text.toString()) : value; }
};

} // namespace vx
