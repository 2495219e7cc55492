/*
 * Turns presses on a field's surrounding box into caret placement through an event filter. A press
 * is mapped from box to editor coordinates, clamped into the editor, turned into a cursor by
 * editor type, and then followed by focus.
 */
#include "app/ui_kit/editor_box.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>

namespace corvana {

namespace {

// Clamped into `area`: a press beside the text lands on its nearest point.
QPoint editorBoxClamp(QPoint point, const QRect &area)
{
    // QRect's right and bottom are the last pixels inside: for an area 200 by 30 at the origin,
    // (-8, 40) becomes (0, 29).
    return {std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom())};
}

class EditorBoxPress : public QObject
{
public:
    EditorBoxPress(QWidget *box, QWidget *editor)
        : QObject(box)
        , m_box(box)
        , m_editor(editor)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The QPointer goes null with the editor, so a box that outlives it just lets presses
        // through.
        if (watched != m_box || event->type() != QEvent::MouseButtonPress || !m_editor || !m_editor->isEnabled()
            || !m_editor->isVisible())
            return false;
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        const QPoint at = m_editor->mapFrom(m_box, press->position().toPoint());
        if (auto *line = qobject_cast<QLineEdit *>(m_editor.data())) {
            line->setCursorPosition(line->cursorPositionAt(editorBoxClamp(at, line->rect())));
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor.data())) {
            QWidget *viewport = plain->viewport();
            // cursorForPosition expects viewport coordinates, and frame or scroll bars can make
            // the viewport smaller than the editor, hence the second clamp.
            const QPoint inside = viewport->mapFrom(plain, editorBoxClamp(at, plain->rect()));
            plain->setTextCursor(plain->cursorForPosition(editorBoxClamp(inside, viewport->rect())));
        }
        m_editor->setFocus(Qt::MouseFocusReason);
        press->accept();
        return true;
    }

private:
    QWidget *m_box;
    QPointer<QWidget> m_editor;
};

} // namespace

void focusEditorOnBoxPress(QWidget *box, QWidget *editor)
{
    new EditorBoxPress(box, editor);
}

} // namespace corvana
