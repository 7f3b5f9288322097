/*
 * Packs texts end to end into large blocks and returns where each one lies.
 */
#include "print/PackedTexts.h"

#include <algorithm>

PackedTexts::Ref PackedTexts::append(QStringView text) {
    if (text.isEmpty())
        return {};
    // A text never spans two blocks: one too long for the room left starts a new block, sized to
    // the text if that is over kBlockChars.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < text.size()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockChars, text.size()));
    }
    QString& block = m_blocks.back();
    const Ref ref{quint32(m_blocks.size() - 1), quint32(block.size()), quint32(text.size())};
    block.append(text);
    return ref;
}

size_t PackedTexts::memoryBytes() const {
    size_t bytes = m_blocks.capacity() * sizeof(QString);
    for (const QString& block : m_blocks)
        bytes += sizeof(char16_t) * size_t(block.capacity());
    return bytes;
}
