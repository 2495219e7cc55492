#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

// "编辑识别文字": the recognised text of one screenshot in a multi-line field.
// "保存" answers the text as typed (not trimmed); a blank text is saved only
// after "清空识别文字" is confirmed, else the editor comes back with it.
class RecognisedTextEditorDialog
{
public:
    // One round of the editor: the text saved, none for "取消" or the close control.
    using Ask = std::function<QCoro::Task<std::optional<QString>>(QString text)>;
    using ConfirmBlank = std::function<QCoro::Task<bool>()>;

    static QCoro::Task<std::optional<QString>> show(QWidget *context, QString initialText);
    // The editor's rule over its two questions; `show` runs it on the dialogs.
    static QCoro::Task<std::optional<QString>> run(QString initialText, Ask ask, ConfirmBlank confirmBlank);
};

// "删除截图", marked destructive; the message says what the delete takes.
QCoro::Task<bool> confirmScreenshotDelete(QWidget *context, bool localMode);

} // namespace corvana
