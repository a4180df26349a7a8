#pragma once
// One cell of the grid's storage. Most cells of a large sheet are short: numbers, dates,
// codes, row numbers. Those keep their characters in the cell itself, with no allocation
// of their own; a longer text is held as the QString it came as, so a text the loader
// already holds is shared rather than copied.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <variant>

namespace vx {

class GridCell {
public:
    static constexpr int kShortLength = 11;

    GridCell() = default;
    explicit GridCell(const QString& text) {
        if (text.size() <= kShortLength) {
            Short s{};
            s.length = static_cast<std::uint8_t>(text.size());
            std::copy_n(text.utf16(), text.size(), s.units);
            data_ = s;
        } else {
            data_ = text;
        }
    }

    QString text() const {
        if (const auto* s = std::get_if<Short>(&data_))
            return s->length ? QString(reinterpret_cast<const QChar*>(s->units), s->length)
                             : QString();
        return std::get<QString>(data_);
    }
    bool empty() const {
        const auto* s = std::get_if<Short>(&data_);
        return s ? s->length == 0 : std::get<QString>(data_).isEmpty();
    }

private:
    struct Short {
        char16_t units[kShortLength];
        std::uint8_t length;
    };
    std::variant<Short, QString> data_{Short{}};
};

} // namespace vx
