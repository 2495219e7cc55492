#pragma once

#include <QObject>

// Folding texts, cut labels, painted selectable texts, the paged list's end and the card placeholders.
class TextBlocksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void collapsibleTextFoldsPastSixLines_data();
    void collapsibleTextFoldsPastSixLines();
    void collapsibleTextRemeasuresAtNewWidth();
    void collapsibleTextLaysOutAPrefixWhileFolded();
    void labelCutToMaxLines();
    void selectableTextLooksLikeALineHeightLabel_data();
    void selectableTextLooksLikeALineHeightLabel();
    void selectableTextSelectsAndCopies_data();
    void selectableTextSelectsAndCopies();
    void skeletonListDrawsThreeCards();
};
