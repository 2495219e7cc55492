#pragma once

#include "app/ui_kit/corvana_button.h"

#include <QString>

namespace corvana {

// The ghost button "问题反馈" of a form: it opens the feedback dialog through
// the shell's feedback opener with the page text; inert while none is set.
class FeedbackButton : public CorvanaButton
{
    Q_OBJECT
public:
    explicit FeedbackButton(QString pageText, QWidget *parent = nullptr);

    [[nodiscard]] const QString &pageText() const { return m_pageText; }

private:
    QString m_pageText;
};

} // namespace corvana
