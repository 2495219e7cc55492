#pragma once

#include "app/agent/assets/experience_card.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/design_enums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;
class QVBoxLayout;

namespace corvana {

class StyledLabel;

[[nodiscard]] QColor assetToneColor(const AppPalette &palette, AssetTone tone);
// A label in `size` and `weight`, coloured by the palette's `tone`.
[[nodiscard]] StyledLabel *assetText(const QString &text, int size, int weight, AssetTone tone,
                                     QWidget *parent = nullptr);
// A small label on its colour at `alpha`, for states and counts.
[[nodiscard]] QWidget *assetPill(const QString &text, AssetTone tone, double alpha, QWidget *parent = nullptr);
// A scroll area over `content`, frameless and in the palette's background.
[[nodiscard]] QWidget *assetScroll(QWidget *content, QWidget *parent = nullptr);
// A toast over `screen` while it is still shown; none once it closed.
void assetToast(QWidget *screen, const QString &text, CorvanaToastType type);
// "确认删除" with `message`, "删除" (destructive) and "取消"; true only for "删除".
QCoro::Task<bool> confirmAssetDelete(QWidget *context, QString message);
// Removes and deletes every item of a layout.
void clearAssetLayout(QVBoxLayout *layout);

} // namespace corvana
