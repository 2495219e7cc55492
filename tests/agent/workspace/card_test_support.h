#pragma once

#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace corvana::test {

// Every label text under `root`, as the user reads it.
inline QStringList cardLabelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root))
            continue;
        const auto *styled = qobject_cast<const StyledLabel *>(label);
        texts << (styled && !styled->plainText().isEmpty() ? styled->plainText() : label->text());
    }
    return texts;
}

// A click where the user sees `control`: handed to its window at that place,
// so whatever lies above it there (a notice's hit zone) takes it, as it would
// take the user's.
inline void clickWhereShown(QWidget *control)
{
    QWidget *window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, control->rect().center()));
}

// The toasts and notice banners raised over `window`, as their texts.
inline QStringList noticeTexts(const QWidget *window)
{
    QStringList texts;
    for (const ToastView *toast : window->findChildren<ToastView *>())
        texts << toast->message();
    for (const NoticeBanner *banner : window->findChildren<NoticeBanner *>())
        texts << banner->title() << banner->message();
    return texts;
}

// A window in one palette that stacks the card views it is given.
struct CardSheet
{
    explicit CardSheet(bool dark = false, int width = 560)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &window)
    {
        window.setFixedWidth(width);
        window.resize(width, 200);
        window.setAutoFillBackground(true);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
    }

    template <typename View>
    View *add(View *view)
    {
        column->addWidget(view);
        return view;
    }

    bool show()
    {
        column->addStretch(1);
        window.adjustSize();
        const int height = window.layout()->hasHeightForWidth() ? window.layout()->heightForWidth(window.width())
                                                                 : window.sizeHint().height();
        window.resize(window.width(), qMax(height, window.sizeHint().height()));
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    bool save(const QString &name, bool dark)
    {
        QTest::qWait(20);
        return window.grab().save(
            artifactPath(name + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    }

    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
    QVBoxLayout *column;
};

} // namespace corvana::test
