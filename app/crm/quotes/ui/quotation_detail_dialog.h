#pragma once

#include "app/ui_kit/dialog_frame.h"
#include "app/crm/quotes/quote_records.h"
#include "app/crm/quotes/ui/quote_view.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class FormTextField;
class IconButton;
class QuoteDataSource;
class StyledLabel;

// Opens a written document with the desktop's handler for its type; throws or
// answers false when it cannot. Replaceable for tests (empty restores it).
using QuotationDocumentOpener = std::function<bool(const QString &path)>;
void setQuotationDocumentOpener(QuotationDocumentOpener opener);

// The buttons a status offers, left to right.
[[nodiscard]] QStringList quotationActionLabels(const QString &status);

// The validity, terms and notes of one quotation in the shared frame (440).
// "保存" is enabled only while the validity reads.
class QuotationEditDialog : public QWidget
{
    Q_OBJECT
public:
    // `close` gets the result, or null for 取消 and the frame's close.
    QuotationEditDialog(const Quotation &quotation, std::function<void(const QuotationEditResult *)> close,
                        QWidget *parent = nullptr);

    // With `save` the form closes only once that write went through.
    static QCoro::Task<std::optional<QuotationEditResult>> show(QWidget *context, Quotation quotation,
                                                                FormSave<QuotationEditResult> save = {});

    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] FormTextField *validUntilField() const { return m_validUntil; }
    [[nodiscard]] FormTextField *termsField() const { return m_terms; }
    [[nodiscard]] FormTextField *notesField() const { return m_notes; }
    [[nodiscard]] StyledLabel *messageLabel() const { return m_message; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    void save();

private:
    void revalidate();

    std::function<void(const QuotationEditResult *)> m_close;
    ValidUntilCheck m_check;
    FormTextField *m_validUntil = nullptr;
    FormTextField *m_terms = nullptr;
    FormTextField *m_notes = nullptr;
    StyledLabel *m_message = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_save = nullptr;
};

// One quotation on its own panel (640 × 560): number, status, customer,
// dates, terms, notes, items and total, and the moves its status allows.
// Closing answers the changed flag (true after a send, accept or edit, and
// right after a delete), a tap outside too.
class QuotationDetailDialog : public QWidget
{
    Q_OBJECT
public:
    QuotationDetailDialog(QString quotationId, std::function<void(bool)> close, QWidget *parent = nullptr);

    static QCoro::Task<bool> show(QWidget *context, QString quotationId);

    QCoro::Task<> load();
    QCoro::Task<> acceptQuotation();
    QCoro::Task<> markSent();
    QCoro::Task<> editInfo();
    QCoro::Task<> deleteDraft();
    QCoro::Task<> exportQuotationDocx();
    void closeWithChanged();

    [[nodiscard]] QString quotationItemName(const QString &productId) const;
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] const std::optional<Quotation> &quotation() const { return m_quotation; }
    [[nodiscard]] const QString &customerDisplayName() const { return m_customerName; }
    [[nodiscard]] QSize sizeHint() const override { return {640, 560}; }

    [[nodiscard]] QWidget *shownView() const;
    [[nodiscard]] QWidget *loadingView() const { return m_loadingView; }
    [[nodiscard]] QWidget *errorView() const { return m_errorView; }
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }
    [[nodiscard]] QList<CorvanaButton *> actionButtons() const { return m_actions; }
    [[nodiscard]] CorvanaButton *actionButton(const QString &label) const;
    [[nodiscard]] QStringList contentTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // One change on the server: busy while it runs, the toast it ends with, then a fresh load.
    QCoro::Task<> runChange(QuoteChange change);
    QCoro::Task<> resolveQuotationNames(Quotation quotation);
    QCoro::Task<std::optional<QString>> writeDocx(Quotation quotation, QString path);
    void renderContent();
    void renderBusy();
    void startLoad();

    QString m_id;
    std::function<void(bool)> m_close;
    std::shared_ptr<QuoteDataSource> m_source;
    bool m_loading = true;
    bool m_busy = false;
    bool m_changed = false;
    std::optional<Quotation> m_quotation;
    QString m_customerName;
    QHash<QString, QString> m_productNames;
    QSet<QString> m_failedProductIds;
    quint64 m_generation = 0;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_contentView = nullptr;
    QList<CorvanaButton *> m_actions;
};

} // namespace corvana
