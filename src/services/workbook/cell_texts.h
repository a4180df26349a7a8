#pragma once
// The texts of one sheet's cells. A cell keeps an 8-byte reference to its text; the
// characters live here, in one of two ways:
//
// - A text that came in shared (a QString someone else also holds, such as an entry of the
//   file's shared-string table) is stored once however many cells name it. A long one is
//   kept as that QString, so that a grid or query that copies the value shares the
//   characters; a short one is copied, as its characters take less room than a QString
//   of its own, and cells that name the same string get the same copy.
// - Any other text (a cell's own inline string, a number shown as text) is copied into
//   large blocks of UTF-16, with no allocation or header of its own.
//
// Texts are never removed: a cell that is written twice leaves its first text behind.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::wb {

class CellTexts {
public:
    using Ref = std::uint64_t;

    CellTexts();
    ~CellTexts();
    CellTexts(CellTexts&&) noexcept;
    CellTexts& operator=(CellTexts&&) noexcept;

    Ref add(const QString& text);
    Ref add(QStringView text);
    // UTF-8 bytes decoded straight into the store, as QString::fromUtf8 reads them
    // (invalid sequences as U+FFFD, a leading byte order mark dropped).
    Ref add_utf8(const char* data, qsizetype size);

    // The characters of `ref`, where they are kept: valid while this store lives.
    QStringView view(Ref ref) const;
    QString text(Ref ref) const;

private:
    // Longer texts are kept as QStrings even when nobody shares them: the block they would
    // leave unused at the end of a chunk could be large.
    static constexpr qsizetype kLongestCopied = 4096;
    // Shared texts up to this long are copied once rather than kept as their QString.
    static constexpr qsizetype kLongestShortText = 11;

    Ref add_shared(const QString& text);
    Ref add_short_shared(const QString& text);
    Ref add_kept(QString text);
    char16_t* reserve(qsizetype units);
    Ref commit(qsizetype units);
    void grow_index();

    // Copied texts: chunks of UTF-16, the last one being filled.
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    qsizetype chunk_used_ = 0;
    qsizetype chunk_size_ = 0;
    // Texts kept as QStrings, and an open-addressing index of them by where their
    // characters are (slot value = position + 1, 0 = free).
    std::vector<QString> kept_;
    std::vector<std::uint32_t> index_;
    qsizetype indexed_ = 0;
    // Short shared texts copied lately, by where the shared characters are. An entry is
    // used only when the copy still reads the same: characters freed and made again at
    // the same place for another text are then simply copied anew.
    struct Recent {
        const QChar* where = nullptr;
        Ref ref = 0;
    };
    std::vector<Recent> recent_;
    qsizetype recent_added_ = 0;
};

} // namespace vx::wb
