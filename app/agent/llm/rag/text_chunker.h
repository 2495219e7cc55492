#pragma once

#include <QString>

#include <vector>

namespace corvana {

struct TextChunk
{
    QString baseId;
    int index = 0; // from 0; a merged short chunk leaves a gap
    QString text;

    friend bool operator==(const TextChunk &, const TextChunk &) = default;
};

// Overlapping pieces of about `size` UTF-16 units: whole paragraphs, or the
// sentences of a longer one, never a cut inside a sentence. Each chunk after
// the first begins with up to `overlap` units of the one before; a last piece
// under `minimum` units is joined to its predecessor.
class TextChunker
{
public:
    TextChunker(int size = 400, int overlap = 60, int minimum = 40);

    [[nodiscard]] std::vector<TextChunk> chunk(const QString &text, const QString &baseId) const;

private:
    int m_size;
    int m_overlap;
    int m_minimum;
};

} // namespace corvana
