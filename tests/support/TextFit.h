#pragma once
// Whether the controls' texts fit their controls as shown: a label's (each
// word, and all its lines, when it wraps),
// button's or group box's text (without its mnemonics) against the
// control's width, a combo box's widest entry against its text field. A
// radio button without a visible text does not pass either: nothing tells
// the user what it chooses.
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "platform/ui/DialogTemplate.h"

namespace textfit {
inline int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline std::string Describe(const QWidget* w, const QString& text, int needed, int has)
{
    return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\" needs " + std::to_string(needed)
        + " pixels, has " + std::to_string(has);
}
} // namespace textfit

// The controls shown inside root whose text does not fit, described.
inline std::vector<std::string> TextsThatDoNotFit(QWidget* root)
{
    using namespace textfit;
    std::vector<std::string> failures;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        // Parts of composite widgets (a combo box's own edit, a tab bar's
        // buttons) are not controls of the page.
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        QStyle* style = w->style();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const QString shown = label->buddy() ? RemoveMnemonics(label->text()) : label->text();
            if (label->wordWrap()) {
                // Wrapped at blanks: each word fits, and every line is shown.
                int longest = 0;
                for (const QString& word : shown.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    longest = std::max(longest, metrics.horizontalAdvance(word));
                const int has = label->contentsRect().width() - 2 * label->margin();
                if (longest > has)
                    failures.push_back(Describe(w, shown, longest, has));
                const int height = label->heightForWidth(label->width());
                if (height > label->height())
                    failures.push_back(Describe(w, shown, height, label->height()) + " (lines cut below)");
                continue;
            }
            const int needed = TextWidth(metrics, shown);
            const int has = label->contentsRect().width() - 2 * label->margin();
            if (needed > has)
                failures.push_back(Describe(w, shown, needed, has));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString shown = RemoveMnemonics(button->text());
            const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
            if (radio && shown.trimmed().isEmpty()) {
                failures.push_back(Describe(w, shown, 1, 0) + " (a radio button without text)");
                continue;
            }
            if (shown.isEmpty())
                continue;
            // Beside the text: the indicator and its gap, or the frame.
            int beside = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            if (radio)
                beside = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
                    + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            else if (qobject_cast<QCheckBox*>(w))
                beside = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
                    + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
            const int needed = TextWidth(metrics, shown) + beside;
            if (needed > button->width())
                failures.push_back(Describe(w, shown, needed, button->width()));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const QString shown = RemoveMnemonics(group->title());
            const int needed = TextWidth(metrics, shown);
            if (needed > group->width())
                failures.push_back(Describe(w, shown, needed, group->width()));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QString widest;
            for (int i = 0; i < combo->count(); ++i)
                if (metrics.horizontalAdvance(combo->itemText(i)) > metrics.horizontalAdvance(widest))
                    widest = combo->itemText(i);
            if (widest.isEmpty())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            const int has
                = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
            const int needed = metrics.horizontalAdvance(widest);
            if (needed > has)
                failures.push_back(Describe(w, widest, needed, has));
        }
    }
    return failures;
}
