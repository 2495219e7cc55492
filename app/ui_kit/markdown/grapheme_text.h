#pragma once

#include <QList>
#include <QString>

namespace corvana {

// A text with the ends of its user-perceived characters (grapheme clusters).
// A text that extends the previous one is segmented only from its last cluster
// on, so a streamed answer costs its new part, not the whole text again.
class GraphemeText
{
public:
    void setText(const QString &text);

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] int count() const { return static_cast<int>(m_ends.size()); }
    // The first `graphemes` characters (clamped to 0 … count()).
    [[nodiscard]] QString left(int graphemes) const;

private:
    QString m_text;
    QList<qsizetype> m_ends; // UTF-16 offset just past each cluster
};

} // namespace corvana
