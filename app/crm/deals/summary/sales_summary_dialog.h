#pragma once

#include "app/crm/deals/summary/sales_summary.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class DialogRoute;
class IconButton;

// What the page hands the review dialog. The dialog never re-reads the page:
// a fresh review arrives by `done` closing it and opening it again.
struct SalesSummaryDialogInputs
{
    QString clientName;
    bool won = false;
    std::optional<SalesSummary> summary{};
    bool loading = false;
    // Starts a generation for the deal and waits for its polling to end.
    std::function<QCoro::Task<>()> generate{};
    std::function<QCoro::Task<>()> reload{};
    std::function<void()> done{};
};

// The win/loss review of one deal: busy, empty, processing, failed or the
// review itself; copies it as text and can start a generation. Owned by its
// dialog route; closing the route ends it.
class SalesSummaryDialog : public QWidget
{
    Q_OBJECT
public:
    enum class Body { busy, none, processing, failed, review };
    static constexpr int fadeMs = 1500;

    // Shows the dialog over the window of `context`.
    static SalesSummaryDialog *open(QWidget *context, SalesSummaryDialogInputs inputs);

    [[nodiscard]] Body body() const;
    [[nodiscard]] const std::optional<SalesSummary> &summary() const { return m_inputs.summary; }
    [[nodiscard]] bool isGenerating() const { return m_generating; }
    [[nodiscard]] bool isCopied() const { return m_copied; }
    // Of the copied banner: 1 for the first half of the fade, then easing out to 0.
    [[nodiscard]] double bannerOpacity() const;
    [[nodiscard]] QVariantAnimation *fade() const { return m_fade; }
    [[nodiscard]] DialogRoute *route() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] IconButton *copyButton() const { return m_copy; }
    [[nodiscard]] BusyRing *titleRing() const { return m_ring; }
    [[nodiscard]] CorvanaButton *generateButton() const { return m_generate; }
    [[nodiscard]] CorvanaButton *laterButton() const { return m_later; }
    [[nodiscard]] CorvanaButton *closeButton() const { return m_close; }
    [[nodiscard]] QWidget *copiedBanner() const { return m_banner; }

    // The clipboard copy; nothing without text.
    void copy();
    // The generation of the dialog's button: generate, reload, then done.
    QCoro::Task<> generate();
    void close();

    // A fixed 500-high content area; the review scrolls inside it.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SalesSummaryDialog(SalesSummaryDialogInputs inputs);
    void refresh();
    void rebuildBody();
    [[nodiscard]] QWidget *buildReview() const;
    void placeBanner();
    void onFadeFinished();

    SalesSummaryDialogInputs m_inputs;
    bool m_generating = false;
    bool m_copied = false;
    QPointer<DialogRoute> m_route;
    QPointer<QWidget> m_frame;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    IconButton *m_copy = nullptr;
    BusyRing *m_ring = nullptr;
    CorvanaButton *m_generate = nullptr;
    CorvanaButton *m_later = nullptr;
    CorvanaButton *m_close = nullptr;
    QWidget *m_banner = nullptr;
    QVariantAnimation *m_fade = nullptr;
    std::optional<Body> m_shownBody;
};

} // namespace corvana
