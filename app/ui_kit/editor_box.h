#pragma once

class QWidget;

namespace corvana {

// Makes the padding of a text field's box part of the field: a press on `box`
// that no child takes focuses `editor` (a QLineEdit or QPlainTextEdit) and puts
// the caret at the pressed column of the nearest line. Without it a click on
// the box's edge focuses nothing and typing goes nowhere.
void focusEditorOnBoxPress(QWidget *box, QWidget *editor);

} // namespace corvana
