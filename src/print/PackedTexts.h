#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// Texts kept one after another in large blocks, each named by a small reference. A printout of a
// million rows holds millions of short texts: one heap block each would cost more than the text,
// and freeing them leaves the allocator a long tidying for whichever thread allocates next.
// Stored texts never change; a copy shares the blocks until either side appends.
class PackedTexts {
public:
    struct Ref {
        quint32 block = 0;
        quint32 offset = 0;
        quint32 length = 0; // 0: the empty text, whatever block and offset say
    };

    Ref append(QStringView text);
    // Valid until the next append or the end of these texts.
    QStringView view(Ref ref) const {
        return ref.length == 0 ? QStringView() : QStringView(m_blocks[ref.block]).sliced(ref.offset, ref.length);
    }
    size_t memoryBytes() const;

private:
    static constexpr qsizetype kBlockChars = qsizetype(1) << 19; // 1 MB
    std::vector<QString> m_blocks;
};
