/*
 * Fills a buffer with whole paragraphs, or with single sentences where a paragraph is longer than
 * the size, and emits it when the next piece would not fit. A last pass joins short chunks to the
 * one before.
 */
#include "app/agent/llm/rag/text_chunker.h"

#include <QRegularExpression>

namespace corvana {

TextChunker::TextChunker(int size, int overlap, int minimum)
    : m_size(size)
    , m_overlap(overlap)
    , m_minimum(minimum)
{
}

std::vector<TextChunk> TextChunker::chunk(const QString &text, const QString &baseId) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (t.size() <= m_size)
        return {TextChunk{baseId, 0, t}};

    static const QRegularExpression paragraphBreak(QStringLiteral("\n\\s*\n"));
    // The lookbehind splits after the mark, so a sentence keeps its punctuation.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[。！？!?\\.\\n])"));

    std::vector<TextChunk> emitted;
    QString buffer;
    int counter = 0;
    // Emits the buffer and seeds the next one with its tail. With an overlap of 60, a 390-unit
    // buffer leaves its last 60 units; a space at position 12 there moves the start to position
    // 13, so the overlap opens on a whole word.
    const auto flush = [&] {
        emitted.push_back(TextChunk{baseId, counter, buffer.trimmed()});
        QString tail = buffer;
        if (tail.size() > m_overlap) {
            tail = tail.right(m_overlap);
            const qsizetype space = tail.indexOf(QLatin1Char(' '));
            if (space >= 1 && space < 30)
                tail = tail.mid(space + 1);
        }
        buffer = tail;
        ++counter;
    };

    for (const QString &piece : t.split(paragraphBreak)) {
        if (piece.trimmed().isEmpty())
            continue;
        const QString paragraph = piece + QStringLiteral("\n\n");
        if (!buffer.isEmpty() && buffer.size() + paragraph.size() > m_size)
            flush();
        if (paragraph.size() <= m_size) {
            buffer += paragraph;
            continue;
        }
        for (const QString &part : paragraph.split(sentenceEnd)) {
            const QString sentence = part.trimmed();
            if (sentence.isEmpty())
                continue;
            if (!buffer.isEmpty() && buffer.size() + sentence.size() > m_size)
                flush();
            buffer += sentence;
        }
    }
    if (!buffer.isEmpty())
        emitted.push_back(TextChunk{baseId, counter, buffer.trimmed()});

    std::vector<TextChunk> result;
    for (TextChunk &c : emitted) {
        // A short first chunk has no predecessor and stays as it is.
        if (c.text.size() < m_minimum && !result.empty()) {
            TextChunk &last = result.back();
            last.text += QLatin1Char('\n') + c.text;
            continue;
        }
        result.push_back(std::move(c));
    }
    return result;
}

} // namespace corvana
