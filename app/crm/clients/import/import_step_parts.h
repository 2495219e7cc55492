#pragma once

#include "app/crm/clients/import/import_steps.h"
#include "app/ui_kit/glyph_icons.h"

class QColor;
class QHBoxLayout;
class QPainter;
class QRectF;
class QVBoxLayout;

namespace corvana {

class IconButton;
class StyledLabel;

// What the step views share, and each step's view for the factory.
namespace import_steps {

using RoleFn = QColor AppPalette::*;

[[nodiscard]] StyledLabel *importText(const QString &text, int size, int weight, RoleFn role, QWidget *parent,
                                      bool wrap = false);
[[nodiscard]] IconButton *importMark(Glyph glyph, int size, RoleFn role, QWidget *parent);
[[nodiscard]] QHBoxLayout *rowOf(QWidget *parent, int spacing = 8);
// A tinted box with an icon and one text (errors, warnings, notes).
[[nodiscard]] ImportBox *tintedLine(Glyph glyph, const QString &text, RoleFn role, QWidget *parent,
                                    const QString &objectName = {});
[[nodiscard]] QString percentText(double fraction);
void fillRoundRect(QPainter &p, const QRectF &r, double radius, const QColor &fill, const QColor &border, double width);
// Children added to a shown widget appear on the layout's next pass; the
// step's new content shows in this frame instead.
void showLaidOut(QVBoxLayout *layout);
// A radio button's ring in `mark`, in the accent when marked, with its dot `dotInset` inside the ring.
void paintRadioMark(QPainter &painter, const QRectF &mark, bool marked, const AppPalette &p, double dotInset);
void clearLayout(QVBoxLayout *layout);

[[nodiscard]] ImportStepView *createUploadStepView(ImportWizard *wizard);
[[nodiscard]] ImportStepView *createAnalysisStepView(ImportWizard *wizard);
[[nodiscard]] ImportStepView *createMappingStepView(ImportWizard *wizard);
[[nodiscard]] ImportStepView *createDuplicateStepView(ImportWizard *wizard);
[[nodiscard]] ImportStepView *createPreviewStepView(ImportWizard *wizard);
// "confirm", "progress" or "result".
[[nodiscard]] ImportStepView *createFinalStepView(ImportWizard *wizard, const QString &kind);

} // namespace import_steps

} // namespace corvana
