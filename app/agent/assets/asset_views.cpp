/*
 * Small building blocks for the asset screens: the delete question, toasts, toned text, pills, a
 * scroll wrapper and layout clearing. Colours are passed around as an AssetTone and resolved by
 * assetToneColor against a palette when text is styled or a pill is painted, so no widget stores a
 * fixed colour.
 */
#include "app/agent/assets/asset_views.h"

#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

// A rounded fill behind its label, repainted with the palette.
class Pill : public QWidget
{
public:
    Pill(const QString &text, AssetTone tone, double alpha, QWidget *parent)
        : QWidget(parent)
        , m_tone(tone)
        , m_alpha(alpha)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->addWidget(assetText(text, 11, 600, tone, this));
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The alpha thins only the fill; the label inside keeps its tone at full strength.
        p.setBrush(withAlpha(assetToneColor(AppPalette::of(this), m_tone), m_alpha));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }

private:
    AssetTone m_tone;
    double m_alpha;
};

} // namespace

QCoro::Task<bool> confirmAssetDelete(QWidget *context, QString message)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("删除");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    const bool confirmed = co_await showConfirmDialog(context, message, QStringLiteral("确认删除"), options);
    co_return confirmed;
}

void assetToast(QWidget *screen, const QString &text, CorvanaToastType type)
{
    // With a null or hidden screen the text is dropped, not kept for later.
    if (!screen || !screen->isVisible())
        return;
    ToastOptions options;
    options.type = type;
    showToast(screen, text, options);
}

QColor assetToneColor(const AppPalette &palette, AssetTone tone)
{
    switch (tone) {
    case AssetTone::primary:
        return palette.accent;
    case AssetTone::success:
        return palette.success;
    case AssetTone::danger:
        return palette.danger;
    case AssetTone::info:
        return palette.info;
    case AssetTone::warning:
        return palette.warning;
    case AssetTone::muted:
        return palette.textTertiary;
    case AssetTone::secondary:
        // Leaves the switch for the return below it, which also serves any value outside the enum.
        break;
    }
    return palette.textSecondary;
}

StyledLabel *assetText(const QString &text, int size, int weight, AssetTone tone, QWidget *parent)
{
    // Size, weight and tone are captured by value, because the label can call this again after
    // assetText has returned.
    auto *label = new StyledLabel(
        text, [size, weight, tone](const AppPalette &p) { return textStyle(size, weight, assetToneColor(p, tone)); },
        parent);
    label->setWordWrap(true);
    return label;
}

QWidget *assetPill(const QString &text, AssetTone tone, double alpha, QWidget *parent)
{
    return new Pill(text, tone, alpha, parent);
}

QWidget *assetScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = verticalScrollArea(parent);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of `content`, which is then destroyed with it.
    scroll->setWidget(content);
    return scroll;
}

void clearAssetLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop, so the widget is hidden first or it would stay
            // on screen beside its replacements. The delay also lets a widget finish its own
            // signal handler when that handler caused the clearing.
            w->hide();
            w->deleteLater();
        }
        // takeAt gave up ownership of the item, and deleting it does not delete its widget.
        delete item;
    }
}

} // namespace corvana
